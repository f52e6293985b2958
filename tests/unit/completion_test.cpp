#include "core/stack/completion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "core/settings/language.h"
#include "support/fake_platform.h"
#include "support/made_up_panel.h"
#include "support/test_root.h"

namespace vantorel {
namespace {

// A panel on the made-up machine whose profile uses Nginx alone (its PHP pool switched off by
// the HTTP driver "none" where a case wants no module at all).
struct FakeStack {
    FakeStack() {
        test::PrepareMadeUpPanel(panel, root, os);
        panel.Settings.SetVar("httpport", "8080");
        panel.Settings.SetVar("phpport", "9000");
    }
    long long Slept() const {
        long long total = 0;
        for (long long slice : clock.sleeps)
            total += slice;
        return total;
    }

    test::TempRoot root{true};
    test::FakePlatform os;
    test::CountingHost host;
    test::FakeClock clock;
    Panel panel{os, host, clock};
};

TEST(LaunchCheck, LooksAtOnceAndWaitsNoLongerThanItsLimit) {
    struct Case {
        const char* httpdriver;
        const char* start;
        bool portHeldByAnother;
        long long slept;  // ms the check may sleep in all
    } cases[] = {
        {"none", "20", false, 0},         // nothing to wait for: done at once
        {"Nginx-1.22", "0", true, 500},   // `start` 0 still looks for one half second
        {"Nginx-1.22", "3", true, 3500},  // 2 x 3 + 1 half seconds, then it gives up
    };
    for (const Case& c : cases) {
        FakeStack s;
        s.panel.Settings.SetVar("httpdriver", c.httpdriver);
        s.panel.Settings.SetVar("start", c.start);
        if (c.portHeldByAnother) {
            s.os.AddProcess(700, 1, "other", "/usr/bin/other");
            s.os.Listen(700, "0.0.0.0", 8080);
        }
        std::vector<Module> failed = LaunchCheck(s.panel);
        EXPECT_EQ(failed.empty(), !c.portHeldByAnother) << c.httpdriver << " " << c.start;
        EXPECT_EQ(s.Slept(), c.slept) << c.httpdriver << " " << c.start;
        EXPECT_TRUE(std::all_of(s.clock.sleeps.begin(), s.clock.sleeps.end(),
                                [](long long slice) { return slice == Panel::kLookInterval; }));
    }
}

}  // namespace
}  // namespace vantorel
