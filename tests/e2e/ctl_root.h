// A root folder of the real server builds, driven through its own vantorelctl as a user would.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "core/settings/ini_file.h"
#include "support/run_command.h"
#include "support/test_root.h"

namespace vantorel::test {

inline void SetProfileValue(const TempRoot& root, const std::string& section,
                            const std::string& key, const std::string& value) {
    ASSERT_TRUE(WriteIniString(root.Path("userdata/profiles/Default.ini"), section, key, value));
}

// Assembles the modules into the root folder and puts vantorelctl beside them. Only the web
// server and PHP stay on: every test switches on the other modules it needs.
inline void AssembleCtlRoot(const TempRoot& root) {
    // Servers run as unprivileged users that must be able to walk into the root folder.
    chmod(root.Dir().c_str(), 0755);
    const CommandResult assembled = RunCommand("bash " + std::string(VANTOREL_SOURCE_DIR) +
                                               "/scripts/assemble-modules.sh --programs " +
                                               VANTOREL_TOOLS_DIR + " " + root.Dir());
    ASSERT_EQ(assembled.status, 0) << assembled.out;
    std::filesystem::copy_file(VantorelCtl(), root.Path("vantorelctl"));
    // A panel started as root keeps the helper beside it for the hosts file.
    std::filesystem::copy_file(
        std::filesystem::path(VantorelCtl()).parent_path() / "vantorel-helper",
        root.Path("vantorel-helper"));
    for (const char* key : {"mysql_driver", "pg_driver", "redisdriver", "memcachedriver"})
        SetProfileValue(root, "main", key, "none");
    SetProfileValue(root, "main", "start", "20");
    SetProfileValue(root, "main", "selfhosts", "0");
}

}  // namespace vantorel::test
