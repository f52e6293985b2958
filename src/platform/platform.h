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

// A program to start: no shell is involved, so arguments reach it exactly as given.
struct LaunchOptions {
    std::string program;
    std::vector<std::string> args;
    std::string workDir;
    // Not empty: standard output and error are appended to this file.
    std::string logFile;
    // Not empty: run as this user (for servers that refuse to run as root).
    std::string runAsUser;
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

    // Runs a program and waits for it; its exit code, or -1 when it could not be started.
    virtual int RunAndWait(const LaunchOptions& launch) = 0;

    // Gives `to` the owner and group of `from` (a replaced system file keeps its owner).
    virtual bool CopyFileOwner(const std::string& from, const std::string& to) = 0;
    // Makes the system resolver forget cached names after the hosts file changed.
    virtual void FlushDnsCache() = 0;

    // Path under which the virtual drive with this letter makes the root folder visible.
    virtual std::string DriveLinkPath(const std::string& letter) const = 0;
};

}  // namespace vantorel
