// The hosts section against the system resolver. Each test body runs in a private mount namespace
// (the test binary re-executes itself under `unshare`), where a temporary file is bind-mounted
// over /etc/hosts: the machine's own hosts file is never touched.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "core/settings/language.h"
#include "core/settings/settings_load.h"
#include "core/sites/domains.h"
#include "core/sites/hosts_section.h"
#include "support/test_root.h"

namespace fs = std::filesystem;

namespace vantorel {
namespace {

constexpr const char* kInside = "VANTOREL_IN_MOUNT_NAMESPACE";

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

struct NamespacePanel {
    NamespacePanel() {
        LoadSettings(p);
        LoadLanguage(p);
        p.ServicePrefix = "5e1f7e57_";
        p.Settings.SetVar("selfhosts", "0");
        p.Settings.SetVar("crdomain", "0");
        p.Settings.SetVar("ip", "127.0.0.5");
        for (const char* site : {"site.test", "a.shop.test", "b.shop.test"}) {
            fs::create_directories(f.root.Path("domains/") + site);
        }
        f.root.Write("userdata/profiles/Default_aliases.txt",
                     "www.site.test;site.test\n*.site.test;site.test\n");
    }
    test::PanelFixture f;
    Panel& p = f.panel;
};

// Outside the namespace a test only runs itself again inside one, and reports what it found.
class HostsNamespaceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (std::getenv(kInside)) return;
        outside_ = true;
        if (std::system("unshare --mount --propagation private true >/dev/null 2>&1") != 0) {
            GTEST_SKIP() << "unshare --mount is not permitted here (it needs root)";
        }
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string command =
            std::string(kInside) + "=1 unshare --mount --propagation private '" +
            fs::read_symlink("/proc/self/exe").string() +
            "' --gtest_filter=" + info->test_suite_name() + "." + info->name();
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }
    bool Outside() const { return outside_; }

  private:
    bool outside_ = false;
};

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

    IoResult stripped = StripHostsSection(n.p);
    ASSERT_TRUE(stripped) << stripped.error;
    for (const char* name : {"site.test", "a.shop.test", "www.site.test"}) {
        EXPECT_EQ(Resolve(name), "") << name;
    }
    EXPECT_EQ(n.f.root.Read("etc-hosts"),
              "127.0.0.1 localhost\n#::1 localhost ip6-localhost\n10.1.2.3 user.example # mine\n");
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

}  // namespace
}  // namespace vantorel
