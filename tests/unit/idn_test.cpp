#include "core/sites/idn.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace vantorel {
namespace {

struct Sample {
    const char* name;
    std::vector<char16_t> units;
    const char* punycode;
};

// RFC 3492, section 7.1. Sample I is written without its mixed-case annotation, which this
// encoder does not produce.
const Sample kSamples[] = {
    {"A Arabic (Egyptian)",
     {0x0644, 0x064A, 0x0647, 0x0645, 0x0627, 0x0628, 0x062A, 0x0643, 0x0644, 0x0645, 0x0648,
      0x0634, 0x0639, 0x0631, 0x0628, 0x064A, 0x061F},
     "egbpdaj6bu4bxfgehfvwxn"},
    {"B Chinese (simplified)",
     {0x4ED6, 0x4EEC, 0x4E3A, 0x4EC0, 0x4E48, 0x4E0D, 0x8BF4, 0x4E2D, 0x6587},
     "ihqwcrb4cv8a8dqg056pqjye"},
    {"C Chinese (traditional)",
     {0x4ED6, 0x5011, 0x7232, 0x4EC0, 0x9EBD, 0x4E0D, 0x8AAA, 0x4E2D, 0x6587},
     "ihqwctvzc91f659drss3x8bo0yb"},
    {"D Czech",
     {0x0050, 0x0072, 0x006F, 0x010D, 0x0070, 0x0072, 0x006F, 0x0073, 0x0074, 0x011B, 0x006E,
      0x0065, 0x006D, 0x006C, 0x0075, 0x0076, 0x00ED, 0x010D, 0x0065, 0x0073, 0x006B, 0x0079},
     "Proprostnemluvesky-uyb24dma41a"},
    {"E Hebrew",
     {0x05DC, 0x05DE, 0x05D4, 0x05D4, 0x05DD, 0x05E4, 0x05E9, 0x05D5, 0x05D8, 0x05DC, 0x05D0,
      0x05DE, 0x05D3, 0x05D1, 0x05E8, 0x05D9, 0x05DD, 0x05E2, 0x05D1, 0x05E8, 0x05D9, 0x05EA},
     "4dbcagdahymbxekheh6e0a7fei0b"},
    {"F Hindi (Devanagari)",
     {0x092F, 0x0939, 0x0932, 0x094B, 0x0917, 0x0939, 0x093F, 0x0928, 0x094D, 0x0926,
      0x0940, 0x0915, 0x094D, 0x092F, 0x094B, 0x0902, 0x0928, 0x0939, 0x0940, 0x0902,
      0x092C, 0x094B, 0x0932, 0x0938, 0x0915, 0x0924, 0x0947, 0x0939, 0x0948, 0x0902},
     "i1baa7eci9glrd9b2ae1bj0hfcgg6iyaf8o0a1dig0cd"},
    {"G Japanese (kanji and hiragana)",
     {0x306A, 0x305C, 0x307F, 0x3093, 0x306A, 0x65E5, 0x672C, 0x8A9E, 0x3092, 0x8A71, 0x3057,
      0x3066, 0x304F, 0x308C, 0x306A, 0x3044, 0x306E, 0x304B},
     "n8jok5ay5dzabd5bym9f0cm5685rrjetr6pdxa"},
    {"H Korean (Hangul syllables)",
     {0xC138, 0xACC4, 0xC758, 0xBAA8, 0xB4E0, 0xC0AC, 0xB78C, 0xB4E4,
      0xC774, 0xD55C, 0xAD6D, 0xC5B4, 0xB97C, 0xC774, 0xD574, 0xD55C,
      0xB2E4, 0xBA74, 0xC5BC, 0xB9C8, 0xB098, 0xC88B, 0xC744, 0xAE4C},
     "989aomsvi5e83db1d2a355cv1e0vak1dwrv93d5xbh15a0dt30a5jpsd879ccm6fea98c"},
    {"I Russian (Cyrillic)",
     {0x043F, 0x043E, 0x0447, 0x0435, 0x043C, 0x0443, 0x0436, 0x0435, 0x043E, 0x043D,
      0x0438, 0x043D, 0x0435, 0x0433, 0x043E, 0x0432, 0x043E, 0x0440, 0x044F, 0x0442,
      0x043F, 0x043E, 0x0440, 0x0443, 0x0441, 0x0441, 0x043A, 0x0438},
     "b1abfaaepdrnnbgefbadotcwatmq2g4l"},
    {"J Spanish",
     {0x0050, 0x006F, 0x0072, 0x0071, 0x0075, 0x00E9, 0x006E, 0x006F, 0x0070, 0x0075,
      0x0065, 0x0064, 0x0065, 0x006E, 0x0073, 0x0069, 0x006D, 0x0070, 0x006C, 0x0065,
      0x006D, 0x0065, 0x006E, 0x0074, 0x0065, 0x0068, 0x0061, 0x0062, 0x006C, 0x0061,
      0x0072, 0x0065, 0x006E, 0x0045, 0x0073, 0x0070, 0x0061, 0x00F1, 0x006F, 0x006C},
     "PorqunopuedensimplementehablarenEspaol-fmd56a"},
    {"K Vietnamese",
     {0x0054, 0x1EA1, 0x0069, 0x0073, 0x0061, 0x006F, 0x0068, 0x1ECD, 0x006B, 0x0068, 0x00F4,
      0x006E, 0x0067, 0x0074, 0x0068, 0x1EC3, 0x0063, 0x0068, 0x1EC9, 0x006E, 0x00F3, 0x0069,
      0x0074, 0x0069, 0x1EBF, 0x006E, 0x0067, 0x0056, 0x0069, 0x1EC7, 0x0074},
     "TisaohkhngthchnitingVit-kjcr8268qyxafd2f1b9g"},
    {"L 3<nen>B<gumi><kinpachi><sensei>",
     {0x0033, 0x5E74, 0x0042, 0x7D44, 0x91D1, 0x516B, 0x5148, 0x751F},
     "3B-ww4c5e180e575a65lsy2b"},
    {"M <amuro><namie>-with-SUPER-MONKEYS",
     {0x5B89, 0x5BA4, 0x5948, 0x7F8E, 0x6075, 0x002D, 0x0077, 0x0069,
      0x0074, 0x0068, 0x002D, 0x0053, 0x0055, 0x0050, 0x0045, 0x0052,
      0x002D, 0x004D, 0x004F, 0x004E, 0x004B, 0x0045, 0x0059, 0x0053},
     "-with-SUPER-MONKEYS-pc58ag80a8qai00g7n9n"},
    {"N Hello-Another-Way-<sorezore><no><basho>",
     {0x0048, 0x0065, 0x006C, 0x006C, 0x006F, 0x002D, 0x0041, 0x006E, 0x006F,
      0x0074, 0x0068, 0x0065, 0x0072, 0x002D, 0x0057, 0x0061, 0x0079, 0x002D,
      0x305D, 0x308C, 0x305E, 0x308C, 0x306E, 0x5834, 0x6240},
     "Hello-Another-Way--fc4qua05auwb3674vfr0b"},
    {"O <hitotsu><yane><no><shita>2",
     {0x3072, 0x3068, 0x3064, 0x5C4B, 0x6839, 0x306E, 0x4E0B, 0x0032},
     "2-u9tlzr9756bt3uc0v"},
    {"P Maji<de>Koi<suru>5<byou><mae>",
     {0x004D, 0x0061, 0x006A, 0x0069, 0x3067, 0x004B, 0x006F, 0x0069, 0x3059, 0x308B, 0x0035,
      0x79D2, 0x524D},
     "MajiKoi5-783gue6qz075azm5e"},
    {"Q <pafii>de<runba>",
     {0x30D1, 0x30D5, 0x30A3, 0x30FC, 0x0064, 0x0065, 0x30EB, 0x30F3, 0x30D0},
     "de-jg4avhby1noc0d"},
    {"R <sono><supiido><de>",
     {0x305D, 0x306E, 0x30B9, 0x30D4, 0x30FC, 0x30C9, 0x3067},
     "d9juau41awczczp"},
    {"S -> $1.00 <-",
     {0x002D, 0x003E, 0x0020, 0x0024, 0x0031, 0x002E, 0x0030, 0x0030, 0x0020, 0x003C, 0x002D},
     "-> $1.00 <--"},
};

TEST(IdnTest, Rfc3492SamplesBothWays) {
    for (const Sample& sample : kSamples) {
        const std::u16string units(sample.units.begin(), sample.units.end());
        PunyEncoded encoded = PunyEncode(units);
        PunyDecoded decoded = PunyDecode(sample.punycode);
        EXPECT_EQ(encoded.result, PunyResult::Success) << sample.name;
        EXPECT_EQ(encoded.ascii, sample.punycode) << sample.name;
        EXPECT_EQ(decoded.result, PunyResult::Success) << sample.name;
        EXPECT_TRUE(decoded.units == units) << sample.name;
    }
}

// Whatever the encoder writes, the decoder reads back: labels of random length drawn from
// ASCII, Latin, Cyrillic, CJK, Hangul and the planes beyond the BMP, mixed.
TEST(IdnTest, DecodesEverythingItEncodes) {
    std::mt19937 random(20261213);
    const std::pair<char32_t, char32_t> ranges[] = {
        {0x61, 0x7A},     {0xC0, 0x24F},    {0x400, 0x4FF},     {0x4E00, 0x9FFF},
        {0xAC00, 0xD7A3}, {0xE000, 0xFFFD}, {0x10000, 0x10FFFD}};
    for (int round = 0; round < 3000; ++round) {
        std::u32string points(1 + random() % 24, U'a');
        for (char32_t& point : points) {
            const auto& [low, high] = ranges[random() % std::size(ranges)];
            point = low + static_cast<char32_t>(random() % (high - low + 1));
        }
        std::u16string units;
        for (char32_t point : points) {
            if (point >= 0x10000) {
                units += static_cast<char16_t>(0xD800 + ((point - 0x10000) >> 10));
                units += static_cast<char16_t>(0xDC00 + ((point - 0x10000) & 0x3FF));
            } else {
                units += static_cast<char16_t>(point);
            }
        }
        PunyEncoded encoded = PunyEncode(units);
        ASSERT_EQ(encoded.result, PunyResult::Success) << round;
        PunyDecoded decoded = PunyDecode(encoded.ascii);
        ASSERT_EQ(decoded.result, PunyResult::Success) << encoded.ascii;
        ASSERT_TRUE(decoded.units == units) << encoded.ascii;
        const std::string label = *Utf16ToUtf8(units);
        ASSERT_EQ(DomainToUnicode(DomainToAscii(label + ".test")), label + ".test") << label;
    }
    // Found by fuzzing: U+80E0 U+00E0, whose second delta once counted as an overflow.
    PunyDecoded found = PunyDecode("0ca9466d");
    ASSERT_EQ(found.result, PunyResult::Success);
    EXPECT_EQ(PunyEncode(found.units).ascii, "0ca9466d");
}

TEST(IdnTest, DecoderTakesUpperCaseDigitsAndRejectsBadInput) {
    PunyDecoded upper = PunyDecode("B1ABFAAEPDRNNBGEFBADOTCWATMQ2G4L");
    ASSERT_EQ(upper.result, PunyResult::Success);
    EXPECT_TRUE(upper.units == PunyDecode("b1abfaaepdrnnbgefbadotcwatmq2g4l").units);

    EXPECT_EQ(PunyDecode("ab!c").result, PunyResult::BadInput);             // not a digit
    EXPECT_EQ(PunyDecode("caf\xc3\xa9-abc").result, PunyResult::BadInput);  // non-ASCII basic
    EXPECT_EQ(PunyDecode("abc-9").result, PunyResult::BadInput);            // digit run cut short
    EXPECT_EQ(PunyDecode("99999999").result, PunyResult::Overflow);
}

TEST(IdnTest, OutputLongerThanTheBufferIsBigOutput) {
    for (std::u16string text : {u"abc\u00e9", u"\u043f\u0440\u0438\u043c\u0435\u0440"}) {
        const std::size_t size = PunyEncode(text).ascii.size();
        EXPECT_EQ(PunyEncode(text, size).result, PunyResult::Success);
        EXPECT_EQ(PunyEncode(text, size - 1).result, PunyResult::BigOutput);
        EXPECT_EQ(PunyEncode(text, 2).result, PunyResult::BigOutput);
    }
    EXPECT_EQ(PunyDecode("abc-9ja", 3).result, PunyResult::BigOutput);
    EXPECT_EQ(PunyDecode("abcd-", 3).result, PunyResult::BigOutput);
}

TEST(IdnTest, DomainConversions) {
    const std::string cyrillic =
        "\xd0\xbf\xd1\x80\xd0\xb8\xd0\xbc\xd0\xb5\xd1\x80.\xd1\x80\xd1\x84";
    struct Case {
        std::string unicode, ascii;
    } cases[] = {
        {cyrillic, "xn--e1afmkfd.xn--p1ai"},
        {"example.local", "example.local"},
        {"a..b", "a..b"},
        {".site.test.", ".site.test."},
        {"", ""},
        {"caf\xc3\xa9.test", "xn--caf-dma.test"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DomainToAscii(c.unicode), c.ascii) << c.unicode;
        EXPECT_EQ(DomainToUnicode(c.ascii), c.unicode) << c.ascii;
    }
    // The prefix is found in any case; a label that does not decode stays as it was.
    EXPECT_EQ(DomainToUnicode("XN--E1AFMKFD.test"), cyrillic.substr(0, 12) + ".test");
    for (const char* bad : {"xn--ab!c.test", "xn--99999999.test", "xn--abc-9.test"})
        EXPECT_EQ(DomainToUnicode(bad), bad);
    // Decoding must change the length: "abc-" decodes to "abc", and that is taken.
    EXPECT_EQ(DomainToUnicode("xn--abc-.test"), "abc.test");
    // Malformed UTF-8 is left alone rather than guessed at.
    EXPECT_EQ(DomainToAscii("bad\xff.test"), "bad\xff.test");
}

TEST(IdnTest, CharactersBeyondTheBmpAreOneCodePoint) {
    const std::string smile = "\xf0\x9f\x98\x80";  // U+1F600, two UTF-16 units
    for (const std::string& label : {smile, "\xd0\xb6" + smile}) {
        const std::string ascii = DomainToAscii(label + ".test");
        EXPECT_EQ(ascii.rfind("xn--", 0), 0u) << ascii;
        EXPECT_EQ(DomainToUnicode(ascii), label + ".test");
    }
    EXPECT_EQ(PunyEncode(*Utf8ToUtf16(smile)).ascii, "e28h");
    // A lone surrogate is no character: neither Punycode nor UTF-8 takes it.
    EXPECT_EQ(PunyEncode(u"\xd83d").result, PunyResult::BadInput);
    EXPECT_FALSE(Utf16ToUtf8(u"\xd83d"));
}

}  // namespace
}  // namespace vantorel
