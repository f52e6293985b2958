/*
 * Generates the PHP build's php.ini from its template under userdata/config, and describes the
 * FastCGI pool to start for the Nginx layout, with paths under `progdir` for launching.
 */
#include "core/modules/php_config.h"

#include <algorithm>

#include "core/modules/config_text.h"
#include "core/settings/file_io.h"
#include "core/settings/variables.h"

namespace vantorel {

void WritePhpConfig(Panel& panel) {
    const std::string& driver = panel.Settings.GetVar("phpdriver");
    const std::string source = panel.Path("userdata/config/" + driver + "_php.ini");
    if (!FileExists(source)) return;
    const std::string target = panel.Path("modules/php/" + driver + "/php.ini");
    // The old php.ini is removed before generation, so if GenerateFile throws, no earlier copy
    // remains.
    DeleteFile(target);
    panel.Log("  " + SettingText(panel, "sv95") + " " + driver);
    GenerateFile(panel, source, target, BindAddress(panel), false);
}

std::vector<PhpPoolProcess> PhpPool(const Panel& panel) {
    const std::string build = "modules/php/" + panel.Settings.GetVar("phpdriver");
    const std::string program =
        ProgPath(panel, build + "/php-cgi") + panel.Os.Constants().exeSuffix;
    const std::string ini = ProgPath(panel, build + "/php.ini");
    const std::string address = ConnectAddress(panel);
    const long long first = IntSetting(panel, "phpport");
    // A `cgiprocess` of 0 or below still gives one process on `phpport`.
    const long long count = std::max(1LL, IntSetting(panel, "cgiprocess"));
    std::vector<PhpPoolProcess> pool;
    for (long long i = 0; i < count; ++i) {
        PhpPoolProcess process;
        process.port = static_cast<int>(first + i);
        process.launch.program = program;
        process.launch.args = {"-b", address + ":" + std::to_string(process.port), "-c", ini};
        process.launch.workDir = ProgPath(panel, build);
        pool.push_back(std::move(process));
    }
    return pool;
}

}  // namespace vantorel
