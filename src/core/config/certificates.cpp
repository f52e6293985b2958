#include "core/config/certificates.h"

#include <algorithm>
#include <filesystem>

#include "base/file_io.h"
#include "core/settings/text.h"
#include "core/settings/variables.h"
#include "core/sites/domains.h"
#include "core/sites/idn.h"
#include "platform/crypto.h"
#include "platform/file_access.h"

namespace fs = std::filesystem;

namespace vantorel {

namespace {

// mkcert's certificates last 825 days; a new one is made this long before the end, so a browser
// never meets an expired one during a start's lifetime.
constexpr int kRenewDays = 30;

// A host name (or `*.` and one, or an IPv4 address) that mkcert takes as a name and not as an
// option, and that is safe as a file name: letters, digits, dots and hyphens, no empty label, no
// label that begins or ends with a hyphen.
bool UsableName(const std::string& name) {
    std::string_view rest = name;
    if (rest.starts_with("*.")) rest.remove_prefix(2);
    if (rest.empty() || rest.size() > 253) return false;
    for (const std::string& label : Split('.', std::string(rest))) {
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
            return false;
        for (char c : label) {
            const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
            if (!ok) return false;
        }
    }
    // Split joins doubled dots: a name with an empty label must not pass as another one.
    return rest.find("..") == std::string_view::npos && rest.front() != '.' && rest.back() != '.';
}

std::string AsciiName(const std::string& name) {
    if (name.starts_with("*.")) return "*." + Lower(DomainToAscii(name.substr(2)));
    return Lower(DomainToAscii(name));
}

// The file names of a site's certificate start with its ASCII name.
std::string FileStem(const Panel& panel, const std::string& host, bool real) {
    const std::string folder =
        real ? SslFolder(panel) : panel.Settings.GetVar("sprogdir") + "/userdata/ssl";
    return folder + panel.Os.Constants().pathSeparator + AsciiName(host);
}

std::string RecordFile(const Panel& panel, const std::string& host) {
    return FileStem(panel, host, true) + ".names";
}

std::string Sha256Hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t byte : Sha256Digest(bytes)) {
        out += kDigits[byte >> 4];
        out += kDigits[byte & 15];
    }
    return out;
}

// Days until the certificate in the PEM file ends; nullopt when it cannot be read.
std::optional<int> DaysLeft(const std::string& path) {
    const std::optional<std::string> pem = ReadWholeFile(path);
    if (!pem) return std::nullopt;
    return CertificateDaysLeft(*pem);
}

// What a certificate was made for: the authority and the names, one a line.
std::string RecordText(const std::string& authorityId, const std::vector<std::string>& names) {
    std::string text = "ca " + authorityId + "\n";
    for (const std::string& name : names)
        text += name + "\n";
    return text;
}

// The folder is made readable by its owner only: it holds the authority's key, and a user who
// could write here could swap the authority the next certificates are signed by.
bool MakeSslFolder(Panel& panel) {
    const std::string folder = SslFolder(panel);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (fs::is_symlink(folder, ec) || !fs::is_directory(folder, ec)) {
        panel.Log("  " + Phrase(panel, "log_https_foreign",
                                "HTTPS: {1} is not a folder of the root folder's own: remove it",
                                {folder}));
        return false;
    }
    MakeOwnerOnly(folder);
    return true;
}

// Runs mkcert with CAROOT set to the ssl folder; its output goes to the ssl log.
int RunMkcert(Panel& panel, std::vector<std::string> args) {
    panel.Os.SetEnv("CAROOT", SslFolder(panel));
    LaunchOptions run;
    run.program = MkcertProgram(panel);
    run.args = std::move(args);
    run.workDir = SslFolder(panel);
    run.logFile = panel.Path("userdata/logs/ssl.log");
    std::error_code ec;
    fs::create_directories(panel.Path("userdata/logs"), ec);
    return panel.Os.RunAndWait(run);
}

bool MkcertPresent(Panel& panel) {
    if (FileExists(MkcertProgram(panel))) return true;
    panel.Log("  " + Phrase(panel, "log_https_no_mkcert",
                            "HTTPS: {1} is missing, so the sites are served over HTTP only: "
                            "assemble the modules (scripts/assemble-modules.sh ROOT) or turn "
                            "https off in the profile",
                            {MkcertProgram(panel)}));
    return false;
}

// Issues one site's certificate into place: written beside the old files first, so a failed run
// leaves the old certificate serving.
bool Issue(Panel& panel, const std::string& host, const std::vector<std::string>& names) {
    const std::string cert = CertificateFile(panel, host);
    const std::string key = CertificateKeyFile(panel, host);
    std::vector<std::string> args = {"-cert-file", cert + ".new", "-key-file", key + ".new", "--"};
    args.insert(args.end(), names.begin(), names.end());
    const int status = RunMkcert(panel, args);
    std::error_code ec;
    if (status != 0 || !FileExists(cert + ".new") || !FileExists(key + ".new")) {
        fs::remove(cert + ".new", ec);
        fs::remove(key + ".new", ec);
        const std::string then =
            FileExists(cert)
                ? Phrase(panel, "log_https_old_serves", "the old one serves", {})
                : Phrase(panel, "log_https_http_only", "the site is served over HTTP only", {});
        panel.Log("  " + Phrase(panel, "log_https_failed",
                                "HTTPS: the certificate of {1} could not be made (mkcert status "
                                "{2}, see userdata/logs/ssl.log); {3}",
                                {host, std::to_string(status), then}));
        return false;
    }
    MakeOwnerOnly(key + ".new");
    fs::rename(key + ".new", key, ec);
    if (!ec) fs::rename(cert + ".new", cert, ec);
    if (ec) {
        panel.Log("  " + Phrase(panel, "log_https_not_placed",
                                "HTTPS: cannot put the certificate of {1} in place: {2}",
                                {host, ec.message()}));
        return false;
    }
    const IoResult record =
        WriteFileAtomic(RecordFile(panel, host), RecordText(AuthorityId(panel), names));
    if (!record)
        panel.Log("  " + Phrase(panel, "log_https_unwritten", "HTTPS: cannot write {1}: {2}",
                                {RecordFile(panel, host), record.error}));
    std::string list;
    for (const std::string& name : names)
        list += (list.empty() ? "" : " ") + name;
    panel.Log("  " + Phrase(panel, "log_https_made", "HTTPS: made the certificate of {1} for {2}",
                            {host, list}));
    return true;
}

bool Current(const Panel& panel, const std::string& host, const std::vector<std::string>& names) {
    if (!FileExists(CertificateKeyFile(panel, host))) return false;
    const std::optional<int> days = DaysLeft(CertificateFile(panel, host));
    if (!days || *days < kRenewDays) return false;
    return ReadWholeFile(RecordFile(panel, host)) == RecordText(AuthorityId(panel), names);
}

}  // namespace

bool HttpsWanted(const Panel& panel) {
    return panel.Settings.IsSet("https") &&
           ParseBool(panel.Settings.GetVar("https")).value_or(false);
}

std::string SslFolder(const Panel& panel) {
    return panel.Path("userdata/ssl");
}

std::string AuthorityFile(const Panel& panel) {
    return SslFolder(panel) + panel.Os.Constants().pathSeparator + "rootCA.pem";
}

std::string MkcertProgram(const Panel& panel) {
    return panel.Path("modules/ssl/mkcert" + panel.Os.Constants().exeSuffix);
}

std::vector<std::string> CertificateNames(const Panel& panel, const std::string& host) {
    std::vector<std::string> names;
    auto add = [&](const std::string& name) {
        const std::string ascii = AsciiName(name);
        // Browsers refuse a wildcard on a single label (*.test): it would only clutter the list.
        const bool topWildcard = ascii.starts_with("*.") && ascii.find('.', 2) == std::string::npos;
        if (UsableName(ascii) && !topWildcard &&
            std::find(names.begin(), names.end(), ascii) == names.end()) {
            names.push_back(ascii);
        }
    };
    add(host);
    std::vector<std::string> aliases;
    if (panel.HostAliases.IsSet(host)) {
        for (const std::string& alias : Split(' ', panel.HostAliases.GetVar(host))) {
            if (!alias.empty()) aliases.push_back(alias);
        }
    }
    for (const std::string& alias : aliases)
        add(alias);
    // Names below the site (its subdomain sites, aliases such as www.name) are covered by one
    // wildcard, so the certificate still fits when one of them gets a block of its own later.
    const std::string suffix = "." + Lower(host);
    auto below = [&](const std::string& name) {
        const std::string lower = Lower(name);
        return !lower.starts_with("*.") && lower.size() > suffix.size() && lower.ends_with(suffix);
    };
    const bool hasSubdomains =
        std::any_of(panel.MenuDomains.begin(), panel.MenuDomains.end(), below) ||
        std::any_of(aliases.begin(), aliases.end(), below);
    if (hasSubdomains) add("*." + host);
    add("localhost");
    add("127.0.0.1");
    return names;
}

std::string CertificateFile(const Panel& panel, const std::string& host, bool real) {
    return FileStem(panel, host, real) + ".pem";
}

std::string CertificateKeyFile(const Panel& panel, const std::string& host, bool real) {
    return FileStem(panel, host, real) + "-key.pem";
}

bool HasCertificate(const Panel& panel, const std::string& host) {
    return HttpsWanted(panel) && UsableName(AsciiName(host)) &&
           FileExists(CertificateFile(panel, host)) && FileExists(CertificateKeyFile(panel, host));
}

std::string AuthorityId(const Panel& panel) {
    const std::optional<std::string> pem = ReadWholeFile(AuthorityFile(panel));
    return pem ? Sha256Hex(*pem).substr(0, 16) : "";
}

bool EnsureAuthority(Panel& panel) {
    if (FileExists(AuthorityFile(panel))) return true;
    if (!MkcertPresent(panel) || !MakeSslFolder(panel)) return false;
    // mkcert makes the authority only on its way to a certificate: one for localhost is made and
    // dropped.
    const std::string scratch = SslFolder(panel) + panel.Os.Constants().pathSeparator + "ca-made";
    RunMkcert(panel, {"-cert-file", scratch + ".pem", "-key-file", scratch + "-key.pem", "--",
                      "localhost"});
    DeleteFile(scratch + ".pem");
    DeleteFile(scratch + "-key.pem");
    if (FileExists(AuthorityFile(panel))) return true;
    panel.Log("  " + Phrase(panel, "log_https_no_authority",
                            "HTTPS: mkcert did not make the authority in {1} (see "
                            "userdata/logs/ssl.log)",
                            {SslFolder(panel)}));
    return false;
}

void PrepareCertificates(Panel& panel) {
    if (!HttpsWanted(panel)) return;
    std::vector<std::pair<std::string, std::vector<std::string>>> due;
    for (const std::string& host : panel.MenuDomains) {
        if (ServedByAnother(panel, host)) continue;
        if (!UsableName(AsciiName(host))) {
            panel.Log("  " + Phrase(panel, "log_https_bad_name",
                                    "HTTPS: {1} is no host name a certificate can name; the "
                                    "site is served over HTTP only",
                                    {host}));
            continue;
        }
        std::vector<std::string> names = CertificateNames(panel, host);
        if (!Current(panel, host, names)) due.emplace_back(host, std::move(names));
    }
    if (due.empty() || !EnsureAuthority(panel)) return;
    for (const auto& [host, names] : due)
        Issue(panel, host, names);
}

std::string SiteAddress(const Panel& panel, const std::string& name) {
    // An alias is served, and its name certified, by the site it points to.
    std::string site = name;
    if (panel.AliasTargets.IsSet(name)) {
        site = panel.AliasTargets.GetVar(name);
    } else if (const std::size_t dot = name.find('.');
               dot != std::string::npos && panel.AliasTargets.IsSet("*" + name.substr(dot))) {
        site = panel.AliasTargets.GetVar("*" + name.substr(dot));
    }
    const bool secure = HasCertificate(panel, site);
    const std::string port = SettingText(panel, secure ? "httpsport" : "httpport");
    const bool standard = ParseInteger(port).value_or(0) == (secure ? 443 : 80);
    return (secure ? "https://" : "http://") + name + (standard ? "" : ":" + port);
}

}  // namespace vantorel
