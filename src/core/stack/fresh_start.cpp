/*
 * Restarts the stack on the profile as it is now on disk: a stop first, then the settings are read
 * again, then a start.
 */
#include "core/stack/fresh_start.h"

#include "core/settings/errors.h"
#include "core/settings/settings_load.h"
#include "core/stack/start.h"
#include "core/stack/stop.h"

namespace vantorel {

void StartFromProfile(Panel& panel) {
    // Panel state 1 returns at once.
    if (panel.PanelState == 1) return;
    MStop(panel);
    try {
        ChangeLang(panel);
    } catch (const SettingsError& error) {
        panel.Log("  " + std::string(error.what()));
        panel.Host.SetTrayImage(panel.PanelState);
        return;
    }
    MStart(panel);
}

}  // namespace vantorel
