#pragma once

#include <string>

#include "core/settings/panel.h"

namespace vantorel::test {

// The HTTP build folders the shipped templates are named after.
inline const std::string kNginxBuild = "Nginx-1.22";
inline const std::string kApacheBuild = "Apache_2.4";
inline const std::string kBothBuild = "Apache_2.4+Nginx-1.22";

// Registers a domain the way discovery does: document root, site folder (created) and group.
void AddSite(Panel& panel, const std::string& host, const std::string& folder);
// An alias line "alias;target" as discovery records it.
void AddAlias(Panel& panel, const std::string& alias, const std::string& target);

// Tricky domains: a group of two, a dotless host with a wildcard alias, a manual and an automatic
// domain sharing a folder, plain and wildcard aliases, a sub-domain a wildcard covers, a
// Punycode host and a domain with its own virtual-host templates.
void AddTrickySites(Panel& panel);

}  // namespace vantorel::test
