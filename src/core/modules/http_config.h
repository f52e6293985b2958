#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/settings/panel.h"

namespace vantorel {

// Which HTTP servers a build folder holds, read from its name (`httpdriver`, letter case
// ignored): Nginx alone with a PHP FastCGI pool, Apache alone with PHP inside, Apache with PHP
// inside behind an Nginx that serves the static files, or no HTTP server at all.
enum class HttpLayout { None, Nginx, Apache, ApacheBehindNginx };

HttpLayout HttpLayoutOf(std::string_view httpdriver);

// The generated configuration files of the current `httpdriver`, as the launched servers must be
// told them: under `progdir`, which is the virtual drive when one is in use.
std::string NginxConfFile(const Panel& panel);
std::string HttpdConfFile(const Panel& panel);
// Nginx's error log, the same file its configuration names. Nginx opens its built-in error log
// before it reads the configuration, so the launch passes this one with `-e`.
std::string NginxErrorLogFile(const Panel& panel);

// Writes the configuration of the chosen HTTP layout afresh: the server part from
// `userdata/config/<httpdriver>_server.conf` (or `_servera`/`_servern`), then one virtual host per
// domain of `MenuDomains` from `<httpdriver>_vhost.conf` (`_vhosta`/`_vhostn`), or from a file of
// that name in the domain's own folder. Domains that are aliases of another, or that a wildcard
// alias covers, are served by that other domain's block.
//
// Returns the files written (real paths under RootDir, in writing order); nothing for
// HttpLayout::None. A missing build folder, a missing or unreadable template, a setting that is
// not a number or a file that cannot be written throws SettingsError naming the file or key (a
// missing setting throws std::out_of_range, "Index out of bound", as every `Settings` read does);
// then no file is written and the start must not launch the server.
std::vector<std::string> WriteHttpConfig(Panel& panel);

}  // namespace vantorel
