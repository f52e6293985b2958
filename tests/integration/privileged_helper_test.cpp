// The built vantorel-helper and `vantorelctl helper` against the real system calls. Each test
// body runs in a private mount namespace (the test binary runs itself again under `unshare`),
// where temporary files and folders are mounted over /etc/hosts, /var/lib and the folders the
// install writes: the machine's own files are never touched.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "base/file_io.h"
#include "base/hosts_text.h"
#include "support/posix/mount_namespace.h"
#include "support/run_command.h"
#include "support/test_root.h"

namespace fs = std::filesystem;

namespace vantorel {
namespace {

// Section prefix passed to hosts-write and hosts-remove. It also starts the names of the helper's
// backup and pending files in /var/lib/vantorel.
constexpr const char* kPrefix = "0123abcd_";
// The account the install test creates with useradd when `id -u` does not find it.
constexpr const char* kUser = "vantorel-ci";
// VANTOREL_BINARY_DIR comes from the build; the freshly built helper is run from there.
const std::string kHelper = std::string(VANTOREL_BINARY_DIR) + "/vantorel-helper";
// Where the install copies the helper and the removal deletes it.
const std::string kInstalled = "/usr/local/libexec/vantorel/vantorel-helper";

// Single-quotes a word for the shell, turning each ' into '\'' (close the quote, an escaped quote,
// reopen it). For example, it's becomes 'it'\''s'.
std::string Quoted(const std::string& word) {
    std::string out = "'";
    for (char c : word)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Every word is quoted, while `prefix` is put in front as written, so it can carry shell text of
// its own.
test::CommandResult Helper(const std::vector<std::string>& words, const std::string& prefix = "") {
    std::string line = prefix + Quoted(kHelper);
    for (const std::string& word : words)
        line += " " + Quoted(word);
    return test::RunCommand(line);
}

// "<missing>" makes a comparison with an unreadable file fail visibly instead of matching an empty
// string.
std::string Read(const std::string& path) {
    return ReadWholeFile(path).value_or("<missing>");
}

// lstat gives a link's own mode. The mask 07777 keeps the permission bits plus setuid, setgid and
// sticky, and the result is 0 when the path is missing.
mode_t Mode(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Mounts made by a test, undone (last first) before its temporary folder is removed.
class Mounts {
  public:
    // Undone last first, so a mount stacked on an earlier one comes off before it. MNT_DETACH also
    // detaches a mount that is still in use.
    ~Mounts() {
        for (auto it = targets_.rbegin(); it != targets_.rend(); ++it)
            umount2(it->c_str(), MNT_DETACH);
    }
    // A target is recorded only after the mount succeeds, so the destructor unmounts nothing it
    // did not mount.
    bool Bind(const std::string& source, const std::string& target) {
        if (mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
        targets_.push_back(target);
        return true;
    }
    // An empty folder of root's with this mode in place of `target`.
    bool Tmpfs(const std::string& target, const std::string& mode) {
        // `mode` is passed through as tmpfs's mode option, for example "0755".
        if (mount("tmpfs", target.c_str(), "tmpfs", 0, ("mode=" + mode).c_str()) != 0) return false;
        targets_.push_back(target);
        return true;
    }

  private:
    std::vector<std::string> targets_;
};

// Each test body starts by returning when Outside() is true.
class PrivilegedHelperTest : public test::InOwnMountNamespace {
  protected:
    // A hosts file of the test's bound over /etc/hosts (a mount point: the rename is refused),
    // and the helper's notes in a /var/lib of the test's.
    std::string BindHosts(const std::string& content) {
        // The tmpfs over /var/lib gives the helper an empty place for its backup and notes.
        const std::string file = root.Write("etc-hosts", content);
        chmod(file.c_str(), 0644);
        EXPECT_TRUE(mounts.Tmpfs("/var/lib", "0755"));
        EXPECT_TRUE(mounts.Bind(file, "/etc/hosts"));
        return file;
    }

    // Declared before `mounts`, so it is destroyed after it: members are destroyed in reverse
    // order, and the mounts are undone before the folder is removed.
    test::TempRoot root;
    Mounts mounts;
};

// The section the helper is asked to write in most tests. RewriteHostsText applied to it gives the
// exact expected file text.
const HostsSectionText kSection{kPrefix, "127.0.0.5", {"site.test", "www.site.test"}, "\n"};

TEST_F(PrivilegedHelperTest, BindMountedHostsFileIsRewrittenInPlaceByteForByte) {
    if (Outside()) return;
    // A byte order mark and CRLF line ends check that everything around the section is kept byte
    // for byte.
    const std::string user = "\xEF\xBB\xBF# mine\r\n127.0.0.1 localhost\r\n::1 localhost\r\n";
    const std::string file = BindHosts(user);

    test::CommandResult written =
        Helper({"hosts-write", kPrefix, "127.0.0.5", "site.test", "www.site.test"});
    ASSERT_EQ(written.status, 0) << written.out;
    EXPECT_EQ(Read(file), RewriteHostsText(user, kSection, true));
    // The backup holds the original text. Both it (0600) and its folder (0700) are readable by
    // root alone.
    const std::string backup = std::string("/var/lib/vantorel/") + kPrefix + "hosts.backup";
    EXPECT_EQ(Read(backup), user);
    EXPECT_EQ(Mode(backup), 0600u);
    EXPECT_EQ(Mode("/var/lib/vantorel"), 0700u);
    ASSERT_EQ(Helper({"hosts-remove", kPrefix}).status, 0);
    EXPECT_EQ(Read(file), user);
    EXPECT_FALSE(FileExists(std::string("/var/lib/vantorel/") + kPrefix + "hosts.pending"));

    // A start marker left alone by a hand edit goes, and the user's lines after it stay.
    const std::string dangling = "a\n" + HostsStartMarker(kPrefix) + "\n\n b\n";
    // Rewrites the bound file without replacing it, so the bind mount still shows it.
    ASSERT_TRUE(WriteFileInPlace(file, dangling));
    ASSERT_EQ(Helper({"hosts-remove", kPrefix}).status, 0);
    EXPECT_EQ(Read(file), "a\n\n b\n");

    // Words that could add a line or a name are refused before anything is opened.
    const std::vector<std::vector<std::string>> refused = {
        {"hosts-write", kPrefix, "127.0.0.5", "a.test\n10.0.0.1 evil.test"},
        {"hosts-write", kPrefix, "127.0.0.5", "a.test #"},
        {"hosts-write", kPrefix, "127.0.0.5 evil.test", "a.test"},
        {"hosts-write", "x\n# End Vantorel ", "127.0.0.5", "a.test"},
        {"hosts-write", kPrefix, "127.0.0.5", "-rf"},
        {"hosts-write", kPrefix, "127.0.0.5"},
        {"hosts-remove", kPrefix, "extra"},
        {"hosts-write", kPrefix, "127.0.0.5", "b\xC3\xBC.test"},
        {"trust-remove", "../../etc/passwd"},
        {"no-such-command"},
        {},
    };
    for (const std::vector<std::string>& words : refused) {
        const test::CommandResult result = Helper(words);
        // Every refusal exits with status 2 and prints the refusal line, and the file is left as
        // it was.
        EXPECT_EQ(result.status, 2) << (words.empty() ? "" : words.back()) << result.out;
        EXPECT_NE(result.out.find("vantorel-helper: refused: "), std::string::npos) << result.out;
    }
    EXPECT_EQ(Read(file), "a\n\n b\n");
}

TEST_F(PrivilegedHelperTest, ReplacedAtomicallyAndALinkInItsPlaceIsRefused) {
    if (Outside()) return;
    ASSERT_TRUE(mounts.Tmpfs("/var/lib", "0755"));
    // A tmpfs over /etc makes /etc/hosts a plain file rather than a mount point, so the helper
    // replaces it by rename.
    ASSERT_TRUE(mounts.Tmpfs("/etc", "0755"));
    const std::string user = "127.0.0.1 localhost\n";
    std::ofstream("/etc/hosts") << user;
    ASSERT_EQ(chmod("/etc/hosts", 0604), 0);
    struct stat before {};
    ASSERT_EQ(stat("/etc/hosts", &before), 0);
    ASSERT_EQ(Helper({"hosts-write", kPrefix, "127.0.0.5", "site.test", "www.site.test"}).status,
              0);
    struct stat after {};
    ASSERT_EQ(stat("/etc/hosts", &after), 0);
    // A new inode shows replacement rather than rewriting. The mode 0604 is carried over, /etc
    // holds a single entry, so no temporary file is left, and no backup file appears here.
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 07777, 0604u);
    EXPECT_EQ(Read("/etc/hosts"), RewriteHostsText(user, kSection, true));
    EXPECT_EQ(std::distance(fs::directory_iterator("/etc"), fs::directory_iterator()), 1);
    EXPECT_FALSE(FileExists(std::string("/var/lib/vantorel/") + kPrefix + "hosts.backup"));

    // A link, a file of another user's and a folder in its place: nothing is written anywhere.
    const std::string target = root.Write("target", user);
    fs::remove("/etc/hosts");
    // For a link, the helper exits with status 1, writes nothing to the link's target and leaves
    // the link in place.
    fs::create_symlink(target, "/etc/hosts");
    test::CommandResult link = Helper({"hosts-write", kPrefix, "127.0.0.5", "site.test"});
    EXPECT_EQ(link.status, 1);
    EXPECT_NE(link.out.find("/etc/hosts is a symbolic link; nothing was written"),
              std::string::npos)
        << link.out;
    EXPECT_EQ(Read(target), user);
    EXPECT_TRUE(fs::is_symlink("/etc/hosts"));
    fs::remove("/etc/hosts");
    std::ofstream("/etc/hosts") << user;
    // A hosts file owned by someone other than root is also refused with status 1 and left
    // unchanged.
    ASSERT_EQ(chown("/etc/hosts", 4321, 4321), 0);
    test::CommandResult foreign = Helper({"hosts-write", kPrefix, "127.0.0.5", "site.test"});
    EXPECT_EQ(foreign.status, 1);
    EXPECT_NE(foreign.out.find("not a plain file that only root may change"), std::string::npos)
        << foreign.out;
    EXPECT_EQ(Read("/etc/hosts"), user);
}

TEST_F(PrivilegedHelperTest, ServeAnswersEachRequestOnOneLine) {
    if (Outside()) return;
    const std::string user = "127.0.0.1 localhost\n";
    const std::string file = BindHosts(user);
    std::string requests;
    // Each request's words are sent to serve, which answers one line per request: "0" on success,
    // or "1 refused: " and the reason.
    for (const std::vector<std::string>& request :
         std::vector<std::vector<std::string>>{{"hosts-write", kPrefix, "127.0.0.5", "site.test"},
                                               {"hosts-write", kPrefix, "1.2.3.4", "a b"},
                                               {"trust-add", "abcdef", "not a certificate"},
                                               {"hosts-remove", kPrefix}}) {
        // Each word ends in a NUL and a further NUL ends the request. For example, hosts-remove
        // with the prefix is sent as "hosts-remove\0" + prefix + "\0\0".
        for (const std::string& word : request)
            requests += word + '\0';
        requests += '\0';
    }
    root.Write("requests", requests);
    test::CommandResult served =
        test::RunCommand(Quoted(kHelper) + " serve <" + Quoted(root.Path("requests")) + " 2>&1");
    EXPECT_EQ(served.status, 0);
    EXPECT_EQ(served.out,
              "0\n1 refused: NAME 1 is not a host name (letters, digits, '-' and '.', labels of "
              "1-63 characters, at most 253, not starting with '-' or '.')\n1 refused: standard "
              "input must be one PEM CERTIFICATE block of at most 16384 bytes\n0\n");
    // The write and the final removal cancel out, so the file is back to the user's text.
    EXPECT_EQ(Read(file), user);
    // A request cut off ends serving with its answer.
    root.Write("cut", std::string("hosts-remove\0", 13));
    served = test::RunCommand(Quoted(kHelper) + " serve <" + Quoted(root.Path("cut")));
    EXPECT_EQ(served.status, 2);
    EXPECT_EQ(served.out, "1 refused: a request that is cut off or too long\n");
}

// The install for a user, that user running the helper through sudo without a password, and the
// removal.
TEST_F(PrivilegedHelperTest, InstalledForAUserWhoRunsItThroughSudo) {
    if (Outside()) return;
    // Both sudo and visudo must be present. The user is made with no home and a nologin shell.
    if (std::system("command -v sudo >/dev/null && command -v visudo >/dev/null") != 0)
        GTEST_SKIP() << "sudo is not installed";
    if (std::system((std::string("id -u ") + kUser +
                     " >/dev/null 2>&1 || useradd -M -s "
                     "/usr/sbin/nologin " +
                     kUser)
                        .c_str()) != 0) {
        GTEST_SKIP() << "cannot make the user " << kUser;
    }
    const std::string user = "127.0.0.1 localhost\n";
    const std::string file = BindHosts(user);
    for (const auto& [folder, mode] :
         {std::pair{"/etc/sudoers.d", "0750"}, std::pair{"/etc/polkit-1/rules.d", "0700"},
          std::pair{"/usr/share/polkit-1/actions", "0755"}, std::pair{"/usr/local", "0755"}}) {
        // A tmpfs can only be mounted on an existing folder, hence the create_directories first.
        fs::create_directories(folder);  // present wherever sudo and polkit are
        ASSERT_TRUE(mounts.Tmpfs(folder, mode)) << folder;
    }
    const std::string ctl = Quoted(test::VantorelCtl()) + " helper ";
    // Installing for root, for an unknown user, or for names with a dot or a newline is refused
    // with status 2, and nothing gets installed.
    for (const char* name : {"root", "no-such-user-here", "a.b", "x\ny"}) {
        EXPECT_EQ(test::RunCommand(ctl + "install --user " + Quoted(name)).status, 2) << name;
    }
    EXPECT_FALSE(FileExists(kInstalled));
    test::CommandResult installed = test::RunCommand(ctl + "install --user " + kUser);
    ASSERT_EQ(installed.status, 0) << installed.out;

    // The copy is byte-identical to the built helper, with mode 0755 in a 0755 folder. The sudoers
    // file is 0440 and lets only that user run only that path without a password.
    EXPECT_EQ(Read(kInstalled), Read(kHelper));
    EXPECT_EQ(Mode(kInstalled), 0755u);
    EXPECT_EQ(Mode("/usr/local/libexec/vantorel"), 0755u);
    const std::string sudoers = std::string("/etc/sudoers.d/vantorel-") + kUser;
    EXPECT_EQ(Mode(sudoers), 0440u);
    EXPECT_NE(Read(sudoers).find(std::string(kUser) + " ALL=(root) NOPASSWD: " + kInstalled),
              std::string::npos);
    EXPECT_NE(Read("/usr/share/polkit-1/actions/org.vantorel.helper.policy")
                  .find("<annotate key=\"org.freedesktop.policykit.exec.path\">" + kInstalled +
                        "</annotate>"),
              std::string::npos);
    EXPECT_NE(Read(std::string("/etc/polkit-1/rules.d/49-vantorel-") + kUser + ".rules")
                  .find(std::string("subject.user == \"") + kUser + "\""),
              std::string::npos);
    EXPECT_NE(test::RunCommand(ctl + "status").out.find("sudo rule: vantorel-ci"),
              std::string::npos);

    // The user: the helper without a password, and nothing else as root. The user runs a copy of
    // vantorelctl of its own: the build folder may lie where it cannot reach (a clone in /root).
    const std::string asUser = std::string("runuser -u ") + kUser + " -- ";
    const std::string own = root.Path("own-vantorelctl");
    fs::copy_file(test::VantorelCtl(), own);
    // Others get only search permission on the root folder, so the user can reach its copy by path
    // without listing the folder.
    fs::permissions(root.Dir(), fs::perms::owner_all | fs::perms::others_exec);
    const std::string ownCtl = Quoted(own) + " helper ";
    // `sudo -n` fails instead of prompting, so success shows that no password was asked for.
    test::CommandResult viaSudo = test::RunCommand(
        asUser + "sudo -n " + kInstalled + " hosts-write " + kPrefix + " 127.0.0.5 ci.test");
    ASSERT_EQ(viaSudo.status, 0) << viaSudo.out;
    EXPECT_EQ(Read(file), RewriteHostsText(user, {kPrefix, "127.0.0.5", {"ci.test"}}, true));
    // The rule covers the helper alone, so any other command through sudo fails.
    EXPECT_NE(test::RunCommand(asUser + "sudo -n /bin/true").status, 0);
    EXPECT_NE(
        test::RunCommand(asUser + ownCtl + "status").out.find("this user: reaches the helper"),
        std::string::npos);
    EXPECT_EQ(test::RunCommand(asUser + ownCtl + "remove").status, 1);  // only root removes

    // Removal as root must delete the helper, the sudoers file, both polkit files and the helper's
    // folder.
    test::CommandResult removed = test::RunCommand(ctl + "remove");
    ASSERT_EQ(removed.status, 0) << removed.out;
    for (const std::string& path :
         {kInstalled, sudoers,
          std::string("/usr/share/polkit-1/actions/org.vantorel.helper.policy"),
          std::string("/etc/polkit-1/rules.d/49-vantorel-") + kUser + ".rules",
          std::string("/usr/local/libexec/vantorel")}) {
        EXPECT_FALSE(fs::exists(path)) << path;
    }
}

}  // namespace
}  // namespace vantorel
