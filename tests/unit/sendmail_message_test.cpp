/*
 * Tests the parsing in the sendmail-compatible tool. ParseSendmailOptions reads a command line
 * into a sender, recipients and mode flags. ParseAddresses reads an RFC 5322 address list,
 * HeaderRecipients and HeaderValues read header fields as unfolded, and RelayedMessage rewrites a
 * message for the wire. The cases centre on line breaks and address lists that could add
 * recipients or commands; each such input must be refused or read as a field of its own.
 */
#include "tools/sendmail/message.h"

#include <gtest/gtest.h>

#include <optional>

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
    // -bp is refused with an error that names it, and -f with no value is refused as well.
    std::string error;
    EXPECT_FALSE(ParseSendmailOptions({"-bp"}, &error));
    EXPECT_NE(error.find("-bp"), std::string::npos);
    EXPECT_FALSE(ParseSendmailOptions({"-t", "-f"}, &error));
}

TEST(SendmailMessageTest, AddressListsAsRfc5322ReadsThem) {
    struct Case {
        const char* value;
        std::optional<Strings> addresses;
    };
    // Groups are flattened and an empty group adds nothing. An empty value gives an empty list,
    // not a failure. A bare local part such as root passes, and quotes that are not needed are
    // dropped.
    const Case cases[] = {
        {"A <a@x.test>, b@y.test (Bee), \"Last, First\" <c@z.test>",
         Strings{"a@x.test", "b@y.test", "c@z.test"}},
        {"team: d@x.test, e@x.test;, undisclosed-recipients:;", Strings{"d@x.test", "e@x.test"}},
        {"", Strings{}},
        {"\"Smith: John\" <j@x.test>", Strings{"j@x.test"}},  // a quoted colon opens no group
        {"a@x.test <a@x.test>", Strings{"a@x.test"}},         // as sloppy senders write it
        {"(a (nested) comment) f@x.test", Strings{"f@x.test"}},
        {"\"john doe\"@x.test, \"plain\"@x.test, g@[127.0.0.1]",
         Strings{"\"john doe\"@x.test", "plain@x.test", "g@[127.0.0.1]"}},
        {"root", Strings{"root"}},
        // What PHP's mail() makes of "victim@x\r\nBcc: other@y": a display name is no group.
        {"victim@x.test  Bcc: other@y.test", std::nullopt},
        {"<a@x.test\rRCPT TO:<evil@y.test>>", std::nullopt},
        {"a@x.test\nb@y.test", std::nullopt},
        {"a@x.test b@y.test", std::nullopt},
        {"<>", std::nullopt},
        {"\"open", std::nullopt},
        {"a@b@c", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseAddresses(c.value), c.addresses) << c.value;
}

TEST(SendmailMessageTest, RecipientsComeFromFoldedHeadersOnly) {
    const std::string message =
        "To: a@x.test,\r\n b@x.test\r\nCC: c@x.test\r\nbcc : d@x.test\r\nSubject: x\r\n\r\n"
        "To: body@x.test\r\n";
    // The folded To continues on its next line. Header names match in any case, and a blank before
    // the colon is allowed. The To in the body is ignored.
    EXPECT_EQ(HeaderRecipients(message, nullptr),
              (Strings{"a@x.test", "b@x.test", "c@x.test", "d@x.test"}));
    EXPECT_EQ(HeaderValues(message, "subject"), Strings{"x"});
    std::string error;
    // The error names the field whose value is not an address list.
    EXPECT_FALSE(HeaderRecipients("To: a@x.test\nCc: victim@x.test Bcc: other@y.test\n\n", &error));
    EXPECT_EQ(error, "the Cc field is not a valid address list");
}

// A bare CR, a bare LF and a NUL end a line for the parser and on the wire alike: the Bcc that
// PHP's string header hides behind a CR is a field of its own, taken out of the header and put
// into the envelope, and the Cc before it keeps its recipient.
TEST(SendmailMessageTest, EveryLineEndIsOneToTheParserAndTheWire) {
    using namespace std::string_literals;
    const std::string message =
        "To: a@x.test\nCc: b@x.test\rBcc: secret@y.test,\r\n folded@y.test\0"
        "Subject: s\n\nBcc: body\rline\n"s;
    // Recipients come from To, Cc and the Bcc, including the Bcc's folded line.
    EXPECT_EQ(HeaderRecipients(message, nullptr),
              (Strings{"a@x.test", "b@x.test", "secret@y.test", "folded@y.test"}));
    // The Bcc field is dropped together with its folded line, and every line end, body included,
    // becomes CRLF.
    EXPECT_EQ(RelayedMessage(message),
              "To: a@x.test\r\nCc: b@x.test\r\nSubject: s\r\n\r\nBcc: body\r\nline\r\n");
    // A field is judged as its reader unfolds it.
    EXPECT_EQ(RelayedMessage("To: a@x\nBcc\n : s@x\nSubject: s\n\nb"),
              "To: a@x\r\nSubject: s\r\n\r\nb\r\n");
    // An envelope address is refused if it holds a CR or a NUL, while a quoted local part with a
    // blank passes.
    EXPECT_FALSE(IsEnvelopeAddress("a@x\rRCPT TO:<evil@y>"));
    EXPECT_FALSE(IsEnvelopeAddress("a@x\0y"s));
    EXPECT_TRUE(IsEnvelopeAddress("\"john doe\"@x.test"));
}

// Each argument set carries a line break, two addresses without a comma, or a list where a single
// sender is needed. The error text never holds a CR.
TEST(SendmailMessageTest, ArgumentsWithLineBreaksOrBadAddressesAreRefused) {
    std::string error;
    for (const Strings& args : {Strings{"-t", "-f", "a@x.test\r\nRCPT TO:<evil@y.test>"},
                                Strings{"victim@x.test\r\nBcc: other@y.test"},
                                Strings{"-fa@x.test\n"}, Strings{"-F", "Name\r\nBcc: x@y"},
                                Strings{"a@x.test b@y.test"}, Strings{"-f", "a@x, b@y"}}) {
        EXPECT_FALSE(ParseSendmailOptions(args, &error)) << args.back();
        EXPECT_EQ(error.find('\r'), std::string::npos);
    }
    // A display name around the sender is stripped, and a single argument may hold a whole
    // recipient list.
    auto options =
        ParseSendmailOptions({"-f", "Shop <shop@x.test>", "A <a@x.test>, b@y.test"}, &error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->sender, "shop@x.test");
    EXPECT_EQ(options->recipients, (Strings{"a@x.test", "b@y.test"}));
}

}  // namespace
}  // namespace vantorel::tools
