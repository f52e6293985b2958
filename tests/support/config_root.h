#pragma once

#include <string>

#include "support/test_root.h"

namespace vantorel::test {

// A panel on a copy of dist/root with the Default profile and the English texts loaded, and the
// domain tables at hand, for the configuration writers.
struct ConfigFixture : PanelFixture {
    ConfigFixture();

    // Reloads the settings and texts (after the profile or the module folders changed).
    void Load();
    void Set(const std::string& key, const std::string& value) {
        panel.Settings.SetVar(key, value);
    }
    std::string Log() const { return root.Read("userdata/logs/main.log"); }
    bool Exists(const std::string& relative) const;

    // Registers a host as discovery would: its folder (made under the web folder, the host's
    // name when `folder` is empty), its group by the last two labels, and MenuDomains in group
    // order.
    void AddHost(const std::string& host, const std::string& folder = "");
    void AddAlias(const std::string& alias, const std::string& target);
};

}  // namespace vantorel::test
