#include "base/hosts_text.h"

#include <gtest/gtest.h>

namespace vantorel {
namespace {

// Everything the privileged helper lets into /etc/hosts as root passes these checks: a value
// that could add a line, a comment or a second name to a line must fail them.
TEST(HostsTextChecks, HostileValuesAreRefused) {
    const std::string longLabel(64, 'a');
    std::string longName;
    while (longName.size() < 254)
        longName += "abcdefgh.";
    longName += "test";
    for (const std::string& name :
         {std::string(), std::string("site.test\n127.0.0.1 evil.test"), std::string("a#b.test"),
          std::string("a b.test"), std::string("a\tb"), std::string("-site.test"),
          std::string(".site.test"), std::string("site..test"), std::string("site.test."),
          std::string("site_1.test"), std::string("s\xC3\xA4ite.test"), std::string("a\0b", 3),
          longLabel + ".test", longName, std::string("*.site.test")}) {
        EXPECT_FALSE(IsHostName(name)) << name;
    }
    for (const char* name : {"site.test", "a-b.c-d.test", "xn--bcher-kva.test", "localhost",
                             "1.2.3.4.test", "A.TEST"}) {
        EXPECT_TRUE(IsHostName(name)) << name;
    }
    EXPECT_TRUE(IsHostName(std::string(63, 'a') + ".test"));

    for (const std::string& prefix :
         {std::string(), std::string("0123abcd_\n"), std::string("ab cd_"), std::string("#_"),
          std::string("ABCD_"), std::string("../_"), std::string(65, 'a'), std::string("-ab_"),
          std::string("\xC3\xA4_")}) {
        EXPECT_FALSE(IsServicePrefix(prefix)) << prefix;
    }
    EXPECT_TRUE(IsServicePrefix("0123456789abcdef0123456789abcdef_"));
    EXPECT_TRUE(IsServicePrefix(std::string(64, 'f')));

    for (const char* address :
         {"", "127.0.0.1\n", "127.0.0.1 evil", "127.0.0", "127.0.0.1.2", "256.0.0.1", "01.2.3.4",
          "1..2.3", "1.2.3.4.", "::1", "a.b.c.d", "1.2.3.-4", "1234.1.1.1", "#1.2.3.4"}) {
        EXPECT_FALSE(IsDottedIpv4(address)) << address;
    }
    for (const char* address : {"127.0.0.1", "0.0.0.0", "255.255.255.255", "10.0.0.10"})
        EXPECT_TRUE(IsDottedIpv4(address)) << address;
}

TEST(HostsText, SectionFromPlainValues) {
    const HostsSectionText section{"ab_", "127.0.0.5", {"one.test", "two.test"}, "\r\n"};
    // A file without a line end of its own takes the given one; a file's own wins.
    EXPECT_EQ(RewriteHostsText("", section, true),
              "# Start Vantorel ab_hosts\r\n127.0.0.5 one.test\r\n127.0.0.5 two.test\r\n"
              "# End Vantorel ab_hosts\r\n");
    const std::string written = RewriteHostsText("10.0.0.1 nas\n", section, true);
    EXPECT_EQ(written,
              "# Start Vantorel ab_hosts\n127.0.0.5 one.test\n127.0.0.5 two.test\n"
              "# End Vantorel ab_hosts\n10.0.0.1 nas\n");
    // The removal needs neither the address nor the names.
    EXPECT_EQ(RewriteHostsText(written, {"ab_", "", {}}, false), "10.0.0.1 nas\n");
}

TEST(HostsText, PendingNoteCompletesOnlyAnInterruptedShortening) {
    EXPECT_EQ(CompletedHostsText("a\nb\n", "a\nb\n\n\n\n"), "a\nb\n");
    EXPECT_EQ(CompletedHostsText("a\nb\n", "a\nb\n\nc\n"), "a\nb\n\nc\n");
    EXPECT_EQ(CompletedHostsText("x\n", "a\nb\n"), "a\nb\n");
    EXPECT_EQ(CompletedHostsText(std::nullopt, "a\n\n"), "a\n\n");
}

}  // namespace
}  // namespace vantorel
