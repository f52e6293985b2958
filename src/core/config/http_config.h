#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/settings/panel.h"

namespace vantorel {

// Writes the configuration of the chosen HTTP layout afresh: the server part from
// `userdata/config/<httpdriver>_server.conf` (or `_servera`/`_servern`), then one virtual host per
// domain of `MenuDomains` from `<httpdriver>_vhost.conf` (`_vhosta`/`_vhostn`), or from a file of
// that name in the domain's own folder. Domains that are aliases of another, or that a wildcard
// alias covers, are served by that other domain's block.
//
// TLS: lines that begin with `%ssl%` are kept only when HTTPS is on and certificates are in place
// (in a virtual host: that domain's, `%sslcert%` and `%sslkey%` naming its files), and become
// comments otherwise; a template without them serves HTTP only.
//
// Returns the files written (real paths under RootDir, in writing order); nothing for
// HttpLayout::None. A missing build folder, a missing or unreadable template, a setting that is
// not a number or a file that cannot be written throws SettingsError naming the file or key (a
// missing setting throws std::out_of_range, "Index out of bound", as every `Settings` read does);
// then no file is written and the start must not launch the server.
std::vector<std::string> WriteHttpConfig(Panel& panel);

}  // namespace vantorel
