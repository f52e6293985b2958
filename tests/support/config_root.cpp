/*
 * A panel fixture for the configuration-writer tests that loads the settings and texts as soon as
 * it is built. AddHost and AddAlias fill the panel's domain, folder, group and alias tables
 * directly. Load must be called again after anything that settings loading reads has changed.
 */
#include "support/config_root.h"

#include <filesystem>

#include "core/settings/language.h"
#include "core/settings/settings_load.h"
#include "core/settings/text.h"

namespace fs = std::filesystem;

namespace vantorel::test {

ConfigFixture::ConfigFixture() : PanelFixture(true) {
    Load();
}

void ConfigFixture::Load() {
    LoadSettings(panel);
    LoadLanguage(panel);
}

bool ConfigFixture::Exists(const std::string& relative) const {
    std::error_code ec;
    return fs::exists(root.Path(relative), ec);
}

void ConfigFixture::AddHost(const std::string& host, const std::string& folder) {
    const std::string relative = folder.empty() ? host : folder;
    fs::create_directories(panel.WebDir + "/" + relative);
    panel.SitePaths.SetVar(host, panel.Settings.GetVar("ssitedir") + "/" + relative);
    panel.SiteFolders.SetVar(host, panel.WebDir + "/" + relative);
    std::vector<std::string> labels = Split('.', host);
    // "a.b.example.org" groups under "example.org". A name with fewer than three labels, such as
    // "example.org", is its own group.
    std::string group =
        labels.size() < 3 ? host : labels[labels.size() - 2] + "." + labels[labels.size() - 1];
    // Hosts in a group are joined with ";". Adding a host twice lists it twice.
    panel.DomainGroups.SetVar(group, panel.DomainGroups.IsSet(group)
                                         ? panel.DomainGroups.GetVar(group) + ";" + host
                                         : host);
    // MenuDomains is rebuilt from scratch on every call, group by group in table order.
    panel.MenuDomains.clear();
    for (std::int32_t i = 0; i < panel.DomainGroups.Length(); ++i) {
        for (const std::string& name :
             Split(';', panel.DomainGroups.GetVar(panel.DomainGroups.GetKey(i)))) {
            panel.MenuDomains.push_back(name);
        }
    }
}

void ConfigFixture::AddAlias(const std::string& alias, const std::string& target) {
    panel.AliasTargets.SetVar(alias, target);
    // The target keeps a space-terminated list, so aliases x then y for target t give "x y ".
    panel.HostAliases.SetVar(
        target,
        (panel.HostAliases.IsSet(target) ? panel.HostAliases.GetVar(target) : std::string()) +
            alias + " ");
}

}  // namespace vantorel::test
