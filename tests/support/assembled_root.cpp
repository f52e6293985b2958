/*
 * Prepares real server builds and a working root folder for integration tests. AssembledBuild runs
 * scripts/assemble-modules.sh under a file lock into a shared cache chosen by TestModulesFolder,
 * then reads the "KIND FOLDER" line it prints. The outcome is remembered per kind for the rest of
 * the process. AssembledRoot copies dist/root into a path with a blank, links it as drive w inside
 * the test's own drive folder, and loads the settings and English texts. UseBuild then symlinks a
 * cached build into that root and sets the driver key. Run goes through RunCapturing, which
 * returns the exit code together with the output read back from a capture file.
 */
#include "support/assembled_root.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include "core/modules/module_table.h"
#include "core/settings/language.h"
#include "core/settings/settings_load.h"

namespace fs = std::filesystem;

namespace vantorel::test {

namespace {

// Runs a command for the test support itself, output captured in a file beside it.
ProgramRun RunCapturing(PosixPlatform& os, LaunchOptions launch, const std::string& outputFile) {
    // A leftover capture file is removed first, so a run that prints nothing cannot return an
    // earlier run's output. The error is ignored when no such file exists.
    std::error_code ignored;
    fs::remove(outputFile, ignored);
    launch.logFile = outputFile;
    ProgramRun run;
    run.code = os.RunAndWait(launch);
    run.output = ReadFile(outputFile);
    return run;
}

// The cache lies in the build folder, unless the users the tests run servers as cannot reach
// that (a clone in /root, in a private home folder): then in the temporary folder, named after
// the build folder so trees do not share it, and refused when someone else made that name.
std::string TestModulesFolder() {
    const std::string inBuild = std::string(VANTOREL_BINARY_DIR) + "/test-modules";
    PosixPlatform os;
    // An empty answer from FolderClosedTo for user nobody is taken to mean the build folder is
    // reachable.
    if (os.FolderClosedTo("nobody", VANTOREL_BINARY_DIR).empty()) return inBuild;
    // For effective uid 1000 this gives "<temp>/vantorel-test-modules-1000-<hash of the build
    // path>".
    const std::string folder = os.TempDir() + "/vantorel-test-modules-" +
                               std::to_string(geteuid()) + "-" +
                               std::to_string(std::hash<std::string>{}(VANTOREL_BINARY_DIR));
    struct stat info {};
    // If mkdir fails, the existing name is accepted only as a real directory owned by this uid.
    // lstat keeps a symlink from passing. Anything else falls back to the build folder.
    if (mkdir(folder.c_str(), 0755) != 0 &&
        (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid())) {
        return inBuild;
    }
    return folder;
}

}  // namespace

std::optional<std::string> AssembledBuild(const std::string& kind, std::string* why) {
    // Failures are cached too, so a missing package is tried once per process. Each entry holds
    // the folder, or nullopt, and the script's output.
    static std::map<std::string, std::pair<std::optional<std::string>, std::string>> cache;
    auto known = cache.find(kind);
    if (known == cache.end()) {
        const std::string modules = TestModulesFolder();
        fs::create_directories(modules);
        // Mode 0755 on the cache, so the users the servers run as can reach the builds.
        fs::permissions(modules, fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
        PosixPlatform os;
        // Test programs run side by side: one assembly at a time.
        LaunchOptions launch;
        // flock holds modules/.lock for the whole script, so parallel test programs assemble one
        // at a time.
        launch.program = "/usr/bin/flock";
        launch.args = {modules + "/.lock",
                       "bash",
                       std::string(VANTOREL_SOURCE_DIR) + "/scripts/assemble-modules.sh",
                       "--only",
                       kind,
                       modules};
        launch.workDir = modules;
        // The capture file is named after the kind and the pid, so concurrent processes do not
        // overwrite each other's output.
        ProgramRun run =
            RunCapturing(os, launch, modules + "/.output-" + kind + "-" + std::to_string(getpid()));
        // The script prints "KIND FOLDER"; the folder lies under its kind's folder.
        static const std::map<std::string, std::string> kindFolders = {
            {"http", "http"},        {"php", "php"},
            {"mariadb", "database"}, {"postgresql", "database"},
            {"redis", "redis"},      {"memcached", "memcached"},
            {"bind", "dns"}};
        std::optional<std::string> folder;
        std::istringstream lines(run.output);
        // Only a zero exit code counts, and the last matching line wins. For example, "mariadb X"
        // gives <modules>/modules/database/X. A kind missing from kindFolders throws
        // std::out_of_range once a line for it matches.
        for (std::string line; std::getline(lines, line);) {
            if (run.code == 0 && line.rfind(kind + " ", 0) == 0) {
                folder = modules + "/modules/" + kindFolders.at(kind) + "/" +
                         line.substr(kind.size() + 1);
            }
        }
        const std::string message = run.output;
        known = cache.emplace(kind, std::make_pair(folder, message)).first;
    }
    // why is filled on every call for a failed kind, cached or not.
    if (!known->second.first && why) {
        *why = "the " + kind + " build could not be assembled (its server package is missing?): " +
               known->second.second;
    }
    return known->second.first;
}

// tmp, os, host and clock are declared before panel, so they already exist when panel is built
// from them.
AssembledRoot::AssembledRoot() : panel(os, host, clock) {
    // Other users (postgres) must reach the root folder through the temporary folder.
    fs::permissions(tmp.Dir(), fs::perms::owner_all | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read |
                                   fs::perms::others_exec);
    // The blank in "web panel" is why the virtual drive is marked as needed below.
    rootDir_ = tmp.Path("web panel");
    fs::copy(std::string(VANTOREL_SOURCE_DIR) + "/dist/root", rootDir_,
             fs::copy_options::recursive);
    for (const char* folder : {"userdata/temp", "userdata/logs", "domains"}) {
        fs::create_directories(Path(folder));
    }
    os.driveFolder = tmp.Path("drives");
    fs::create_directories(os.driveFolder);
    // PrivateDrivePlatform puts the link at <temp>/drives/w, so parallel tests never share drive
    // w.
    fs::create_directory_symlink(rootDir_, os.DriveLinkPath("w"));

    panel.RootDir = rootDir_;
    panel.LangName = "English";
    panel.VirtualDiskNeeded = true;  // the blank in the path
    // Settings and texts load only after RootDir and LangName are set.
    LoadSettings(panel);
    LoadLanguage(panel);
}

bool AssembledRoot::UseBuild(const std::string& kind, const std::string& kindFolder,
                             const std::string& name, const std::string& driverKey,
                             std::string* why) {
    // If the build is unavailable, the root is left untouched. create_directory_symlink throws if
    // the same name is linked twice.
    std::optional<std::string> build = AssembledBuild(kind, why);
    if (!build) return false;
    fs::create_directories(Path("modules/" + kindFolder));
    fs::create_directory_symlink(*build, Path("modules/" + kindFolder + "/" + name));
    panel.Settings.SetVar(driverKey, name);
    return true;
}

ProgramRun AssembledRoot::Run(const std::string& program, const std::vector<std::string>& args,
                              const std::string& user) {
    LaunchOptions launch;
    launch.program = program;
    launch.args = args;
    launch.workDir = "/";
    // As a non-root user, the program runs as the current user whatever user says.
    if (os.IsAdmin()) launch.runAsUser = user;
    // Captures are numbered run-1.out, run-2.out and so on, so each run's output stays on disk.
    return RunCapturing(os, launch, tmp.Path("run-" + std::to_string(++runs_) + ".out"));
}

std::string AssembledRoot::ProgPath(const std::string& relative) const {
    // progdir is the settings value that carries the drive-side path.
    return panel.Settings.GetVar("progdir") + "/" + relative;
}

std::string AssembledRoot::Read(const std::string& relative) const {
    return ReadFile(Path(relative));
}

// The condition is checked once more after the deadline, so a change during the last 50 ms sleep
// still counts. With 0 seconds it is checked exactly once.
bool WaitFor(double seconds, const std::function<bool()>& condition) {
    auto end = std::chrono::steady_clock::now() +
               std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return condition();
}

}  // namespace vantorel::test
