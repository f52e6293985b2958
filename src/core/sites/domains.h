#pragma once

#include <string>

#include "core/settings/panel.h"

namespace vantorel {

// Decides which local host names the profile serves and where their files are, from the web
// folder (`crdomain` 0), the profile's `_domains.txt` (1) or both (2), and `_aliases.txt`.
// Makes DomainGroups, SitePaths, SiteFolders, AliasTargets, HostAliases and MenuDomains anew
// and returns the number of groups (0: no domains). Creates a missing web folder, nothing else.
// Throws SettingsError when `crdomain` is not a number.
int DiscoverDomains(Panel& panel);

// The group of a host: its last two labels, or the whole name when it has fewer than three.
std::string DomainGroupKey(const std::string& host);

// True for a name the folder scan accepts as a host: Latin letters, digits, dots and hyphens,
// not starting with a dot or hyphen, not address-like (digits, dots and hyphens only), at most
// 63 characters between dots and 253 in all. Manual domains and aliases follow the same rule.
bool IsHostFolderName(const std::string& name);

// True when the host has no block of its own: it is an alias of another domain, or a wildcard
// alias of its parent name covers it. A dotless name has no parent to test.
bool ServedByAnother(const Panel& panel, const std::string& host);

}  // namespace vantorel
