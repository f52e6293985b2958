#include "core/config/php_config.h"

#include <algorithm>

#include "base/file_io.h"
#include "core/config/config_text.h"
#include "core/settings/variables.h"

namespace vantorel {

void WritePhpConfig(Panel& panel) {
    const std::string& driver = panel.Settings.GetVar("phpdriver");
    const std::string source = panel.Path("userdata/config/" + driver + "_php.ini");
    if (!FileExists(source)) return;
    const std::string target = panel.Path("modules/php/" + driver + "/php.ini");
    DeleteFile(target);
    panel.Log("  " + SettingText(panel, "sv95") + " " + driver);
    GenerateFile(panel, source, target, BindAddress(panel), false);
}

}  // namespace vantorel
