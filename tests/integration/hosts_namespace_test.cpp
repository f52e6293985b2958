// The hosts section against the system resolver. Each test body runs in a private mount namespace
// (the test binary re-executes itself under `unshare`), where a temporary file is bind-mounted
// over /etc/hosts: the machine's own hosts file is never touched.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "base/file_io.h"
#include "core/settings/language.h"
#include "core/settings/settings_load.h"
#include "core/sites/domains.h"
#include "core/sites/hosts_section.h"
#include "platform/posix/posix_platform.h"
#include "support/posix/mount_namespace.h"
#include "support/test_root.h"

namespace fs = std::filesystem;

namespace vantorel {
namespace {

// Set for the copy of a test that the fault-injection test runs under strace: the root folder to
// work on and whether to write or strip the section.
constexpr const char* kRewriteRoot = "VANTOREL_REWRITE_ROOT";
constexpr const char* kRewritePhase = "VANTOREL_REWRITE_PHASE";

// The resolver's answer for a name: "address name" or empty when it does not know the name.
std::string Resolve(const std::string& name) {
    std::string command = "getent hosts " + name + " 2>/dev/null";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

std::string FirstWord(const std::string& text) {
    return text.substr(0, text.find(' '));
}

// Mounts made by a test, undone (last first) before its temporary folder is removed: removing a
// folder recursively must never reach into a mounted file system.
class Mounts {
  public:
    ~Mounts() {
        for (auto it = targets_.rbegin(); it != targets_.rend(); ++it)
            umount2(it->c_str(), MNT_DETACH);
    }
    bool Bind(const std::string& source, const std::string& target, bool readOnly = false) {
        if (mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
        targets_.push_back(target);
        return !readOnly || mount(nullptr, target.c_str(), nullptr,
                                  MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    }
    bool Tmpfs(const std::string& target, const char* options) {
        if (mount("tmpfs", target.c_str(), "tmpfs", 0, options) != 0) return false;
        targets_.push_back(target);
        return true;
    }

  private:
    std::vector<std::string> targets_;
};

// Puts a folder of links to the real /etc entries (reached through a read-only view) over /etc,
// so the temporary file the hosts writer makes beside /etc/hosts lands in the test's folder,
// never in the machine's /etc.
bool PrivateEtc(const test::TempRoot& root, Mounts& mounts) {
    const std::string real = root.Path("real-etc"), fake = root.Path("etc");
    fs::create_directories(real);
    fs::create_directories(fake);
    if (!mounts.Bind("/etc", real, true)) return false;
    for (const auto& entry : fs::directory_iterator(real)) {
        const std::string name = entry.path().filename().string();
        if (name != "hosts") fs::create_symlink(entry.path(), fake + "/" + name);
    }
    std::ofstream(fake + "/hosts").close();
    return mounts.Bind(fake, "/etc");
}

// The settings every panel of these tests runs with; the folders under domains/ are made once by
// the test that owns the root.
void ConfigureNamespacePanel(Panel& p) {
    LoadSettings(p);
    LoadLanguage(p);
    p.ServicePrefix = "5e1f7e57_";
    p.Settings.SetVar("selfhosts", "0");
    p.Settings.SetVar("crdomain", "0");
    p.Settings.SetVar("ip", "127.0.0.5");
}

struct NamespacePanel {
    NamespacePanel() {
        for (const char* site : {"site.test", "a.shop.test", "b.shop.test"}) {
            fs::create_directories(f.root.Path("domains/") + site);
        }
        f.root.Write("userdata/profiles/Default_aliases.txt",
                     "www.site.test;site.test\n*.site.test;site.test\n");
        ConfigureNamespacePanel(p);
    }
    test::PanelFixture f;
    Panel& p = f.panel;
};

class HostsNamespaceTest : public test::InOwnMountNamespace {};

TEST_F(HostsNamespaceTest, ResolverAnswersTheSectionAndUserLinesSurvive) {
    if (Outside()) return;
    NamespacePanel n;
    const std::string user =
        "127.0.0.1 localhost\r\n::1 localhost ip6-localhost\r\n\r\n  10.1.2.3 user.example # mine";
    const std::string file = n.f.root.Write("etc-hosts", user);
    Mounts mounts;
    ASSERT_TRUE(PrivateEtc(n.f.root, mounts));
    ASSERT_TRUE(mounts.Bind(file, "/etc/hosts")) << "mount --bind over /etc/hosts";
    n.p.Settings.SetVar("hostsfile", "/etc/hosts");

    ASSERT_EQ(DiscoverDomains(n.p), 2);
    UpdateHostsWritable(n.p);
    ASSERT_TRUE(n.p.HostsWritable);
    IoResult written = WriteHostsSection(n.p);
    ASSERT_TRUE(written) << written.error;
    for (const char* name : {"site.test", "a.shop.test", "b.shop.test", "www.site.test"}) {
        EXPECT_EQ(FirstWord(Resolve(name)), "127.0.0.5") << name;
    }
    EXPECT_EQ(FirstWord(Resolve("user.example")), "10.1.2.3");
    // A mount point cannot be renamed over: the file was rewritten in place after a copy.
    EXPECT_EQ(n.f.root.Read("userdata/hosts.backup"), user);
    // A start after a crash finds the section in place: the copy stays the user's own file.
    n.p.MenuDomains.push_back("late.test");
    ASSERT_TRUE(WriteHostsSection(n.p));
    EXPECT_EQ(FirstWord(Resolve("late.test")), "127.0.0.5");
    EXPECT_EQ(n.f.root.Read("userdata/hosts.backup"), user);

    IoResult stripped = StripHostsSection(n.p);
    ASSERT_TRUE(stripped) << stripped.error;
    for (const char* name : {"site.test", "a.shop.test", "www.site.test"}) {
        EXPECT_EQ(Resolve(name), "") << name;
    }
    EXPECT_EQ(n.f.root.Read("etc-hosts"), user);
    EXPECT_EQ(FirstWord(Resolve("user.example")), "10.1.2.3");
}

TEST_F(HostsNamespaceTest, FullDiskLeavesTheHostsFileAsItWas) {
    if (Outside()) return;
    NamespacePanel n;
    const std::string disk = n.f.root.Path("small-disk");
    fs::create_directories(disk);
    Mounts mounts;
    ASSERT_TRUE(mounts.Tmpfs(disk, "size=64k"));
    // The user's part ends just short of a page, so the section needs a page the disk lacks.
    std::string user;
    while (user.size() < 4000)
        user += "10.9.8.7 host" + std::to_string(user.size()) + ".lan\n";
    const std::string hosts = disk + "/hosts";
    std::ofstream(hosts, std::ios::binary) << user;
    {
        std::ofstream filler(disk + "/filler", std::ios::binary);
        const std::string block(4096, 'x');
        while (filler.write(block.data(), block.size())) {
        }
    }
    n.p.Settings.SetVar("hostsfile", hosts);
    ASSERT_EQ(DiscoverDomains(n.p), 2);

    IoResult written = WriteHostsSection(n.p);
    EXPECT_FALSE(written);
    std::ifstream in(hosts, std::ios::binary);
    const std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(after, user) << written.error;
}

// The in-place rewrite of a bind-mounted hosts file, killed by strace at each system call that
// touches the file or its backup, one call at a time: after every kill the file must hold each of
// the user's lines exactly once, and the next rewrite must leave exactly what an unbroken one does.
TEST_F(HostsNamespaceTest, InPlaceRewriteKilledAtEverySystemCall) {
    if (Outside()) return;
    if (const char* root = std::getenv(kRewriteRoot)) {
        PosixPlatform os;
        test::CountingHost host;
        test::FakeClock clock;
        Panel p(os, host, clock);
        p.RootDir = root;
        p.LangName = "English";
        ConfigureNamespacePanel(p);
        p.Settings.SetVar("hostsfile", "/etc/hosts");
        ASSERT_EQ(DiscoverDomains(p), 2);
        const bool write = std::string(std::getenv(kRewritePhase)) == "write";
        ASSERT_TRUE(write ? WriteHostsSection(p) : StripHostsSection(p));
        return;
    }
    if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
    NamespacePanel n;
    const std::vector<std::string> userLines = {"127.0.0.1 localhost", "192.168.1.20 nas.lan",
                                                "10.1.2.3 printer.lan # the user's note"};
    std::string user;
    for (const std::string& line : userLines)
        user += line + "\n";
    const std::string file = n.f.root.Write("etc-hosts", user);
    Mounts mounts;
    ASSERT_TRUE(PrivateEtc(n.f.root, mounts));
    ASSERT_TRUE(mounts.Bind(file, "/etc/hosts"));
    n.p.Settings.SetVar("hostsfile", "/etc/hosts");
    ASSERT_EQ(DiscoverDomains(n.p), 2);
    ASSERT_TRUE(WriteHostsSection(n.p));
    const std::string withSection = n.f.root.Read("etc-hosts");
    ASSERT_NE(withSection, user);

    // Rewritten in place (same inode), so the bind mount keeps showing it.
    auto reset = [&](const std::string& content) { ASSERT_TRUE(WriteFileInPlace(file, content)); };
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string backup = n.f.root.Path("userdata/hosts.backup");
    const std::string output = n.f.root.Path("rewrite.out");
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    int kills = 0;
    for (const bool write : {true, false}) {
        const std::string& before = write ? user : withSection;
        const std::string& after = write ? withSection : user;
        for (const char* call :
             {"openat", "read", "write", "pwrite64", "ftruncate", "truncate", "rename", "close"}) {
            for (int nth = 1;; ++nth) {
                ASSERT_LT(nth, 100) << call << " never stopped being called";
                reset(before);
                // LeakSanitizer cannot run under a tracer: the sanitizer build's child ends in
                // an error of its own unless leak checks are off.
                const std::string command =
                    std::string(test::kInMountNamespace) + "=1 " + kRewriteRoot + "='" +
                    n.f.root.Dir() + "' " + kRewritePhase + "=" + (write ? "write" : "strip") +
                    " ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" strace -f -qq -o /dev/null"
                    " -P /etc/hosts -P '" +
                    backup + "' -e trace=" + call + " -e inject=" + call +
                    ":signal=KILL:when=" + std::to_string(nth) + " '" + self +
                    "' --gtest_filter=" + info->test_suite_name() + "." + info->name() + " >'" +
                    output + "' 2>&1";
                const int status = std::system(command.c_str());
                // Killed as planned (strace dies of the same signal; a shell in between reports
                // 128 + 9); anything else but success is a fault of the rewrite itself.
                const bool killed = (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) ||
                                    (WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGKILL);
                ASSERT_TRUE(status == 0 || killed)
                    << call << " #" << nth << ": " << n.f.root.Read("rewrite.out");
                const std::string state = n.f.root.Read("etc-hosts");
                for (const std::string& line : userLines) {
                    const std::size_t first = state.find(line);
                    ASSERT_NE(first, std::string::npos) << call << " #" << nth << ":\n" << state;
                    ASSERT_EQ(state.find(line, first + 1), std::string::npos)
                        << call << " #" << nth << ":\n"
                        << state;
                }
                if (status == 0) {
                    EXPECT_EQ(state, after) << call << ": the unbroken rewrite";
                    break;
                }
                ++kills;
                // The next start or stop repairs whatever the kill left.
                ASSERT_TRUE(write ? WriteHostsSection(n.p) : StripHostsSection(n.p));
                EXPECT_EQ(n.f.root.Read("etc-hosts"), after) << call << " #" << nth;
            }
        }
    }
    RecordProperty("kills", kills);
    EXPECT_GT(kills, 4);
}

}  // namespace
}  // namespace vantorel
