/*
 * Checks that the tray hint keeps its given text and adds a line naming the stack's state in the
 * loaded language. The state comes from the current look together with the previous one.
 */
#include "ui/shell/tray_hint.h"

#include <gtest/gtest.h>

#include "core/settings/language.h"
#include "core/settings/settings_load.h"
#include "support/test_root.h"

namespace vantorel::ui {
namespace {

TEST(TrayHintTest, NamesTheStackStateInTheLanguage) {
    test::PanelFixture f;
    LoadSettings(f.panel);
    LoadLanguage(f.panel);
    // Busy alone is ambiguous. Coming from Stopped it reads as starting, and coming from Running
    // it reads as stopping.
    const struct {
        StackLook look, before;
        const char* state;
    } cases[] = {
        {StackLook::Stopped, StackLook::Running, "The servers are stopped"},
        {StackLook::Busy, StackLook::Stopped, "The servers are starting, please wait"},
        {StackLook::Running, StackLook::Stopped, "The servers are running"},
        {StackLook::Busy, StackLook::Running, "The servers are stopping, please wait"},
    };
    for (const auto& c : cases) {
        // The base hint stays unchanged and the state follows it after a newline.
        EXPECT_EQ(TrayHintWithState(f.panel, "Vantorel\nProfile: Default", c.look, c.before),
                  std::string("Vantorel\nProfile: Default\n") + c.state);
    }
}

}  // namespace
}  // namespace vantorel::ui
