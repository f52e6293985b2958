/*
 * Tests the text helpers through tables of inputs and their expected results: splitting, lines,
 * strict numbers and booleans, case-blind replacing, MD5 and markup escaping.
 */
#include "core/settings/text.h"

#include <gtest/gtest.h>

#include <climits>

namespace vantorel {
namespace {

TEST(Split, FollowsTheDelimiterRules) {
    struct Case {
        std::string text;
        std::vector<std::string> parts;
    } cases[] = {
        {"  a;;b  ", {"a", "b"}},   // a doubled delimiter counts once
        {"a;", {"a"}},              // no empty last element
        {";a", {"", "a"}},          // but an empty first one
        {"a;;;b", {"a", "", "b"}},  // three in a row leave one empty element
        {"   ", {}},
        {"", {}},
        {"abc", {"abc"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Split(';', c.text), c.parts) << "'" << c.text << "'";
}

TEST(TextLines, EveryLineEndAndAnUnfinishedLastLine) {
    using Lines = std::vector<std::string>;
    // "\r\n", "\n" and a lone "\r" each end a line. A final line end adds no empty line, while
    // blank lines in the middle stay.
    EXPECT_EQ(TextLines("a\r\nb\nc\rd"), (Lines{"a", "b", "c", "d"}));
    EXPECT_EQ(TextLines("a\n\nb\n"), (Lines{"a", "", "b"}));
    EXPECT_EQ(TextLines("\r\n"), (Lines{""}));
    EXPECT_EQ(TextLines(""), Lines{});
}

TEST(ParseInteger, AcceptsStrictDecimalsOnlyWithoutOverflow) {
    // Surrounding spaces, one sign and leading zeros are accepted. Both 64-bit limits parse
    // exactly.
    const std::pair<const char*, long long> good[] = {
        {" 42 ", 42},
        {"-7", -7},
        {"+7", 7},
        {"007", 7},
        {"9223372036854775807", LLONG_MAX},
        {"-9223372036854775808", LLONG_MIN},
    };
    for (const auto& [text, value] : good)
        EXPECT_EQ(ParseInteger(text), value) << text;
    // Hex, fractions, doubled or mixed signs, a space after the sign and anything one past either
    // limit all give nullopt rather than a wrapped value.
    for (const char* bad : {"", "-", "+", "12a", "x", "0x1F", "0x-5", "1.5", "--5", "+-7", "-+7",
                            "++7", "- 5", "--9223372036854775808", "9223372036854775808",
                            "-9223372036854775809", "99999999999999999999"}) {
        EXPECT_FALSE(ParseInteger(bad).has_value()) << bad;
    }
}

TEST(ParseBool, IntegersAndTrueFalseInAnyCase) {
    // Any integer other than zero is true. Words other than true or false, in any case, give
    // nullopt.
    EXPECT_EQ(ParseBool("0"), false);
    EXPECT_EQ(ParseBool("2"), true);
    EXPECT_EQ(ParseBool("TRUE"), true);
    EXPECT_EQ(ParseBool("False"), false);
    EXPECT_FALSE(ParseBool("").has_value());
    EXPECT_FALSE(ParseBool("yes").has_value());
}

TEST(Text, CaseInsensitiveReplaceAndMd5) {
    // The pattern matches in any case, and every match is replaced. Md5Hex's second argument picks
    // upper-case hex.
    EXPECT_EQ(ReplaceAllNoCase("a%PROGDIR%b%progdir%", "%progdir%", "/r"), "a/rb/r");
    EXPECT_EQ(Md5Hex("", false), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Md5Hex("abc", true), "900150983CD24FB0D6963F7D28E17F72");
}

TEST(Text, MarkupEscapeKeepsValuesInsideTheirElementOrAttribute) {
    // <, >, " and & are escaped, while the apostrophe is left as it is.
    EXPECT_EQ(MarkupEscape("<b a=\"x\">R&D's</b>"), "&lt;b a=&quot;x&quot;&gt;R&amp;D's&lt;/b&gt;");
}

}  // namespace
}  // namespace vantorel
