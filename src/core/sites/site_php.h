#pragma once

#include <string>
#include <vector>

#include "core/modules/module_table.h"
#include "core/settings/panel.h"

namespace vantorel {

// A PHP build per site. The profile's side list `<profile>_sitephp.txt` pairs a site with a build
// folder under modules/php; every other site runs on the profile's `phpdriver`. Each build that a
// site runs on besides `phpdriver` gets a FastCGI pool of its own in every HTTP layout, on the
// `cgiprocess` ports that follow the profile's pool (whose range is kept free even where Apache
// runs the profile's PHP itself), in the order of SitePhpBuilds.

// True when modules/php/<build> holds a php-cgi.
bool PhpBuildExists(const Panel& panel, const std::string& build);

// Fills SitePhp from the list and the discovered domains: a host that has a virtual host of its
// own and names a build other than `phpdriver`. An alias follows the site it points to, so a line
// for an alias is passed over. Returns one line for the main log per site whose build is missing,
// which then runs on `phpdriver`.
std::vector<std::string> ResolveSitePhp(Panel& panel);

// The build a host runs on: its own from SitePhp, else `phpdriver`.
std::string SitePhpBuild(const Panel& panel, const std::string& host);

// The builds of SitePhp, each once, sorted.
std::vector<std::string> SitePhpBuilds(const Panel& panel);

// The pools of SitePhpBuilds: build i (from 0) from `phpport` + (i + 1) * `cgiprocess`.
std::vector<PhpPoolProcess> SitePhpPools(const Panel& panel);

// Every pool the start runs: the profile's in the Nginx layout, then the sites' own wherever an
// HTTP server runs.
std::vector<PhpPoolProcess> AllPhpPools(const Panel& panel);

// The name of a site build's pool in the generated configurations ("backend" is the profile's):
// "php_pool_<i + 1>" for the build at index i of SitePhpBuilds.
std::string SitePoolName(std::size_t index);

}  // namespace vantorel
