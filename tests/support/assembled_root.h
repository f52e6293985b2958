#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/test_root.h"

namespace vantorel::test {

// A platform whose virtual drive links live inside the test's own folder, so parallel tests
// never share a drive letter.
class PrivateDrivePlatform : public PosixPlatform {
  public:
    std::string DriveLinkPath(const std::string& letter) const override {
        return driveFolder + "/" + letter;
    }
    std::string driveFolder;
};

// The outcome of a program run for a test: its exit code and what it printed (both streams).
struct ProgramRun {
    int code = -1;
    std::string output;
};

// The real server builds, assembled once by scripts/assemble-modules.sh into a cache under the
// build folder (later runs only check what changed). Returns the build folder's full path, or
// nullopt with `why` set when the kind cannot be assembled (its package is missing).
std::optional<std::string> AssembledBuild(const std::string& kind, std::string* why);

// A copy of dist/root in a folder whose path holds a blank ("…/web panel"), seen by the modules
// through the virtual drive (crdisk 1), with the Default profile and the English texts loaded.
// The whole tree is traversable by other users (PostgreSQL runs as `postgres`).
class AssembledRoot {
  public:
    AssembledRoot();
    AssembledRoot(const AssembledRoot&) = delete;
    AssembledRoot& operator=(const AssembledRoot&) = delete;

    // Links an assembled build under the driver name a profile uses (`modules/<kindFolder>/<name>`)
    // and sets the driver key. Returns false with `why` when the build is not available.
    bool UseBuild(const std::string& kind, const std::string& kindFolder, const std::string& name,
                  const std::string& driverKey, std::string* why);

    // Runs a program and waits for it, as `user` when given and the tests run as root.
    ProgramRun Run(const std::string& program, const std::vector<std::string>& args,
                   const std::string& user = "");

    const std::string& RootDir() const { return rootDir_; }
    std::string Path(const std::string& relative) const { return rootDir_ + "/" + relative; }
    // The same file as the modules see it: through the virtual drive.
    std::string ProgPath(const std::string& relative) const;
    std::string Read(const std::string& relative) const;

    TempRoot tmp;
    PrivateDrivePlatform os;
    CountingHost host;
    FakeClock clock;
    Panel panel;

  private:
    std::string rootDir_;
    int runs_ = 0;
};

// Waits up to `seconds` for a condition, polling every 50 ms.
bool WaitFor(double seconds, const std::function<bool()>& condition);

}  // namespace vantorel::test
