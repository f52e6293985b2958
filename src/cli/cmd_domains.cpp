/*
 * Implements the `domains` command, which prints a report of the panel's discovered sites. It
 * loads the panel, runs domain discovery, refreshes whether the hosts file is writable and
 * resolves each site's PHP build. It then reads the tables those calls leave in the panel. The
 * report is printed in sections: the mode, each host, the aliases, the PHP notes, the hosts file
 * and the totals.
 */
#include <iostream>

#include "cli/command.h"
#include "core/settings/text.h"
#include "core/settings/variables.h"
#include "core/sites/domains.h"
#include "core/sites/hosts_section.h"
#include "core/sites/idn.h"
#include "core/sites/site_php.h"

namespace vantorel::cli {

namespace {

// A host as the tray menu shows it: its readable form beside an "xn--" name.
std::string Shown(const std::string& host) {
    // Only a host holding "xn--" in any case gets its DomainToUnicode form appended in
    // parentheses; every other host prints as it is.
    if (!ContainsNoCase(host, "xn--")) return host;
    return host + " (" + DomainToUnicode(host) + ")";
}

int ShowDomains(Context& context) {
    if (!context.LoadPanel()) return 1;
    Panel& p = *context.panel;
    // The group count returned here decides the early exit below; the host and alias lists are
    // read from the panel afterwards.
    const int groups = DiscoverDomains(p);
    UpdateHostsWritable(p);
    // The notes are kept and printed after the aliases, so they do not break up the per-host list.
    const std::vector<std::string> phpNotes = ResolveSitePhp(p);

    const std::string mode = p.Settings.GetVar("crdomain");
    // Only the values "0", "1" and "2" have a description; any other value is shown with "unknown:
    // no domains".
    std::cout << "web folder: " << p.WebDir << "\n"
              << "mode: crdomain=" << mode
              << (mode == "0"   ? " (sub-folders of the web folder)"
                  : mode == "1" ? " (the profile's domain list)"
                  : mode == "2" ? " (domain list and sub-folders)"
                                : " (unknown: no domains)")
              << "\n";
    // An empty result still returns 0, since finding no domains is reported and not treated as a
    // failure.
    if (groups == 0) {
        std::cout << "no domains\n";
        return 0;
    }

    std::cout << "\n[hosts]\n";
    for (const std::string& host : p.MenuDomains) {
        std::cout << Shown(host) << "\n"
                  << "  group: " << DomainGroupKey(host) << "\n"
                  << "  folder: " << p.SiteFolders.GetVar(host) << "\n"
                  << "  document root: " << p.SitePaths.GetVar(host) << "\n";
        // An alias's requests go to the site it points to, and so does its PHP.
        if (!p.AliasTargets.IsSet(host)) std::cout << "  php: " << SitePhpBuild(p, host) << "\n";
        // The aliases setting is trimmed so that stray blanks around the stored list do not show.
        if (p.HostAliases.IsSet(host)) {
            std::cout << "  aliases: " << Trim(p.HostAliases.GetVar(host)) << "\n";
        }
    }

    std::cout << "\n[aliases]\n";
    p.AliasTargets.ForEach([&](std::int32_t, const std::string& alias, const std::string& host) {
        // A name that also has a site folder is flagged as a host of its own first; otherwise
        // IsHostsAlias decides whether the "not in the hosts file" note appears.
        std::cout << alias << " -> " << host
                  << (p.SiteFolders.IsSet(alias) ? "  (also a host of its own)"
                      : IsHostsAlias(p, alias)   ? ""
                                                 : "  (not in the hosts file)")
                  << "\n";
        return true;
    });

    for (const std::string& note : phpNotes)
        std::cout << "\n" << note << "\n";

    std::cout << "\n[hosts file]\n";
    // With selfhosts set, the file's name, its writable state and the address are left out, since
    // the panel does not change the file.
    if (BoolSetting(p, "selfhosts")) {
        std::cout << "kept by the user (selfhosts): the panel does not change it\n";
    } else {
        std::cout << p.Settings.GetVar("hostsfile")
                  << (p.HostsWritable ? " (writable)" : " (NOT writable: a start will be refused)")
                  << "\n"
                  << "address: " << HostsAddress(p) << "\n";
    }
    // The totals count the hosts in MenuDomains and the entries in AliasTargets, so an alias is
    // not counted among the hosts.
    std::cout << "\n"
              << p.MenuDomains.size() << " hosts in " << groups << " groups, "
              << p.AliasTargets.Length() << " aliases\n";
    return 0;
}

RegisterCommand registration("domains",
                             "list the discovered hosts with their folders, aliases and PHP builds",
                             ShowDomains);

}  // namespace

}  // namespace vantorel::cli
