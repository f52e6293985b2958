#pragma once

#include <string>
#include <vector>

#include "core/settings/panel.h"

namespace vantorel {

// Local HTTPS: a certificate authority of the root folder (`userdata/ssl/rootCA.pem` with its key
// `rootCA-key.pem`, so it travels with the root folder) and one certificate per site, both made
// by the mkcert build in `modules/ssl/`.

// True when the profile asks for HTTPS (`https` of [main]; a profile without the key has none).
bool HttpsWanted(const Panel& panel);

// The folder of the authority and of the site certificates (under RootDir).
std::string SslFolder(const Panel& panel);
// The authority's certificate (public; its key `rootCA-key.pem` lies beside it).
std::string AuthorityFile(const Panel& panel);
// The mkcert program of the root folder.
std::string MkcertProgram(const Panel& panel);

// The names a site's certificate covers, in their ASCII (`xn--`) form: the site's name, its
// aliases, `*.name` when other sites or aliases lie below the name, `localhost` and 127.0.0.1.
// Only names of the site itself: an alias or name that could not be a host name is left out.
std::vector<std::string> CertificateNames(const Panel& panel, const std::string& host);

// The certificate and key files of a site: under RootDir (`real`) or as the servers read them
// (`sprogdir`, which may be the virtual drive or the access path).
std::string CertificateFile(const Panel& panel, const std::string& host, bool real = true);
std::string CertificateKeyFile(const Panel& panel, const std::string& host, bool real = true);

// True when HTTPS is wanted and the site's certificate and key are in place.
bool HasCertificate(const Panel& panel, const std::string& host);

// Makes sure every site with a server block of its own has a certificate for its present names:
// issued when missing, when the names or the authority changed, and again within 30 days of its
// end. The authority is made on first need. A site whose certificate cannot be made is served
// over HTTP only, with a line in the main log that says why; a missing mkcert costs nothing but
// that line. Nothing happens when HTTPS is not wanted.
void PrepareCertificates(Panel& panel);

// Makes the authority when it is missing; false (with a line in the main log) when it cannot.
bool EnsureAuthority(Panel& panel);

// The first 16 hexadecimal digits of the SHA-256 of the authority's certificate: names its copies
// in trust stores, so two root folders' authorities never take each other's place. Empty when the
// authority is missing.
std::string AuthorityId(const Panel& panel);

// The address a site opens at: https with `httpsport` when the site has a certificate, else
// http with `httpport` (a default port is left out).
std::string SiteAddress(const Panel& panel, const std::string& name);

}  // namespace vantorel
