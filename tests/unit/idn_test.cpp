#include "core/sites/idn.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "support/rfc3492_samples.h"

namespace vantorel {
namespace {

TEST(IdnTest, Rfc3492SamplesBothWays) {
    for (const test::Rfc3492Sample& sample : test::kRfc3492Samples) {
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
