/*
 * Readies a panel for the fake machine: the root folder, the English texts, the fake platform's
 * own pid, every listed driver set to none, FTP off, and a logs folder.
 */
#include "support/made_up_panel.h"

#include <filesystem>

#include "core/settings/language.h"

namespace vantorel::test {

void PrepareMadeUpPanel(Panel& panel, const TempRoot& root, const FakePlatform& os) {
    panel.RootDir = root.Dir();
    panel.LangName = "English";
    panel.OwnPid = os.ownPid;
    LoadLanguage(panel);
    for (const char* driver : {"memcachedriver", "mysql_driver", "dnsdriver", "pg_driver",
                               "mongo_driver", "redisdriver"}) {
        panel.Settings.SetVar(driver, "none");
    }
    panel.Settings.SetVar("ftp", "0");
    std::filesystem::create_directories(root.Path("userdata/logs"));
}

}  // namespace vantorel::test
