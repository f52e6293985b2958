#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantorel {

// Facts of the operating system that the core needs as values rather than calls: they decide
// how paths, PATH lists and generated files are spelled.
struct PlatformConstants {
    std::string exeSuffix;       // appended to every module program name
    char pathSeparator;          // between folders of a path
    char pathListSeparator;      // between entries of PATH
    std::string lineEnd;         // of generated files and the main log
    bool caseSensitivePaths;     // paths keep their case in keys and comparisons
    std::string hostsFile;       // the system's hosts file
    std::string systemPathPart;  // the system's own part of the PATH given to modules
};

// What opening a web address left to watch. A browser that cannot show it fails at once on
// Windows (`failed`); on Linux the opener is a process that ends with a failure status, and
// `handle` (-1: none to watch) becomes ready when it has ended.
struct AddressOpening {
    bool failed = false;
    std::intptr_t handle = -1;
};

// A program to start: no shell is involved, so arguments reach it exactly as given.
struct LaunchOptions {
    std::string program;
    std::vector<std::string> args;
    std::string workDir;
    // Not empty: standard output and error are appended to this file.
    std::string logFile;
    // Not empty: run as this user (for servers that refuse to run as root).
    std::string runAsUser;
    // The program's attempts to make itself undumpable are ignored. An undumpable process's
    // /proc entries (its executable, its sockets) belong to root: a panel that is not root could
    // neither see that the server holds its port nor find it by path to end it.
    bool keepDumpable = false;
    // A copy of the panel itself (the headless panel that attends the stack): it keeps what a
    // panel started as root kept when it left root (see leave_root.h), which no other program
    // gets.
    bool panelCopy = false;
    // A server that may be given a port below 1024 gets the right to bind one where the panel
    // holds it to pass on (a panel started as root); nothing changes elsewhere.
    bool bindLowPorts = false;
};

// What the privileged helper answered: `status` 0 when it did what it was asked, 1 when that
// failed, 2 when it refused the words it was given; -1 when it could not be reached (not
// installed, or not allowed without a password and no way to ask for one). `message` says why in
// one line.
struct HelperAnswer {
    int status = -1;
    std::string message;
};

// How much of a folder a hand-over to a user takes along.
enum class HandOverDepth { Self, Files, Tree };

// A user of the system, as the files it owns show it.
struct UserAccount {
    std::string name;
    std::string group;  // the name of the user's primary group ("" when it has none)
    std::uint32_t uid = 0;
    std::uint32_t gid = 0;
};

// One running process as a snapshot sees it.
struct ProcessInfo {
    std::uint32_t pid = 0;
    std::uint32_t parentPid = 0;
    // File name of the executable; the system's short name when the path cannot be read.
    std::string exeName;
    // Full path of the executable; empty when it cannot be read (another user's process, a
    // kernel thread), so such a process never matches a full path.
    std::string exePath;
    // Part of the operating system itself, never to be ended whatever owns what (Windows: ids 0-4
    // and the system's service hosts; Linux: pid 1 and kernel threads).
    bool systemProcess = false;
};

// TCP connection states in the numbering the core compares against.
enum TcpState : int {
    kTcpClosed = 1,
    kTcpListen = 2,
    kTcpSynSent = 3,
    kTcpSynReceived = 4,
    kTcpEstablished = 5,
    kTcpFinWait1 = 6,
    kTcpFinWait2 = 7,
    kTcpCloseWait = 8,
    kTcpClosing = 9,
    kTcpLastAck = 10,
    kTcpTimeWait = 11,
};

// One row of the system's IPv4 TCP table (IPv6 rows that stand for IPv4 addresses included).
struct TcpRow {
    int state = 0;
    std::string localAddress;  // dotted IPv4
    std::uint16_t localPort = 0;
    std::string remoteAddress;     // dotted IPv4
    std::uint16_t remotePort = 0;  // 0 when the remote address is 0.0.0.0
    std::uint32_t ownerPid = 0;    // 0 when the owner cannot be found
};

// An IPv4 address of a network interface, with the interface's description.
struct InterfaceAddress {
    std::string address;
    std::string description;
};

// Every operating-system service the core uses. The core never includes an OS header: it takes
// this interface by reference, so tests can hand it a fake where the real situation cannot be
// made on a test machine.
class Platform {
  public:
    virtual ~Platform() = default;

    virtual const PlatformConstants& Constants() const = 0;

    // Full path of the running panel's executable.
    virtual std::string ExecutablePath() const = 0;
    // The user's temporary folder, without a trailing separator.
    virtual std::string TempDir() const = 0;
    virtual std::uint32_t OwnPid() const = 0;
    // Milliseconds since an arbitrary start; only differences and fresh values matter.
    virtual std::uint64_t TickCount() const = 0;
    virtual bool IsAdmin() const = 0;
    virtual bool Is64Bit() const = 0;
    // True when the folder lies on a read-only file system (the CD-ROM case of the panel).
    virtual bool IsReadOnlyFileSystem(const std::string& folder) const = 0;

    // The panel process's own environment; launched modules inherit it.
    virtual std::optional<std::string> GetEnv(const std::string& name) const = 0;
    virtual bool SetEnv(const std::string& name, const std::string& value) = 0;

    // Runs a program and waits for it; its exit code, or -1 when it could not be started. It runs
    // in a session of its own, so a Ctrl+C in the panel's terminal does not cut it half-way (a
    // database installer above all): the panel decides what happens after it.
    virtual int RunAndWait(const LaunchOptions& launch) = 0;

    // Gives `to` the owner and group of `from` (a replaced system file keeps its owner).
    virtual bool CopyFileOwner(const std::string& from, const std::string& to) = 0;
    // The user name owning a file ("" when unknown).
    virtual std::string FileOwner(const std::string& path) const = 0;
    // Hands `relative` (a path below the folder `base`, which the user cannot change) to a user:
    // servers that run as another user than the panel get their data and log files this way.
    // Each step below `base` is taken without following a link, so a link, or anything but a
    // folder or a file, on the way refuses the hand-over; a file with more than one name is
    // refused too (the other name may be anybody's). With HandOverDepth::Files a folder's own
    // files go along, with Tree everything below it; links in there are left alone.
    virtual bool HandOver(const std::string& base, const std::string& relative,
                          const std::string& user, HandOverDepth depth) = 0;
    // Lets the primary group of a user read a private file the panel wrote for a program that
    // runs as that user (mode 0640); a link is not followed.
    virtual bool ShareWithGroup(const std::string& path, const std::string& user) = 0;
    // The name of a user's primary group ("" when the user is unknown).
    virtual std::string UserGroup(const std::string& user) const = 0;
    // A user's account, the panel's own for an empty name; nullopt when the system has no such
    // user.
    virtual std::optional<UserAccount> Account(const std::string& user) const = 0;
    // A salted one-way hash of the password in the crypt(3) form that servers check (SHA-512,
    // "$6$..."); empty when the system cannot make one.
    virtual std::string HashPassword(const std::string& password) const = 0;
    // Runs the privileged helper, the one program that does as root what the panel may not (the
    // system's hosts file, its certificate store), with `words` as its arguments and `input` on
    // its standard input. With no words it only says whether the helper can be reached (status
    // 0 or -1). nullopt on a system whose panel does such things itself.
    virtual std::optional<HelperAnswer> RunHelper(const std::vector<std::string>& words,
                                                  const std::string& input) = 0;
    // Makes the system resolver forget cached names after the hosts file changed.
    virtual void FlushDnsCache() = 0;

    // Path under which the virtual drive with this letter makes the root folder visible.
    virtual std::string DriveLinkPath(const std::string& letter) const = 0;
    // What the drive letter stands for; nullopt when the letter is free. A letter taken by
    // something that is not a mapping of ours gives an empty text.
    virtual std::optional<std::string> DriveTarget(const std::string& letter) const = 0;
    // Maps the letter to the folder; false when the system refuses (also for a letter in use).
    virtual bool DefineDrive(const std::string& letter, const std::string& target) = 0;
    // Removes the mapping only when it stands for exactly this folder, so a letter mapped by
    // someone else is left alone.
    virtual bool RemoveDrive(const std::string& letter, const std::string& target) = 0;

    // The first folder of `path` (from the top down to `path` itself) that `user` may not enter;
    // empty when the user can reach it, and for a user the system does not know.
    virtual std::string FolderClosedTo(const std::string& user, const std::string& path) const = 0;
    // Where the panel, as an administrator, shows `folder` to the users its servers run as when
    // a folder above it is closed to them (a root folder in a private home folder): a path of its
    // own that anyone may reach, through which that user sees exactly `folder`.
    virtual std::string AccessPath(const std::string& folder) const = 0;
    // Makes `folder` visible at its access path to `users` (and the administrator) only; true
    // when it is, also when it already was.
    virtual bool MountAccessPath(const std::string& folder,
                                 const std::vector<std::string>& users) = 0;
    // Removes the access path when it shows exactly `folder`.
    virtual bool UnmountAccessPath(const std::string& folder) = 0;

    // All processes of the machine; processes that have ended (zombies too) are not listed.
    virtual std::vector<ProcessInfo> ListProcesses() const = 0;
    // True while the process id is taken, an ended process that its parent has not collected yet
    // (a zombie) included: a server that checks its pid file for a live owner sees it so.
    virtual bool ProcessExists(std::uint32_t pid) const = 0;
    // Ends the process at once; false when it is gone or may not be ended.
    virtual bool Terminate(std::uint32_t pid) = 0;
    // Asks a server to shut down cleanly (it flushes its data first).
    virtual bool StopGracefully(std::uint32_t pid) = 0;
    // Starts a program hidden in its working folder, detached so it outlives the panel, with no
    // input; its output goes to `logFile` (appended) or nowhere. The pid, or nullopt when it
    // could not be started.
    virtual std::optional<std::uint32_t> Launch(const LaunchOptions& launch) = 0;
    // Opens a URL, document or folder with the desktop's handler, or with `program` when given.
    virtual bool OpenDocument(const std::string& target, const std::string& program) = 0;
    // Opens a web address in `browser`, or with the desktop's handler when empty, without
    // waiting for the browser.
    virtual AddressOpening OpenAddress(const std::string& url, const std::string& browser) = 0;
    // Once an opening's handle is ready: whether the opener failed (a status other than 0, or a
    // crash). Lets go of the handle.
    virtual bool OpeningFailed(std::intptr_t handle) = 0;
    // Runs a shell script in a visible terminal window (debug mode); false when there is no
    // display or no terminal program, and the caller then starts the module hidden.
    virtual bool OpenConsole(const std::string& script, const std::string& workDir) = 0;
    // Runs a shell script in a visible terminal window and waits until the window has closed
    // (the user's hooks in debug mode): the terminal program's exit code, or nullopt when no
    // window can be shown, and the caller runs the script hidden. A system without terminal
    // windows keeps this default.
    virtual std::optional<int> RunInConsole(const std::string& /*script*/,
                                            const std::string& /*workDir*/) {
        return std::nullopt;
    }

    // The TCP table with the owner of every row the system can tell.
    virtual std::vector<TcpRow> ReadTcpTable() const = 0;
    virtual std::vector<InterfaceAddress> ListInterfaceAddresses() const = 0;
    // True when a TCP socket can be bound to the address and port and listen there.
    virtual bool CanListen(const std::string& address, std::uint16_t port) = 0;
    // Connects to a TCP server, sends `request` and returns the first bytes it answers (at most
    // 4 KiB), waiting at most `timeoutMs` for the connection and again for the answer. Empty when
    // no connection could be made or nothing came.
    virtual std::string FirstAnswer(const std::string& address, std::uint16_t port,
                                    const std::string& request, int timeoutMs) = 0;

    // Starting the panel at the user's log-on. `title` and `exeHash` name the entry, so copies of
    // the panel in different folders have entries of their own; `program` is what is started.
    // An entry of that name that the panel did not write is neither replaced nor removed (false).
    virtual bool SetAutorun(const std::string& title, const std::string& exeHash,
                            const std::string& program, bool on) = 0;
    virtual bool IsAutorun(const std::string& title, const std::string& exeHash) const = 0;
    // The program a desktop shortcut starts; empty when the shortcut cannot be read.
    virtual std::string ShortcutTarget(const std::string& shortcutPath) const = 0;
    // How to start what the shortcut starts: its program, arguments and working folder (the
    // shortcut's own folder unless it names one); nullopt when it cannot be read.
    virtual std::optional<LaunchOptions> ShortcutLaunch(const std::string& shortcutPath) const = 0;

    // Seconds since the machine started; nullopt when unknown.
    virtual std::optional<std::uint64_t> UptimeSeconds() const = 0;
    // A stable identifier of this machine's installation; empty when there is none.
    virtual std::string MachineId() const = 0;
};

}  // namespace vantorel
