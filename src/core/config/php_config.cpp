/*
 * Writes each PHP build's php.ini: first the profile's `phpdriver` build from its own template,
 * then every build that SitePhpBuilds lists, from that build's template or else the `phpdriver`
 * one. WriteBuildIni switches the `phpdriver` setting to the build while GenerateFile runs, so
 * `%phpdriver%` expands to that build's name. It puts the previous value back afterwards,
 * including when generation throws.
 */
#include "core/config/php_config.h"

#include <algorithm>

#include "base/file_io.h"
#include "core/config/config_text.h"
#include "core/settings/variables.h"
#include "core/sites/site_php.h"

namespace vantorel {

namespace {

// The build's php.ini from `source`, with `%phpdriver%` standing for the build, so its extension
// folder and error log are its own.
void WriteBuildIni(Panel& panel, const std::string& build, const std::string& source) {
    const std::string target = panel.Path("modules/php/" + build + "/php.ini");
    // The old php.ini is deleted before generating, so a failed generation leaves that build
    // without a php.ini rather than a stale one.
    DeleteFile(target);
    panel.Log("  " + SettingText(panel, "sv95") + " " + build);
    const std::string standard = panel.Settings.GetVar("phpdriver");
    panel.Settings.SetVar("phpdriver", build);
    try {
        GenerateFile(panel, source, target, BindAddress(panel), false);
    } catch (...) {
        panel.Settings.SetVar("phpdriver", standard);
        throw;
    }
    panel.Settings.SetVar("phpdriver", standard);
}

}  // namespace

void WritePhpConfig(Panel& panel) {
    const std::string driver = panel.Settings.GetVar("phpdriver");
    const std::string standard = panel.Path("userdata/config/" + driver + "_php.ini");
    if (FileExists(standard)) WriteBuildIni(panel, driver, standard);
    for (const std::string& build : SitePhpBuilds(panel)) {
        const std::string own = panel.Path("userdata/config/" + build + "_php.ini");
        if (FileExists(own)) {
            WriteBuildIni(panel, build, own);
        } else if (FileExists(standard)) {
            WriteBuildIni(panel, build, standard);
        }
    }
}

}  // namespace vantorel
