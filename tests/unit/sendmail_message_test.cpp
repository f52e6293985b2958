#include "tools/sendmail/message.h"

#include <gtest/gtest.h>

namespace vantorel::tools {
namespace {

using Strings = std::vector<std::string>;

TEST(SendmailOptionsTest, CommandLinesOfPhpAndMailLibraries) {
    struct Case {
        Strings args;
        bool local, fromHeaders, session;
        std::string sender;
        Strings recipients;
    };
    const Case cases[] = {
        {{"-local"}, true, false, false, "", {}},
        {{"-t"}, false, true, false, "", {}},
        {{"-t", "-i", "-fbounce@x.test"}, false, true, false, "bounce@x.test", {}},
        {{"-oi", "-f", "b@x.test", "--", "-odd@x.test", "c@y.test"},
         false,
         false,
         false,
         "b@x.test",
         {"-odd@x.test", "c@y.test"}},
        {{"-bs"}, false, false, true, "", {}},
        {{"-F", "Shop Name", "-r", "r@x.test", "a@y.test"},
         false,
         false,
         false,
         "r@x.test",
         {"a@y.test"}},
    };
    for (const Case& c : cases) {
        std::string error;
        auto options = ParseSendmailOptions(c.args, &error);
        ASSERT_TRUE(options) << error;
        EXPECT_EQ(options->local, c.local);
        EXPECT_EQ(options->recipientsFromHeaders, c.fromHeaders);
        EXPECT_EQ(options->smtpSession, c.session);
        EXPECT_EQ(options->sender, c.sender);
        EXPECT_EQ(options->recipients, c.recipients);
    }
    std::string error;
    EXPECT_FALSE(ParseSendmailOptions({"-bp"}, &error));
    EXPECT_NE(error.find("-bp"), std::string::npos);
    EXPECT_FALSE(ParseSendmailOptions({"-t", "-f"}, &error));
}

TEST(SendmailMessageTest, AddressListsWithNamesCommentsQuotesAndGroups) {
    EXPECT_EQ(ParseAddresses("A <a@x.test>, b@y.test (Bee), \"Last, First\" <c@z.test>"),
              (Strings{"a@x.test", "b@y.test", "c@z.test"}));
    EXPECT_EQ(ParseAddresses("team: d@x.test, e@x.test;, undisclosed-recipients:;"),
              (Strings{"d@x.test", "e@x.test"}));
    EXPECT_EQ(ParseAddresses(""), Strings{});
}

TEST(SendmailMessageTest, RecipientsComeFromFoldedHeadersOnly) {
    const std::string message =
        "To: a@x.test,\r\n b@x.test\r\nCC: c@x.test\r\nbcc: d@x.test\r\nSubject: x\r\n\r\n"
        "To: body@x.test\r\n";
    EXPECT_EQ(HeaderRecipients(message), (Strings{"a@x.test", "b@x.test", "c@x.test", "d@x.test"}));
    EXPECT_EQ(HeaderValues(message, "subject"), Strings{"x"});
}

TEST(SendmailMessageTest, BlindCopiesLeaveTheHeaderAndTheBodyStaysUntouched) {
    EXPECT_EQ(WithoutBcc("To: a\nBcc: b,\n c\nSubject: s\n\nBcc: body\n"),
              "To: a\nSubject: s\n\nBcc: body\n");
    EXPECT_EQ(WithCrlf("a\nb\r\nc\rd"), "a\r\nb\r\nc\r\nd");
}

}  // namespace
}  // namespace vantorel::tools
