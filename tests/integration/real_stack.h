#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "core/settings/panel.h"
#include "platform/posix/posix_platform.h"
#include "support/test_root.h"

namespace vantorel::test {

// The real platform with its drive folder inside the test's own temporary folder, so tests never
// meet another run's drive letters.
class IsolatedPlatform : public PosixPlatform {
  public:
    std::string TempDir() const override { return tempDir; }
    std::string tempDir;
};

// Sleeps for real (ended processes need a moment to go), but a tenth of what is asked.
class ShortClock : public Clock {
  public:
    void Sleep(std::chrono::milliseconds duration) override { Clock::Sleep(duration / 10); }
};

// A panel on a temporary copy of the shipped root folder, with the English texts and the real
// platform. Programs it starts are copies of the test program under the root folder; whatever
// still runs from there is ended when the test ends.
struct RealStack {
    RealStack();
    ~RealStack();

    // Copies the test program to `relative` under the root folder and returns its full path.
    std::string Install(const std::string& relative) const;
    std::optional<std::uint32_t> Start(const std::string& program,
                                       const std::vector<std::string>& args);
    // Processes running the program at `path` now.
    int Count(const std::string& path) const;
    // Waits up to ten seconds until exactly `count` processes run the program.
    bool WaitForCount(const std::string& path, int count) const;

    TempRoot root{true};
    IsolatedPlatform os;
    CountingHost host;
    ShortClock clock;
    Panel panel{os, host, clock};
};

// Runs `vantorelctl --root ROOT COMMAND` and returns what it printed (standard error included).
std::string RunCtl(const std::string& root, const std::string& command);

}  // namespace vantorel::test
