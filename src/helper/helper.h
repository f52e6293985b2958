#pragma once

#include <string>
#include <vector>

#include "base/hosts_text.h"

namespace vantorel {

// What the helper says about one request: `status` 0 when it was done, 1 when it failed, 2 when
// the request was refused before anything was opened; `message` is one line.
struct Outcome {
    int status = 0;
    std::string message;
};

// The largest certificate trust-add takes (an authority's is about 2 KiB).
constexpr std::size_t kMaxCertificate = 16384;

// Checks the words of one request (argv without the program, or one request of `serve`) and
// does it. `input` is the certificate of trust-add.
Outcome Dispatch(const std::vector<std::string>& words, const std::string& input);

// The root folder's section of /etc/hosts: written with `section`, or removed (no names).
Outcome RewriteSystemHosts(const HostsSectionText& section, bool withSection);

// The certificate authority `id` in the system's store, and the store rebuilt.
Outcome AddAuthority(const std::string& id, const std::string& pem);
Outcome RemoveAuthority(const std::string& id);

}  // namespace vantorel
