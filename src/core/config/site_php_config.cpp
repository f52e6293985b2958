/*
 * Turns the site PHP builds (SitePhpBuilds) and their pool processes (SitePhpPools) into text for
 * the HTTP configuration: nginx upstream blocks, Apache proxy balancers, and each host's backend
 * name or handler. A build's index in SitePhpBuilds picks its pool name through SitePoolName.
 * Upstreams, balancers and host lookups therefore agree only while each call sees the same build
 * list. A host whose SitePhp entry is unset, or names a build outside that list, falls back to the
 * profile's own backend.
 */
#include "core/config/site_php_config.h"

#include <algorithm>

#include "core/modules/module_table.h"
#include "core/sites/site_php.h"

namespace vantorel {

namespace {

// The index of the host's build in SitePhpBuilds; npos for the profile's build.
std::size_t PoolIndex(const Panel& panel, const std::string& host) {
    if (!panel.SitePhp.IsSet(host)) return std::string::npos;
    const std::vector<std::string> builds = SitePhpBuilds(panel);
    const auto found = std::find(builds.begin(), builds.end(), panel.SitePhp.GetVar(host));
    return found == builds.end() ? std::string::npos
                                 : static_cast<std::size_t>(found - builds.begin());
}

// The site pools' ports, grouped by build in the order of SitePhpBuilds.
std::vector<std::vector<int>> PoolPorts(const Panel& panel) {
    const std::vector<std::string> builds = SitePhpBuilds(panel);
    std::vector<std::vector<int>> ports(builds.size());
    for (const PhpPoolProcess& process : SitePhpPools(panel)) {
        // Within each build, ports keep the order in which SitePhpPools returns them.
        const auto index = std::find(builds.begin(), builds.end(), process.build) - builds.begin();
        ports[static_cast<std::size_t>(index)].push_back(process.port);
    }
    return ports;
}

}  // namespace

std::string SitePoolUpstreams(const Panel& panel) {
    const std::vector<std::string> builds = SitePhpBuilds(panel);
    const std::vector<std::vector<int>> ports = PoolPorts(panel);
    const std::string address = ConnectAddress(panel);
    std::string blocks;
    for (std::size_t i = 0; i < builds.size(); ++i) {
        // Example: builds {a, b} give two blocks, the first named SitePoolName(0) with a's ports
        // as its server lines; a build with no pool process still gets an empty upstream.
        blocks += "# " + builds[i] + "\nupstream  " + SitePoolName(i) + "  {\n\n";
        for (int port : ports[i])
            blocks += "server " + address + ":" + std::to_string(port) + " max_fails=0;\n";
        blocks += "\n}\n";
    }
    return blocks;
}

std::string SitePoolBalancers(const Panel& panel) {
    const std::vector<std::string> builds = SitePhpBuilds(panel);
    // With no site build, no proxy modules are loaded, so Apache's server part stays unchanged.
    if (builds.empty()) return "";
    const std::vector<std::vector<int>> ports = PoolPorts(panel);
    const std::string address = ConnectAddress(panel);
    std::string text =
        "LoadModule proxy_module modules/mod_proxy.so\n"
        "LoadModule proxy_fcgi_module modules/mod_proxy_fcgi.so\n"
        "LoadModule proxy_balancer_module modules/mod_proxy_balancer.so\n"
        "LoadModule slotmem_shm_module modules/mod_slotmem_shm.so\n"
        "LoadModule lbmethod_byrequests_module modules/mod_lbmethod_byrequests.so";
    for (std::size_t i = 0; i < builds.size(); ++i) {
        text += "\n# " + builds[i] + "\n<Proxy \"balancer://" + SitePoolName(i) + "\">\n";
        // retry=0: a member the watchdog has just started again is used at once.
        for (int port : ports[i]) {
            text += "    BalancerMember \"fcgi://" + address + ":" + std::to_string(port) +
                    "\" retry=0\n";
        }
        text += "</Proxy>";
    }
    return text;
}

std::string PhpBackendOf(const Panel& panel, const std::string& host) {
    const std::size_t index = PoolIndex(panel, host);
    // A host at index 1 gets SitePoolName(1), the same name its build's upstream block carries.
    return index == std::string::npos ? "backend" : SitePoolName(index);
}

std::string PhpHandlerOf(const Panel& panel, const std::string& host) {
    const std::size_t index = PoolIndex(panel, host);
    // Same npos rule as PhpBackendOf: a host with an unset or unknown build gets no handler.
    if (index == std::string::npos) return "";
    // php-cgi finds the script only by its file path (the generic FastCGI variables).
    return "<FilesMatch \"\\.php$\">\n    ProxyFCGIBackendType GENERIC\n    SetHandler "
           "\"proxy:balancer://" +
           SitePoolName(index) + "\"\n</FilesMatch>";
}

}  // namespace vantorel
