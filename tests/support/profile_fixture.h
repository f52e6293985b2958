#pragma once

#include <string>
#include <vector>

#include "core/settings/profiles.h"
#include "support/test_root.h"

namespace vantorel::test {

// A front end that records what the core showed and answers every question with `answer`.
class ScriptedHost : public PanelHost {
  public:
    bool Ask(const std::string&, const std::string& text) override {
        asked.push_back(text);
        return answer;
    }
    void ShowError(const std::string&, const std::string& text) override { errors.push_back(text); }
    void RebuildMenu() override { ++menus; }
    void ShowWindows(const OpenWindows&) override { ++reloads; }

    bool answer = true;
    std::vector<std::string> asked, errors;
    int menus = 0, reloads = 0;
};

// The stack as the profile operations see it: it records each call and keeps PanelState as the
// real start and stop would.
class RecordingStack : public StackControl {
  public:
    explicit RecordingStack(Panel& panel) : panel_(panel) {}
    void Start() override {
        calls.push_back("start " + panel_.ProfileName);
        panel_.PanelState = 2;
    }
    void Stop() override {
        calls.push_back("stop " + panel_.ProfileName);
        panel_.PanelState = 0;
    }
    std::vector<std::string> calls;

  private:
    Panel& panel_;
};

// A panel on a copy of the shipped root folder, its settings and language loaded.
struct ProfileFixture {
    ProfileFixture();
    TempRoot root{true};
    PosixPlatform os;
    ScriptedHost host;
    FakeClock clock;
    Panel panel{os, host, clock};
    RecordingStack stack{panel};
};

}  // namespace vantorel::test
