/*
 * Tests the panel's own section in a hosts file: a block between start and end markers named after
 * ServicePrefix, with one line per domain and per valid alias, placed at the top of the file.
 * HostsSectionTest loads settings into a fixture panel and points hostsfile at a file in the
 * temporary root, so the results of WriteHostsSection, StripHostsSection and RewriteHostsContent
 * can be compared byte for byte. While the section is in place, each active ::1 line of the user
 * is commented out with a note, and stripping restores it. Further tests cover a file shared by
 * two panels, missing and read-only files, replacement through a symlink, the privileged helper,
 * the DNS flush rule and an in-place rewrite cut short at each step.
 */
#include "core/sites/hosts_section.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "core/settings/language.h"
#include "core/settings/settings_load.h"
#include "core/settings/text.h"
#include "support/fake_platform.h"
#include "support/test_root.h"

namespace fs = std::filesystem;

namespace vantorel {
namespace {

// A panel with the domains site.test and shop.site.test, the alias www.site.test and a hosts file
// of its own in the temporary root folder.
class HostsSectionTest : public ::testing::Test {
  protected:
    // selfhosts is set to 0 because with 1, as a later test shows, writing and stripping do
    // nothing; hostsfile points at the root folder's own file.
    void SetUp() override {
        LoadSettings(p);
        LoadLanguage(p);
        // A fixed prefix, so the markers can be compared with literal text such as 0123abcd_hosts.
        p.ServicePrefix = "0123abcd_";
        p.Settings.SetVar("selfhosts", "0");
        p.Settings.SetVar("ip", "127.0.0.1");
        p.Settings.SetVar("hostsfile", hosts);
        AddHost("site.test");
    }
    // A domain is added to all three tables; the section lists MenuDomains in their order.
    void AddHost(const std::string& host) {
        p.DomainGroups.SetVar(host, host);
        p.SiteFolders.SetVar(host, f.root.Path("domains/" + host));
        p.MenuDomains.push_back(host);
    }
    std::string Start() const { return HostsSectionStart(p); }
    std::string End() const { return HostsSectionEnd(p); }
    std::string Hosts() const { return f.root.Read("hosts"); }

    test::PanelFixture f;
    Panel& p = f.panel;
    std::string hosts = f.root.Path("hosts");
};

TEST_F(HostsSectionTest, WriteThenStrip) {
    f.root.Write("hosts", "127.0.0.1 localhost\n::1 localhost\n");
    ASSERT_TRUE(WriteHostsSection(p));
    // The section goes above the user's lines, and the active ::1 line is commented out with a
    // note naming the prefix, while the IPv4 localhost line is kept.
    EXPECT_EQ(Hosts(), Start() + "\n127.0.0.1 site.test\n" + End() +
                           "\n127.0.0.1 localhost\n#::1 localhost  # off while Vantorel "
                           "0123abcd_hosts runs\n");
    ASSERT_TRUE(StripHostsSection(p));
    // Stripping removes the section, drops the note and uncomments ::1, which gives back the
    // original bytes.
    EXPECT_EQ(Hosts(), "127.0.0.1 localhost\n::1 localhost\n");
    EXPECT_NE(f.root.Read("userdata/logs/main.log").find("Writing the domains to the hosts file"),
              std::string::npos);
}

TEST_F(HostsSectionTest, SectionLines) {
    AddHost("other.test");
    for (const char* alias : {"shop.site.test", "*.site.test", "other.test", "10.0.0.1",
                              "bad_name.test", "www.site.test"}) {
        p.AliasTargets.SetVar(alias, "site.test");
    }
    // * stands for every address and is written as 127.0.0.1.
    p.Settings.SetVar("ip", "*");
    // Empty content gets LF line ends.
    EXPECT_EQ(RewriteHostsContent(p, "", true),
              Start() + "\n127.0.0.1 site.test\n127.0.0.1 other.test\n127.0.0.1 shop.site.test\n" +
                  "127.0.0.1 www.site.test\n" + End() + "\n");
}

// The user's part keeps every byte through a write and the strip after it.
TEST_F(HostsSectionTest, UserPartIsKeptByteForByte) {
    // A section from an earlier run; a strip must not leave its stale line behind.
    const std::string old = Start() + "\n127.0.0.1 stale.test\n" + End() + "\n";
    // In the mixed-case case, the indented upper-case start and the x after it go while the
    // lower-case end line stays; in the double-start case, the first start goes alone and then the
    // whole old section, which leaves a, b and c.
    struct Case {
        const char* name;
        std::string content, stripped;
    } cases[] = {
        {"byte-order mark, CR LF, blanks, indentation, ::1 (also one the user commented out)",
         "\xEF\xBB\xBF# hosts\r\n\r\n  127.0.0.1 localhost \r\n\t::1 localhost\r\n#::1 "
         "localhost\r\n\r\n",
         ""},
        {"no final line break", "10.0.0.1 a.lan\n\n10.0.0.2 b.lan", ""},
        {"lone CR line ends", "10.0.0.1 a.lan\r10.0.0.2 b.lan\r", ""},
        {"an empty file", "", ""},
        {"an old section in the middle", "10.0.0.1 a.lan\r\n" + old + "  10.0.0.2 b.lan\r\n",
         "10.0.0.1 a.lan\r\n  10.0.0.2 b.lan\r\n"},
        {"a start marker without its end marker goes alone", "a\n" + Start() + "\n\n b\n",
         "a\n\n b\n"},
        {"a start marker followed by another start is unmatched",
         "a\n" + Start() + "\nb\n" + old + "c\n", "a\nb\nc\n"},
        {"an end marker without its start marker goes alone", "a\n" + End() + "\nb\n", "a\nb\n"},
        {"markers found in any case; an end marker in another case stays",
         "a\n  " + Upper(Start()) + "\nx\n" + Lower(End()) + "\nb\n",
         "a\n" + Lower(End()) + "\nb\n"},
        {"another panel's section stays",
         "# Start Vantorel ffff_hosts\n127.0.0.1 x.test\n# End Vantorel ffff_hosts\n", ""},
    };
    for (Case& c : cases) {
        // An empty expectation means the content must come back unchanged.
        if (c.stripped.empty()) c.stripped = c.content;
        EXPECT_EQ(RewriteHostsContent(p, c.content, false), c.stripped) << c.name;
        // A write followed by a strip must also give the stripped form, so the written section
        // never alters user bytes.
        const std::string written = RewriteHostsContent(p, c.content, true);
        EXPECT_EQ(RewriteHostsContent(p, written, false), c.stripped) << c.name << "\n" << written;
    }
    // The section takes the file's line end, after the byte-order mark; only the user's active
    // ::1 line is commented out.
    EXPECT_EQ(RewriteHostsContent(p, cases[0].content, true),
              "\xEF\xBB\xBF" + Start() + "\r\n127.0.0.1 site.test\r\n" + End() +
                  "\r\n# hosts\r\n\r\n  127.0.0.1 localhost \r\n#\t::1 localhost  # off while "
                  "Vantorel 0123abcd_hosts runs\r\n#::1 localhost\r\n\r\n");
}

TEST_F(HostsSectionTest, TwoPanelsShareOneHostsFile) {
    f.root.Write("hosts", "127.0.0.1 localhost\n");
    // The first panel writes its section.
    ASSERT_TRUE(WriteHostsSection(p));
    const std::string mine = Start();
    p.ServicePrefix = "9999eeee_";
    p.MenuDomains = {"second.test"};
    // The second panel's section goes to the top, above the first one's.
    ASSERT_TRUE(WriteHostsSection(p));
    EXPECT_EQ(Hosts().find(Start()), 0u);
    p.ServicePrefix = "0123abcd_";
    // Stripping with the first prefix removes only that block; the second stays byte for byte
    // above localhost.
    ASSERT_TRUE(StripHostsSection(p));
    EXPECT_EQ(Hosts(),
              "# Start Vantorel 9999eeee_hosts\n127.0.0.1 second.test\n"
              "# End Vantorel 9999eeee_hosts\n127.0.0.1 localhost\n");
}

TEST_F(HostsSectionTest, NothingIsOpenedWithoutDomainsOrUnderSelfhosts) {
    p.Settings.SetVar("hostsfile", f.root.Path("no-such-hosts"));
    // With selfhosts on, both calls succeed at once and never open the missing file.
    p.Settings.SetVar("selfhosts", "1");
    EXPECT_TRUE(WriteHostsSection(p));
    EXPECT_TRUE(StripHostsSection(p));
    p.Settings.SetVar("selfhosts", "0");
    // With no domains, writing succeeds and the file is not created.
    p.DomainGroups.Clear();
    EXPECT_TRUE(WriteHostsSection(p));
    EXPECT_FALSE(fs::exists(f.root.Path("no-such-hosts")));
    // With domains, a missing hosts file is an error, and nothing is created.
    AddHost("site.test");
    IoResult missing = WriteHostsSection(p);
    // The error names the missing path.
    EXPECT_FALSE(missing);
    EXPECT_NE(missing.error.find("no-such-hosts"), std::string::npos);
    EXPECT_FALSE(fs::exists(f.root.Path("no-such-hosts")));
}

TEST_F(HostsSectionTest, ReadOnlyFileIsAnErrorAndStaysAsItWas) {
    f.root.Write("hosts", "10.0.0.1 mine.lan\n");
    fs::permissions(hosts, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // The flag is set to true first, so the change to false must come from UpdateHostsWritable.
    p.HostsWritable = true;
    UpdateHostsWritable(p);
    EXPECT_FALSE(p.HostsWritable);
    IoResult result = WriteHostsSection(p);
    EXPECT_FALSE(result);
    EXPECT_NE(result.error.find("read-only"), std::string::npos) << result.error;
    // The failed write leaves the content as it was.
    EXPECT_EQ(Hosts(), "10.0.0.1 mine.lan\n");
    EXPECT_NE(f.root.Read("userdata/logs/main.log").find("The hosts file " + hosts + ": "),
              std::string::npos);
    // HostsFileProblem gives only the reason text, both for a file it can stat and for one that
    // does not exist.
    EXPECT_NE(HostsFileProblem(hosts).find("nobody has the permission to write it"),
              std::string::npos);
    EXPECT_EQ(HostsFileProblem(f.root.Path("no-such-hosts")), "it does not exist");
}

TEST_F(HostsSectionTest, ReplacedAtomicallyKeepingModeOwnerAndLink) {
    f.root.Write("real-hosts", "10.0.0.1 mine.lan\n");
    const std::string real = f.root.Path("real-hosts");
    // hosts is a symlink to real-hosts; the replacement must land on the target and keep the link.
    fs::create_symlink(real, hosts);
    ASSERT_EQ(chmod(real.c_str(), 0640), 0);
    // Only root can give a file to another owner, so the owner is changed and checked only then.
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(real.c_str(), 4321, 4321), 0);
    }
    struct stat before {};
    ASSERT_EQ(stat(real.c_str(), &before), 0);

    ASSERT_TRUE(WriteHostsSection(p));
    struct stat after {};
    ASSERT_EQ(stat(real.c_str(), &after), 0);
    EXPECT_TRUE(fs::is_symlink(hosts));
    EXPECT_NE(after.st_ino, before.st_ino);  // a new file took the old one's place
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(after.st_uid, 4321u);
    }
    // The user's line survives in the target.
    EXPECT_NE(f.root.Read("real-hosts").find("10.0.0.1 mine.lan"), std::string::npos);
    // Nothing is left beside it, and the in-place copy was not needed.
    for (const auto& entry : fs::directory_iterator(f.root.Dir())) {
        EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
    }
    EXPECT_FALSE(fs::exists(f.root.Path("userdata/hosts.backup")));
}

// A panel that is no administrator has the helper write the system's hosts file (here a
// read-only file standing for it): one call with every name it can take, and where no helper can
// be reached the lines to add by hand, said once.
TEST_F(HostsSectionTest, SystemHostsFileGoesThroughTheHelper) {
    // A fake platform whose hosts file is the fixture's read-only file, so the panel treats that
    // file as the system hosts file.
    struct SystemHostsPlatform : test::FakePlatform {
        const PlatformConstants& Constants() const override { return constants; }
        PlatformConstants constants = test::FakePlatform().Constants();
    } os;
    f.root.Write("hosts", "127.0.0.1 localhost\n");
    fs::permissions(hosts, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    os.constants.hostsFile = hosts;
    Panel panel(os, f.host, f.clock);
    panel.Settings = p.Settings;
    panel.RootDir = p.RootDir;
    panel.LangName = p.LangName;
    panel.ServicePrefix = p.ServicePrefix;
    // An empty hostsfile setting makes the panel use the platform's hosts file.
    panel.Settings.SetVar("hostsfile", "");
    panel.DomainGroups = p.DomainGroups;
    panel.SiteFolders = p.SiteFolders;
    panel.MenuDomains = {"site.test", "bad_name.test"};
    panel.AliasTargets.SetVar("www.site.test", "site.test");

    EXPECT_FALSE(CanWriteHostsFile(panel, hosts));  // a system without a helper: as before
    EXPECT_FALSE(WriteHostsSection(panel));
    // From here on, the helper answers success with no message.
    os.helperAnswer = HelperAnswer{0, ""};
    EXPECT_TRUE(CanWriteHostsFile(panel, hosts));
    // Calls made by the check are dropped, so only the write and the strip below are counted.
    os.helperCalls.clear();
    ASSERT_TRUE(WriteHostsSection(panel));
    EXPECT_EQ(Hosts(), "127.0.0.1 localhost\n");  // the helper is the one that writes
    // What the helper wrote is what the panel asks it to remove.
    const auto helperWrites = [&](const std::string& content) {
        fs::permissions(hosts, fs::perms::owner_write, fs::perm_options::add);
        f.root.Write("hosts", content);
        fs::permissions(hosts, fs::perms::owner_write, fs::perm_options::remove);
    };
    helperWrites(RewriteHostsContent(panel, "127.0.0.1 localhost\n", true));
    ASSERT_TRUE(StripHostsSection(panel));
    helperWrites("127.0.0.1 localhost\n");
    // One call per operation: the write sends the prefix, the address and the valid names, leaving
    // out bad_name.test, and the removal sends only the prefix.
    ASSERT_EQ(os.helperCalls.size(), 2u);
    EXPECT_EQ(os.helperCalls[0].words,
              (std::vector<std::string>{"hosts-write", "0123abcd_", "127.0.0.1", "site.test",
                                        "www.site.test"}));
    EXPECT_EQ(os.helperCalls[1].words, (std::vector<std::string>{"hosts-remove", "0123abcd_"}));

    // The message of a refusal becomes the IoResult error unchanged.
    os.helperAnswer = HelperAnswer{-1, "the privileged helper is not installed"};
    IoResult refused = WriteHostsSection(panel);
    EXPECT_EQ(refused.error, "the privileged helper is not installed");
    // A second refused write checks that the install hint is logged only once.
    WriteHostsSection(panel);
    const std::string log = f.root.Read("userdata/logs/main.log");
    EXPECT_NE(log.find("bad_name.test is no host name"), std::string::npos);
    const std::size_t hint = log.find("sudo vantorelctl helper install --user ");
    ASSERT_NE(hint, std::string::npos) << log;
    EXPECT_EQ(log.find("sudo vantorelctl helper install", hint + 1), std::string::npos) << log;
    // The lines to add by hand are logged indented.
    EXPECT_NE(log.find("    127.0.0.1 www.site.test"), std::string::npos) << log;
}

TEST_F(HostsSectionTest, DnsFlushRule) {
    struct Case {
        bool writable;
        const char* selfhosts;
        bool domains;
        const char* dns;
        // A flush happens when the panel can write the hosts file, selfhosts is off and there are
        // domains; a DNS driver other than none flushes even when none of these holds.
        bool flushes;
    } cases[] = {
        {true, "0", true, "none", true},   {false, "0", true, "none", false},
        {true, "1", true, "none", false},  {true, "0", false, "none", false},
        {false, "1", false, "Bind", true},
    };
    for (const Case& c : cases) {
        // The platform is defined inside the loop, so each case starts with a fresh count.
        struct CountingPlatform : PosixPlatform {
            void FlushDnsCache() override { ++flushes; }
            int flushes = 0;
        } os;
        Panel panel(os, f.host, f.clock);
        panel.Settings = p.Settings;
        panel.HostsWritable = c.writable;
        panel.Settings.SetVar("selfhosts", c.selfhosts);
        panel.Settings.SetVar("dnsdriver", c.dns);
        if (c.domains) panel.DomainGroups.SetVar("site.test", "site.test");
        ApplyDnsFlushRule(panel);
        EXPECT_EQ(os.flushes, c.flushes ? 1 : 0) << c.writable << c.selfhosts << c.domains << c.dns;
    }
}

}  // namespace
}  // namespace vantorel

namespace vantorel {
namespace {

// The in-place rewrite (a bind-mounted hosts file) killed after any of its steps: before the
// write, after the one write of the padded image, after the shortening. Every state must hold
// each of the user's lines exactly once.
TEST_F(HostsSectionTest, InPlaceRewriteKilledAtAnyStepKeepsEachUserLineOnce) {
    // One more long host name lengthens the section, so the written and stripped forms differ more
    // in size.
    AddHost("a-rather-long-name-for-a-site.test");
    const std::vector<std::string> user = {"127.0.0.1 localhost", "10.1.2.3 printer.lan",
                                           "# the user's note"};
    std::string plain;
    for (const std::string& line : user)
        plain += line + "\n";
    // The user's lines with the section added.
    const std::string written = RewriteHostsContent(p, plain, true);
    // Growing (section added), shrinking (section removed) and a same-length rewrite.
    const std::pair<std::string, std::string> rewrites[] = {
        {plain, written}, {written, RewriteHostsContent(p, written, false)}, {written, written}};
    for (const auto& [before, after] : rewrites) {
        f.root.Write("hosts", before);
        // The padded image is what the file holds after the single write and before it is
        // shortened to its final content.
        const std::string image = InPlaceImage(before.size(), after);
        // Each of the three states must hold every user line exactly once, whichever step was the
        // last to finish.
        for (const std::string& state : {before, image, after}) {
            for (const std::string& line : user) {
                std::size_t first = state.find(line);
                ASSERT_NE(first, std::string::npos) << line << "\n" << state;
                EXPECT_EQ(state.find(line, first + 1), std::string::npos) << line << "\n" << state;
            }
        }
        // The full rewrite must then leave exactly the new content.
        ASSERT_TRUE(WriteFileInPlace(hosts, after));
        EXPECT_EQ(Hosts(), after);
    }
}

}  // namespace
}  // namespace vantorel
