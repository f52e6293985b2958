/*
 * Tests PosixPlatform against the real system. The areas covered are detached and waited launches,
 * browser openings, the process list, drive links, root-only ownership hand-over and group
 * sharing, port probes, first-answer exchanges over TCP, autostart desktop entries, shortcut
 * parsing, password hashing and account lookup, and a few system facts. Some tests build a
 * RealStack, whose `root` is a private TempRoot folder and whose `os` is an IsolatedPlatform; the
 * others use a plain PosixPlatform. Tests that need root return through GTEST_SKIP when the
 * effective uid is not 0. Launched children run on their own, so checks on their effects poll up
 * to 250 times at 20 ms, about five seconds, before failing.
 */
#include "platform/posix/posix_platform.h"

#include <arpa/inet.h>
#include <crypt.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "integration/real_stack.h"
#include "platform/shortcut_look.h"
#include "support/shell_link_maker.h"

namespace fs = std::filesystem;

namespace vantorel {
namespace {

using test::IsolatedPlatform;
using test::RealStack;
using test::TempRoot;

TEST(PosixPlatform, LaunchDetachesAndAppendsOutputToTheLogFile) {
    RealStack s;
    // Write returns the file's full path. The log starts with a line so the expectation below can
    // tell an append from a truncation.
    const std::string log = s.root.Write("userdata/logs/out.log", "before\n");
    // The shell prints "out" on stdout, "err" on stderr and then its working folder. The expected
    // log therefore proves that both streams land in the log, in order, and that the child ran in
    // the folder that was passed in.
    auto pid =
        s.os.Launch({"/bin/sh", {"-c", "echo out; echo err >&2; pwd"}, s.root.Dir(), log, ""});
    ASSERT_TRUE(pid);
    // Polls until the pwd line, the root folder, appears. It is the child's last output, so once
    // it shows, the whole log can be compared.
    for (int i = 0;
         i < 250 && s.root.Read("userdata/logs/out.log").find(s.root.Dir()) == std::string::npos;
         ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(s.root.Read("userdata/logs/out.log"), "before\nout\nerr\n" + s.root.Dir() + "\n");

    // Install gives the path of a program under the root. It is launched with no log file and no
    // user.
    const std::string program = s.Install("modules/cron/cron");
    auto server = s.os.Launch({program, {}, s.root.Dir(), "", ""});
    ASSERT_TRUE(server);
    // Its own session: the panel's terminal and process group signals do not reach it.
    EXPECT_EQ(getsid(static_cast<pid_t>(*server)), static_cast<pid_t>(*server));
    // A detached child must not list the panel's own pid as its parent, so no entry may match both
    // pids.
    bool childOfPanel = false;
    for (const ProcessInfo& process : s.os.ListProcesses()) {
        childOfPanel =
            childOfPanel || (process.pid == *server && process.parentPid == s.os.OwnPid());
    }
    EXPECT_FALSE(childOfPanel);

    // Launch must report failure at once for a program or a working folder that does not exist,
    // instead of handing back a pid for a child that fails later.
    EXPECT_FALSE(s.os.Launch({s.root.Path("modules/missing"), {}, "", "", ""}));
    EXPECT_FALSE(s.os.Launch({program, {}, s.root.Path("no-such-folder"), "", ""}));
}

// RunAndWait returns the child's exit status. It returns -1 when no child can be run: a missing
// program, or a last field naming an account that does not exist.
TEST(PosixPlatform, RunAndWaitGivesTheExitCode) {
    PosixPlatform os;
    // A bare "sh" with no slash shows that the program is found by name.
    EXPECT_EQ(os.RunAndWait({"sh", {"-c", "exit 3"}, "/", "", ""}), 3);
    EXPECT_EQ(os.RunAndWait({"sh", {"-c", "exit 127"}, "/", "", ""}), 127);
    EXPECT_EQ(os.RunAndWait({"/nonexistent/program", {}, "/", "", ""}), -1);
    EXPECT_EQ(os.RunAndWait({"sh", {}, "/", "", "no-such-user-here"}), -1);
}

// The menu's web addresses: the browser gets the address, and the opener's end says whether it
// could show it (a failure status or a crash of the browser).
TEST(PosixPlatform, AnOpeningsEndSaysWhetherTheBrowserFailed) {
    PosixPlatform os;
    TempRoot root;
    const std::string got = root.Path("got");
    // Each case pairs a browser script with what OpeningFailed must report. The first writes its
    // first argument to `got`, the second exits with status 3, and the third kills itself with
    // SIGKILL.
    const struct {
        std::string script;
        bool failed;
    } cases[] = {
        {"printf %s \"$1\" >'" + got + "'", false}, {"exit 3", true}, {"kill -9 $$", true}};
    for (const auto& c : cases) {
        // `&c - cases` is the case's index, 0, 1 or 2, so each case gets its own script file. The
        // script is then made executable for its owner.
        const std::string browser =
            root.Write("browser-" + std::to_string(&c - cases), "#!/bin/sh\n" + c.script + "\n");
        fs::permissions(browser, fs::perms::owner_exec, fs::perm_options::add);
        // The address holds a space. The final read of `got` checks that it reaches the browser
        // unchanged as a single argument.
        const AddressOpening opening = os.OpenAddress("http://shop.test:8080/a b", browser);
        // `failed` only says whether the browser could be started. How the browser ended is asked
        // separately through the handle.
        ASSERT_FALSE(opening.failed) << c.script;
        ASSERT_NE(opening.handle, -1) << c.script;
        // A nonzero exit and death by a signal both count as a failed opening; exit 0 does not.
        EXPECT_EQ(os.OpeningFailed(opening.handle), c.failed) << c.script;
    }
    EXPECT_EQ(test::ReadFile(got), "http://shop.test:8080/a b");
}

// The forked child exits at once and is not waited for. It stays a zombie during the 100 ms pause,
// and ListProcesses must leave it out.
TEST(PosixPlatform, ProcessListShowsOwnProcessAndNoZombies) {
    PosixPlatform os;
    pid_t zombie = fork();
    // _exit skips the child's copy of the test framework's and the C library's exit handlers.
    if (zombie == 0) _exit(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    bool self = false;
    bool sawZombie = false;
    for (const ProcessInfo& process : os.ListProcesses()) {
        if (process.pid == os.OwnPid()) {
            // The own entry must carry the same executable path, getppid's pid as parent, and no
            // system flag.
            self = process.exePath == os.ExecutablePath() &&
                   process.parentPid == static_cast<std::uint32_t>(getppid()) &&
                   !process.systemProcess;
        }
        sawZombie = sawZombie || process.pid == static_cast<std::uint32_t>(zombie);
        // On Linux, pid 1 is init and the children of pid 2 are kernel threads. Both must be
        // flagged as system processes.
        if (process.pid == 1 || process.parentPid == 2) {
            EXPECT_TRUE(process.systemProcess) << process.exeName;
        }
    }
    EXPECT_TRUE(self);
    EXPECT_FALSE(sawZombie);
    // Reaping the zombie frees its pid, so Terminate fails for it, just as it does for pid 0.
    waitpid(zombie, nullptr, 0);
    EXPECT_FALSE(os.Terminate(0));
    EXPECT_FALSE(os.Terminate(static_cast<std::uint32_t>(zombie)));
}

// Drive letters are case-insensitive: "W" is defined and "w" is found. A letter can be defined
// only once, and RemoveDrive removes it only when the given target matches the one it points to.
TEST(PosixPlatform, DriveLinksAreExactAndPrivate) {
    RealStack s;
    IsolatedPlatform& os = s.os;
    EXPECT_FALSE(os.DriveTarget("w"));
    ASSERT_TRUE(os.DefineDrive("W", s.root.Dir()));
    EXPECT_EQ(os.DriveTarget("w"), s.root.Dir());
    // RealStack's root already holds userdata/init.ini, so reaching it through the link proves the
    // link resolves to the root.
    EXPECT_TRUE(fs::exists(os.DriveLinkPath("w") + "/userdata/init.ini"));
    EXPECT_FALSE(os.DefineDrive("w", s.root.Dir()));
    EXPECT_FALSE(os.RemoveDrive("w", "/somewhere/else"));
    EXPECT_TRUE(os.DriveTarget("w"));
    EXPECT_TRUE(os.RemoveDrive("w", s.root.Dir()));
    EXPECT_FALSE(os.DriveTarget("w"));

    // Only a single letter is accepted. Empty, two-letter, separator, dot and digit names are all
    // refused.
    for (const char* bad : {"", "ab", "/", ".", "1"}) {
        EXPECT_FALSE(os.DefineDrive(bad, s.root.Dir())) << bad;
    }
    // A drive folder others may write to is not trusted: every letter counts as taken.
    const std::string folder = fs::path(os.DriveLinkPath("w")).parent_path().string();
    chmod(folder.c_str(), 0777);
    EXPECT_FALSE(os.DefineDrive("v", s.root.Dir()));
    EXPECT_EQ(os.DriveTarget("v"), "");
}

// As root, with userdata/temp owned by nobody (the web user): whatever links nobody planted,
// the hand-over changes nothing outside userdata/, and the real files still go to the user.
TEST(PosixPlatform, HandOverFollowsNoLinkTheWebUserPlanted) {
    // Runs only as root. Ownership can be given to uid 65534 (nobody) only when running as root.
    if (geteuid() != 0) GTEST_SKIP() << "needs root";
    TempRoot root(false);
    PosixPlatform os;
    const std::string userdata = root.Path("userdata");
    const std::string outside = root.Write("secret/keys/id", "root's\n");
    const std::string hardLinked = root.Write("secret/shadow", "root's\n");
    root.Write("userdata/temp/email/mail.eml", "mail\n");
    root.Write("userdata/temp/sess_1", "session\n");
    fs::create_directories(root.Path("userdata/logs"));
    ASSERT_EQ(chown(root.Path("userdata/temp").c_str(), 65534, 65534), 0);
    // Planted under the web user's folders: a folder link and a file link to root's keys, a hard
    // link to root's shadow file, and a log file that is a link.
    fs::create_directory_symlink(root.Path("secret/keys"), root.Path("userdata/temp/xdebug"));
    fs::create_symlink(outside, root.Path("userdata/temp/email/link.eml"));
    fs::create_hard_link(hardLinked, root.Path("userdata/temp/email/hard.eml"));
    fs::create_symlink(outside, root.Path("userdata/logs/php_error.log"));

    // Each of these is refused: a target that is itself a link, a path passing through a link, and
    // paths that climb out of userdata with "..".
    EXPECT_FALSE(os.HandOver(userdata, "temp/xdebug", "nobody", HandOverDepth::Files));
    EXPECT_FALSE(os.HandOver(userdata, "logs/php_error.log", "nobody", HandOverDepth::Self));
    EXPECT_FALSE(os.HandOver(userdata, "temp/xdebug/id", "nobody", HandOverDepth::Self));
    EXPECT_FALSE(os.HandOver(userdata, "../secret", "nobody", HandOverDepth::Tree));
    EXPECT_FALSE(os.HandOver(userdata, "temp/../../secret", "nobody", HandOverDepth::Tree));
    // The hard link is refused, the link left alone, the mail handed over.
    EXPECT_FALSE(os.HandOver(userdata, "temp/email", "nobody", HandOverDepth::Files));
    EXPECT_TRUE(os.HandOver(userdata, "temp", "nobody", HandOverDepth::Files));
    // stat follows links, so these checks look at what the planted links point to. Every one of
    // those targets must still belong to root.
    for (const std::string& path :
         {outside, hardLinked, root.Path("secret/keys"), root.Path("secret")}) {
        struct stat info {};
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, 0u) << path;
    }
    // lstat looks at the entries themselves: the folder, the mail file and the session file must
    // now belong to nobody.
    for (const char* mine :
         {"userdata/temp/email", "userdata/temp/email/mail.eml", "userdata/temp/sess_1"}) {
        struct stat info {};
        ASSERT_EQ(lstat(root.Path(mine).c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, 65534u) << mine;
    }
    // A whole tree (a database's data folder) goes along, its links still left alone.
    root.Write("userdata/db/mysql/user.frm", "table\n");
    fs::create_symlink(outside, root.Path("userdata/db/mysql/link"));
    // Tree depth goes down into subfolders, yet the link inside is still not followed, as root's
    // unchanged ownership of its target shows.
    EXPECT_TRUE(os.HandOver(userdata, "db", "nobody", HandOverDepth::Tree));
    struct stat table {};
    ASSERT_EQ(stat(root.Path("userdata/db/mysql/user.frm").c_str(), &table), 0);
    EXPECT_EQ(table.st_uid, 65534u);
    struct stat secret {};
    ASSERT_EQ(stat(outside.c_str(), &secret), 0);
    EXPECT_EQ(secret.st_uid, 0u);
}

// The mail program, run as the web user, reads the mail passwords through its group alone.
TEST(PosixPlatform, ShareWithGroupGivesTheUsersGroupReadingAndFollowsNoLink) {
    // Changing a file's group needs root.
    if (geteuid() != 0) GTEST_SKIP() << "needs root";
    TempRoot root(false);
    PosixPlatform os;
    const std::string secret = root.Write("sendmail.ini", "password\n");
    // Starting at 0600 makes the expected 0640 show that only group reading was added, with
    // nothing granted to others.
    chmod(secret.c_str(), 0600);
    const std::string other = root.Write("other.ini", "root's\n");
    fs::create_symlink(other, root.Path("link.ini"));
    EXPECT_TRUE(os.ShareWithGroup(secret, "www-data"));
    // A path that is a link is refused, and the link's target keeps group 0.
    EXPECT_FALSE(os.ShareWithGroup(root.Path("link.ini"), "www-data"));
    struct stat info {};
    ASSERT_EQ(stat(secret.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(info.st_uid, 0u);
    // The group given is www-data's primary group, as getpwnam reports it.
    EXPECT_EQ(info.st_gid, getpwnam("www-data")->pw_gid);
    ASSERT_EQ(stat(other.c_str(), &info), 0);
    EXPECT_EQ(info.st_gid, 0u);
}

TEST(PosixPlatform, CanListenSeesAListener) {
    RealStack s;
    // FreePort gives a port that was free when it was asked.
    const std::uint16_t port = static_cast<std::uint16_t>(test::FreePort());
    EXPECT_TRUE(s.os.CanListen("127.0.0.1", port));
    const std::string holder = s.Install("progs/holder");
    ASSERT_TRUE(s.Start(holder, {"listen", "0.0.0.0", std::to_string(port)}));
    bool busy = false;
    // Polls because the holder starts on its own and needs time to reach listen().
    for (int i = 0; i < 250 && !busy; ++i) {
        busy = !s.os.CanListen("127.0.0.1", port);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(busy);
    // Binding the wildcard on the same port also fails while the holder listens.
    EXPECT_FALSE(s.os.CanListen("0.0.0.0", port));
    EXPECT_FALSE(s.os.CanListen("not an address", static_cast<std::uint16_t>(test::FreePort())));
}

// A server on 127.0.0.1 that takes one client, reads what it sends (when `reads`), answers
// "got " and that, and closes.
class OneAnswerServer {
  public:
    // Binds port 0 so the kernel picks a free loopback port, which getsockname then reads back
    // into `port`. The thread's accept blocks until a client connects, and the destructor joins
    // it, so each server must be connected to once before it leaves scope.
    explicit OneAnswerServer(bool reads) {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof where;
        bind(listener_, reinterpret_cast<sockaddr*>(&where), sizeof where);
        listen(listener_, 1);
        getsockname(listener_, reinterpret_cast<sockaddr*>(&where), &size);
        port = ntohs(where.sin_port);
        thread_ = std::thread([this, reads] {
            int client = accept(listener_, nullptr, nullptr);
            char buffer[256];
            // When reading, a single read of at most 256 bytes is taken, so only what arrives
            // first is echoed back after "got ".
            const ssize_t got = reads ? read(client, buffer, sizeof buffer) : 0;
            // A read error gives -1; clamping it to zero makes the answer just "got ".
            const std::string answer = "got " + std::string(buffer, got > 0 ? got : 0);
            ssize_t written = write(client, answer.data(), answer.size());
            (void)written;
            close(client);
        });
    }
    // Joins first, so the listening socket stays open until the thread is done with it.
    ~OneAnswerServer() {
        thread_.join();
        close(listener_);
    }
    // Set in the constructor from getsockname; clients connect to it.
    std::uint16_t port = 0;

  private:
    int listener_;
    std::thread thread_;
};

// FirstAnswer sends its message, if any, and returns the first reply. With an empty message it
// sends nothing and waits for the server to speak.
TEST(PosixPlatform, FirstAnswerGivesWhatTheServerSaysFirst) {
    RealStack s;
    {
        OneAnswerServer server(true);
        EXPECT_EQ(s.os.FirstAnswer("127.0.0.1", server.port, "hello", 5000), "got hello");
    }
    {
        // A server that speaks first (MariaDB's greeting) is asked nothing.
        OneAnswerServer server(false);
        EXPECT_EQ(s.os.FirstAnswer("127.0.0.1", server.port, "", 5000), "got ");
    }
    // With no listener on the port, or an address that does not parse, the result is an empty
    // string.
    EXPECT_EQ(
        s.os.FirstAnswer("127.0.0.1", static_cast<std::uint16_t>(test::FreePort()), "x", 5000), "");
    EXPECT_EQ(s.os.FirstAnswer("not an address", 5432, "x", 5000), "");
}

TEST(PosixPlatform, AutorunFileAndShortcutTarget) {
    RealStack s;
    // Redirects the autostart folder under the root. The entry's file name is the two names joined
    // by a dash, as `file` shows.
    s.os.SetEnv("XDG_CONFIG_HOME", s.root.Path("config"));
    // Spaces, a percent sign and double quotes in the path make the entry's Exec quoting and
    // escaping round-trip through ShortcutTarget.
    const std::string program = s.root.Path("Web Panel/100% \"ready\"/Vantorel");
    EXPECT_FALSE(s.os.IsAutorun("Vantorel", "ABC"));
    ASSERT_TRUE(s.os.SetAutorun("Vantorel", "ABC", program, true));
    // A second "on" also succeeds, and so does a second "off" below: each call brings about a
    // state rather than toggling it.
    ASSERT_TRUE(s.os.SetAutorun("Vantorel", "ABC", program, true));
    EXPECT_TRUE(s.os.IsAutorun("Vantorel", "ABC"));
    EXPECT_FALSE(s.os.IsAutorun("Vantorel", "DEF"));
    const std::string file = s.root.Path("config/autostart/Vantorel-ABC.desktop");
    EXPECT_EQ(s.os.ShortcutTarget(file), program);
    EXPECT_TRUE(s.os.SetAutorun("Vantorel", "ABC", program, false));
    EXPECT_TRUE(s.os.SetAutorun("Vantorel", "ABC", program, false));
    EXPECT_FALSE(s.os.IsAutorun("Vantorel", "ABC"));

    struct Case {
        const char* content;
        std::string target;
    } cases[] = {
        {"[Desktop Entry]\nName=Shell\nExec=sh -c %f\n", "/usr/bin/sh"},
        {"[Other]\nExec=/bin/true\n[Desktop Entry]\nExec=\"/opt/My App/app\" %U\n",
         "/opt/My App/app"},
        {"[Desktop Entry]\nType=Link\nURL=https://example.org/\n", ""},
        {"not a desktop file", ""},
    };
    // Only the [Desktop Entry] section's Exec counts. A bare name is resolved through the path
    // (the expected value assumes sh lies in /usr/bin), a quoted path with spaces is kept whole,
    // and field codes are dropped. Link entries and non-entries give an empty string.
    for (const Case& c : cases) {
        EXPECT_EQ(s.os.ShortcutTarget(s.root.Write("progs/x.desktop", c.content)), c.target)
            << c.content;
    }
    EXPECT_EQ(s.os.ShortcutTarget(s.root.Path("progs/missing.desktop")), "");
}

TEST(PosixPlatform, AutorunOnOffOnLeavesForeignEntriesAlone) {
    RealStack s;
    s.os.SetEnv("XDG_CONFIG_HOME", s.root.Path("xdg"));
    const std::string program = s.root.Path("Vantorel");
    const std::string file = s.root.Path("xdg/autostart/Vantorel-ABC.desktop");
    // The entry file exists exactly when autorun is on, across on, off and on again.
    for (bool on : {true, false, true}) {
        ASSERT_TRUE(s.os.SetAutorun("Vantorel", "ABC", program, on)) << on;
        EXPECT_EQ(s.os.IsAutorun("Vantorel", "ABC"), on);
        EXPECT_EQ(fs::exists(file), on);
    }
    // No temporary file is left beside the entry.
    int files = 0;
    // After three writes only the entry itself remains in the folder.
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(s.root.Path("xdg/autostart")))
        ++files;
    EXPECT_EQ(files, 1);

    // An entry of the same name that someone else wrote is neither replaced nor removed.
    const std::string foreign = "[Desktop Entry]\nType=Application\nExec=/usr/bin/other\n";
    const std::string other = s.root.Write("xdg/autostart/Vantorel-DEF.desktop", foreign);
    EXPECT_FALSE(s.os.IsAutorun("Vantorel", "DEF"));
    EXPECT_FALSE(s.os.SetAutorun("Vantorel", "DEF", program, false));
    EXPECT_FALSE(s.os.SetAutorun("Vantorel", "DEF", program, true));
    EXPECT_EQ(s.root.Read("xdg/autostart/Vantorel-DEF.desktop"), foreign);
    EXPECT_TRUE(fs::exists(other));
}

// Traced against the expected args: %f, the unquoted %U and %d vanish, and %c becomes the Name "My
// Tool". %i becomes the two words "--icon" and "tool-icon", %k becomes the entry's own path,
// "100%%" gives "100%", and a quoted "%U" stays literal.
TEST(PosixPlatform, ShortcutLaunchExpandsFieldCodes) {
    RealStack s;
    const std::string tool = s.root.Write("opt/My Tool/tool", "#!/bin/sh\n");
    const std::string entry =
        s.root.Write("progs/Tools/tool.desktop",
                     "[Desktop Entry]\nType=Application\nName=My Tool\nIcon=tool-icon\n"
                     "Exec=\"" +
                         tool +
                         "\" %f --name=%c %i \"100%%\" \"%U\" --entry %k %U %d\n"
                         "Path=" +
                         s.root.Path("work") + "\n");
    auto launch = s.os.ShortcutLaunch(entry);
    ASSERT_TRUE(launch);
    EXPECT_EQ(launch->program, tool);
    EXPECT_EQ(launch->args, (std::vector<std::string>{"--name=My Tool", "--icon", "tool-icon",
                                                      "100%", "%U", "--entry", entry}));
    EXPECT_EQ(launch->workDir, s.root.Path("work"));
    EXPECT_EQ(s.os.ShortcutTarget(entry), tool);

    // Without a Path the shortcut's own folder is the working folder; a bare name is looked up.
    const std::string shell =
        s.root.Write("progs/sh.desktop", "[Desktop Entry]\nExec=sh -c true\n");
    // The bare "sh" is resolved as FindOnPath does, and with no Path the working folder is the one
    // holding the entry.
    launch = s.os.ShortcutLaunch(shell);
    ASSERT_TRUE(launch);
    EXPECT_EQ(launch->program, FindOnPath("sh").value_or(""));
    EXPECT_EQ(launch->args, (std::vector<std::string>{"-c", "true"}));
    EXPECT_EQ(launch->workDir, s.root.Path("progs"));

    // The link's argument string `-x "a b"` is split as a command line, so the quotes keep "a b"
    // as one word.
    const std::string link =
        s.root.Write("progs/tool.lnk", test::MakeShellLink(tool, true, "-x \"a b\"", ""));
    launch = s.os.ShortcutLaunch(link);
    ASSERT_TRUE(launch);
    EXPECT_EQ(launch->program, tool);
    EXPECT_EQ(launch->args, (std::vector<std::string>{"-x", "a b"}));
    EXPECT_EQ(s.os.ShortcutTarget(link), tool);

    // No launch comes from a Link-type entry, from an Exec with an unclosed quote, or from a
    // missing file.
    EXPECT_FALSE(s.os.ShortcutLaunch(
        s.root.Write("progs/site.desktop", "[Desktop Entry]\nType=Link\nURL=https://a.test/\n")));
    EXPECT_FALSE(s.os.ShortcutLaunch(
        s.root.Write("progs/broken.desktop", "[Desktop Entry]\nExec=\"/opt/unclosed\n")));
    EXPECT_FALSE(s.os.ShortcutLaunch(s.root.Path("progs/missing.lnk")));
}

// A desktop entry shows by its Name (the user's language's where it has one, as a desktop picks
// it) and its Icon; a Windows link says neither.
TEST(PosixPlatform, ShortcutAppearanceTakesNameAndIcon) {
    RealStack s;
    const std::string entry = s.root.Write(
        "progs/tool.desktop",
        "[Desktop Entry]\nName=Tool\nName[ru]=Инструмент\nName[pt]=Ferramenta\n"
        "Name[pt_BR]=Ferramenta do Brasil\nName[de]=\nIcon=/opt/tool/tool.svg\nExec=tool\n"
        "[Desktop Action New]\nName=New window\nIcon=other\n");
    // The cases trace the language matching. "pt_BR" matches exactly, while "pt_PT" falls back to
    // "pt". "de" has an empty localized Name and falls back to plain Name, as does "uk", which has
    // none. The Name and Icon in the later action section are ignored.
    const struct {
        const char* language;
        const char* name;
    } cases[] = {
        {"", "Tool"},
        {"ru", "Инструмент"},
        {"pt", "Ferramenta"},
        {"pt_PT", "Ferramenta"},
        {"pt_BR", "Ferramenta do Brasil"},
        {"de", "Tool"},
        {"uk", "Tool"},
    };
    for (const auto& c : cases) {
        const ShortcutLook look = ShortcutAppearance(entry, c.language);
        EXPECT_EQ(look.name, c.name) << c.language;
        EXPECT_EQ(look.icon, "/opt/tool/tool.svg") << c.language;
    }
    // A theme icon name is passed through as written, and an entry with no Name gives an empty
    // name.
    const std::string themed =
        s.root.Write("progs/themed.desktop", "[Desktop Entry]\nIcon=utilities-terminal\n");
    EXPECT_EQ(ShortcutAppearance(themed, "ru").name, "");
    EXPECT_EQ(ShortcutAppearance(themed, "ru").icon, "utilities-terminal");
    // For a Windows link both name and icon are empty.
    const std::string link = s.root.Write("progs/tool.lnk", test::MakeShellLink(entry, true));
    EXPECT_EQ(ShortcutAppearance(link, "").name, "");
    EXPECT_EQ(ShortcutAppearance(link, "").icon, "");
}

// What the FTP server checks its users' passwords against.
TEST(PosixPlatform, PasswordHashesAreSaltedSha512CryptThatVerify) {
    PosixPlatform os;
    // The cases cover a plain password, an empty one, and one with non-ASCII letters, a colon, a
    // semicolon and a quote.
    for (const std::string password : {"s3cret", "", "grüße ü:;\"x"}) {
        const std::string hash = os.HashPassword(password);
        // "$6$" marks SHA-512 crypt. crypt_r, given the hash as its setting, must reproduce the
        // hash exactly.
        ASSERT_EQ(hash.rfind("$6$", 0), 0u) << hash;
        // find("") would always match at 0, so for the empty password a newline is looked for
        // instead, which the hash must not hold.
        EXPECT_EQ(hash.find(password.empty() ? "\n" : password), std::string::npos);
        crypt_data data{};
        EXPECT_EQ(std::string(crypt_r(password.c_str(), hash.c_str(), &data)), hash);
        EXPECT_NE(os.HashPassword(password), hash);  // a fresh salt each time
    }
    // An empty name gives the current effective user, whose name looks up to the same uid; an
    // unknown name gives nothing.
    const std::optional<UserAccount> self = os.Account("");
    ASSERT_TRUE(self);
    EXPECT_EQ(self->uid, geteuid());
    EXPECT_EQ(os.Account(self->name)->uid, self->uid);
    EXPECT_FALSE(os.Account("no-such-user-here"));
}

TEST(PosixPlatform, SystemFacts) {
    PosixPlatform os;
    // value_or(0) makes a missing uptime fail the check, the same as a zero one.
    EXPECT_GT(os.UptimeSeconds().value_or(0), 0u);
    EXPECT_EQ(os.MachineId().find('\n'), std::string::npos);
    bool loopback = false;
    // The loopback address must be listed with a non-empty description.
    for (const InterfaceAddress& address : os.ListInterfaceAddresses()) {
        loopback = loopback || (address.address == "127.0.0.1" && !address.description.empty());
    }
    EXPECT_TRUE(loopback);
}

}  // namespace
}  // namespace vantorel
