#pragma once

#include <string>

#include "core/settings/panel.h"

namespace vantorel {

// What the HTTP configuration needs of the sites' own PHP builds (core/sites/site_php.h). Each
// value is empty, or the profile's own, while no site runs on another build, so a configuration
// without them stays as it was.

// Nginx: one upstream per site build, beside the profile's "backend", in the form of its block.
std::string SitePoolUpstreams(const Panel& panel);

// Apache's server part: the proxy modules and one balancer per site build, its members the
// build's pool ports.
std::string SitePoolBalancers(const Panel& panel);

// Nginx's `fastcgi_pass` target of a host: "backend", or its build's upstream.
std::string PhpBackendOf(const Panel& panel, const std::string& host);

// Apache's PHP handler of a host's virtual host: empty for the profile's build (PHP inside
// Apache), else a handler that passes .php files to its build's balancer.
std::string PhpHandlerOf(const Panel& panel, const std::string& host);

}  // namespace vantorel
