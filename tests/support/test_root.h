#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/settings/panel.h"
#include "platform/native_platform.h"
#include "support/test_os.h"

namespace vantorel::test {

// A whole file as bytes; empty when it cannot be read.
std::string ReadFile(const std::string& path);

// A path with '/' between its parts, as the expectations spell them, also where the core joined
// them with std::filesystem (whose separator is '\\' on Windows).
std::string Slashed(const std::string& path);

// A port on 127.0.0.1 that nothing listens on right now (0 when none could be had).
int FreePort();

// A temporary root folder, removed with everything in it when the test ends.
class TempRoot {
  public:
    // With `fromDist` the shipped root folder (dist/root) is copied in first.
    explicit TempRoot(bool fromDist = false);
    ~TempRoot();
    TempRoot(const TempRoot&) = delete;
    TempRoot& operator=(const TempRoot&) = delete;

    const std::string& Dir() const { return dir_; }
    std::string Path(const std::string& relative) const { return dir_ + "/" + relative; }
    // Writes a file (creating its folders) and returns its full path.
    std::string Write(const std::string& relative, const std::string& content) const;
    std::string Read(const std::string& relative) const;

  private:
    std::string dir_;
};

// The remote page switched on in the root's init.ini, where the settings dialog keeps it (so a
// reload, a profile switch, keeps it too): on a free port of 127.0.0.1, with this password.
void RemotePageOn(const TempRoot& root, const std::string& password);

// A clock that never sleeps: it records each requested slice and advances a fixed time.
class FakeClock : public Clock {
  public:
    std::chrono::system_clock::time_point Now() const override { return now; }
    void Sleep(std::chrono::milliseconds duration) override { sleeps.push_back(duration.count()); }

    std::chrono::system_clock::time_point now{};
    std::vector<long long> sleeps;
};

class CountingHost : public PanelHost {
  public:
    void Pump() override { ++pumps; }
    void SetTrayHint(const std::string& text) override { hint = text; }
    int pumps = 0;
    std::string hint;
};

// A start points TMP and TEMP into its root folder; the test's own temporary folders must not
// follow them into a folder that is deleted with the root. Restores both when it goes.
class KeepTempVariables {
  public:
    KeepTempVariables();
    ~KeepTempVariables();

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A panel on a temporary root folder with a fake clock and the real platform.
// The real platform, but with a fixed account for the panel's own user and marked rather than
// salted password hashes ("hash(<password>)"), so files written from them are the same on every
// machine and run.
class FixedAccountPlatform : public NativePlatform {
  public:
    const PlatformConstants& Constants() const override { return FixtureConstants(); }
    std::optional<UserAccount> Account(const std::string& user) const override {
        if (user.empty()) return UserAccount{"developer", "developer", 1000, 1000};
        return NativePlatform::Account(user);
    }
    std::string HashPassword(const std::string& password) const override {
        return "hash(" + password + ")";
    }
};

struct PanelFixture {
    explicit PanelFixture(bool fromDist = true);
    TempRoot root;
    FixedAccountPlatform os;
    CountingHost host;
    FakeClock clock;
    Panel panel;
};

}  // namespace vantorel::test
