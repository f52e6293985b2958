/*
 * Maps sites to PHP builds and derives the FastCGI pools for them. ResolveSitePhp rebuilds
 * panel.SitePhp from the profile's side list and the discovered domains. SitePhpBuild,
 * SitePhpBuilds and the pool functions only read SitePhp, so they reflect the last resolve. The
 * sorted build list fixes each build's port range and pool name.
 */
#include "core/sites/site_php.h"

#include <algorithm>
#include <map>

#include "base/file_io.h"
#include "core/settings/side_lists.h"
#include "core/settings/text.h"
#include "core/settings/variables.h"
#include "core/sites/domains.h"

namespace vantorel {

bool PhpBuildExists(const Panel& panel, const std::string& build) {
    // A name that leaves modules/php is no build of it.
    if (build.empty() || build == "." || build == ".." ||
        build.find_first_of("/\\") != std::string::npos) {
        return false;
    }
    // The OS's executable suffix is appended to the php-cgi name.
    return FileExists(panel.Path("modules/php/" + build + "/php-cgi") +
                      panel.Os.Constants().exeSuffix);
}

std::vector<std::string> ResolveSitePhp(Panel& panel) {
    panel.SitePhp.Clear();
    std::map<std::string, std::string> chosen;  // lower-case site -> build
    for (const ListRow& row :
         ReadSideList(SideListPath(panel, panel.ProfileName, SideListKind::SitePhp),
                      SideListKind::SitePhp)) {
        const std::string site = Trim(row[0]), build = Trim(row[1]);
        // Sites are matched case-insensitively, and a later row for the same site overrides an
        // earlier one.
        if (!site.empty() && !build.empty()) chosen[Lower(site)] = build;
    }
    const std::string& standard = panel.Settings.GetVar("phpdriver");
    std::vector<std::string> notes;
    for (const std::string& host : panel.MenuDomains) {
        const auto found = chosen.find(Lower(host));
        // A host is skipped when it has no row, names `phpdriver` itself, is served by another
        // site, or is already set. The last case means a repeated domain keeps its first build.
        if (found == chosen.end() || found->second == standard || ServedByAnother(panel, host) ||
            panel.SitePhp.IsSet(host)) {
            continue;
        }
        if (!PhpBuildExists(panel, found->second)) {
            notes.push_back("The site " + host + " asks for the PHP build " + found->second +
                            ", which modules/php does not hold: it runs on " + standard +
                            " (choose another build for it in the settings, Domains page)");
            continue;
        }
        panel.SitePhp.SetVar(host, found->second);
    }
    return notes;
}

std::string SitePhpBuild(const Panel& panel, const std::string& host) {
    return panel.SitePhp.IsSet(host) ? panel.SitePhp.GetVar(host)
                                     : panel.Settings.GetVar("phpdriver");
}

std::vector<std::string> SitePhpBuilds(const Panel& panel) {
    std::vector<std::string> builds;
    panel.SitePhp.ForEach([&](std::int32_t, const std::string&, const std::string& build) {
        builds.push_back(build);
        return true;
    });
    // Sorting before unique removes every duplicate. Index i in this order is what the pool ports
    // and SitePoolName use.
    std::sort(builds.begin(), builds.end());
    builds.erase(std::unique(builds.begin(), builds.end()), builds.end());
    return builds;
}

std::vector<PhpPoolProcess> SitePhpPools(const Panel& panel) {
    const std::vector<std::string> builds = SitePhpBuilds(panel);
    std::vector<PhpPoolProcess> pools;
    if (builds.empty()) return pools;
    // For example, phpport 9000 and cgiprocess 3 with builds a, b start a at 9003 and b at 9006.
    // Clamping the count to at least 1 keeps the start ports distinct.
    const long long first = IntSetting(panel, "phpport");
    const long long count = std::max(1LL, IntSetting(panel, "cgiprocess"));
    for (std::size_t i = 0; i < builds.size(); ++i) {
        for (PhpPoolProcess& process :
             PhpPoolOf(panel, builds[i], first + static_cast<long long>(i + 1) * count)) {
            pools.push_back(std::move(process));
        }
    }
    return pools;
}

std::vector<PhpPoolProcess> AllPhpPools(const Panel& panel) {
    const HttpLayout layout = HttpLayoutOf(panel.Settings.GetVar("httpdriver"));
    // With no HTTP server there are no pools at all, not even the sites' own.
    if (layout == HttpLayout::None) return {};
    std::vector<PhpPoolProcess> pools;
    if (layout == HttpLayout::Nginx) pools = PhpPool(panel);
    for (PhpPoolProcess& process : SitePhpPools(panel))
        pools.push_back(std::move(process));
    return pools;
}

std::string SitePoolName(std::size_t index) {
    return "php_pool_" + std::to_string(index + 1);
}

}  // namespace vantorel
