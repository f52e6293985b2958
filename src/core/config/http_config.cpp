#include "core/config/http_config.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <utility>

#include "base/file_io.h"
#include "core/config/certificates.h"
#include "core/config/site_php_config.h"
#include "core/modules/module_table.h"
#include "core/settings/errors.h"
#include "core/settings/text.h"
#include "core/settings/variables.h"
#include "core/sites/domains.h"

namespace fs = std::filesystem;

namespace vantorel {

namespace {

// The address the servers are reached at: `ip`, or the loopback address when they listen on all.
// One generated file of a layout and the templates it is made from.
struct HttpFile {
    enum class Kind { NginxWithPool, Apache, FrontNginx };
    Kind kind;
    const char* target;        // in the build's conf/ folder
    const char* serverSuffix;  // appended to `httpdriver` in userdata/config/
    const char* vhostSuffix;
    bool behindNginx;  // the Apache of the combined layout listens on the connect address

    bool IsNginx() const { return kind != Kind::Apache; }
};

constexpr HttpFile kNginx{HttpFile::Kind::NginxWithPool, "nginx.conf", "_server.conf",
                          "_vhost.conf", false};
constexpr HttpFile kApache{HttpFile::Kind::Apache, "httpd.conf", "_server.conf", "_vhost.conf",
                           false};
constexpr HttpFile kApacheBehind{HttpFile::Kind::Apache, "httpd.conf", "_servera.conf",
                                 "_vhosta.conf", true};
constexpr HttpFile kFrontNginx{HttpFile::Kind::FrontNginx, "nginx.conf", "_servern.conf",
                               "_vhostn.conf", false};

std::vector<HttpFile> FilesOf(HttpLayout layout) {
    switch (layout) {
        case HttpLayout::Nginx:
            return {kNginx};
        case HttpLayout::Apache:
            return {kApache};
        case HttpLayout::ApacheBehindNginx:
            return {kApacheBehind, kFrontNginx};
        case HttpLayout::None:
            break;
    }
    return {};
}

// Placeholders of the HTTP templates that the common table does not know.
using OwnValues = std::vector<std::pair<std::string_view, std::string>>;

// Expands template lines: the HTTP placeholders and the common ones in one left-to-right scan,
// so a value that happens to hold a `%word%` (a folder name, a path) is written as it is and
// never expanded a second time. An unknown `%word%` stays in the line. The common values are
// gathered on the first line that needs one.
class LineExpander {
  public:
    LineExpander(const Panel& panel, std::string address, bool logSwitch, ValueGuard guard)
        : panel_(panel),
          address_(std::move(address)),
          logSwitch_(logSwitch),
          guard_(std::move(guard)) {}

    void Expand(std::string_view line, const OwnValues& own, std::string& out) {
        ReplacePercentWords(
            line,
            [&](std::string_view name) -> std::optional<std::string_view> {
                std::optional<std::string_view> found;
                for (const auto& [ownName, value] : own) {
                    if (!found && EqualsNoCase(ownName, name)) found = value;
                }
                if (!found) {
                    if (!common_) common_.emplace(panel_, address_, logSwitch_);
                    found = common_->Lookup(name);
                }
                if (found) guard_.Check(name, *found);
                return found;
            },
            out);
    }

  private:
    const Panel& panel_;
    std::string address_;
    bool logSwitch_;
    ValueGuard guard_;
    std::optional<CommonPlaceholders> common_;
};

// A template as the trimmed lines it is expanded from.
std::vector<std::string> ReadTemplate(const std::string& path, const std::string& role) {
    try {
        return ReadTrimmedLines(path);
    } catch (const SettingsError& error) {
        throw SettingsError("The " + role + " is unusable: " + error.what() +
                            ". Restore it from the panel's distribution or choose another "
                            "httpdriver in the profile");
    }
}

// The text of a generated file with this system's line ends, also inside multi-line values.
class Output {
  public:
    explicit Output(std::string eol) : eol_(std::move(eol)) {}

    void Line(std::string_view line) {
        for (std::size_t newline; (newline = line.find('\n')) != std::string_view::npos;) {
            std::string_view part = line.substr(0, newline);
            if (!part.empty() && part.back() == '\r') part.remove_suffix(1);
            text_.append(part).append(eol_);
            line.remove_prefix(newline + 1);
        }
        text_.append(line).append(eol_);
    }
    const std::string& Text() const { return text_; }

  private:
    std::string eol_;
    std::string text_;
};

// Nginx: "charset utf-8;", Apache: "AddDefaultCharset utf-8"; nothing for "notset".
std::string CharsetLine(const Panel& panel, bool nginx) {
    const std::string& charset = panel.Settings.GetVar("httpcharset");
    if (charset == "notset") return "";
    return nginx ? "charset " + charset + ";" : "AddDefaultCharset " + charset;
}

std::string LogString(const Panel& panel) {
    if (!BoolSetting(panel, "http_log")) return "access_log off;";
    return "access_log \"" + panel.Settings.GetVar("sprogdir") + "/userdata/logs/" +
           panel.Settings.GetVar("httpdriver") + "_queries.log\" main;";
}

// The PHP FastCGI pool as Nginx's upstream "backend": one server per pool process, on
// consecutive ports from `phpport`, in the order the pool is started.
std::string Streams(const Panel& panel) {
    const long long first = IntSetting(panel, "phpport");
    const long long count = std::max(1LL, IntSetting(panel, "cgiprocess"));
    const std::string address = ConnectAddress(panel);
    std::string block = "upstream  backend  {\n\n";
    for (long long i = 0; i < count; ++i) {
        block += "server " + address + ":" + std::to_string(first + i) + " max_fails=0;\n";
    }
    block += "\n}\n";
    return block + SitePoolUpstreams(panel);
}

OwnValues ServerValues(const Panel& panel, const HttpFile& file) {
    // The workers' user: a server started by root drops to it; one started by another user
    // ignores the directive and stays that user, so any name serves there.
    std::string user = WebUser(panel);
    if (user.empty()) user = "www-data";
    std::string group = panel.Os.UserGroup(user);
    if (group.empty()) group = user;
    OwnValues own{{"ips", ConnectAddress(panel)},
                  {"httpcharset", CharsetLine(panel, file.IsNginx())},
                  {"webuser", user},
                  {"webgroup", group}};
    if (file.IsNginx()) own.emplace_back("logstring", LogString(panel));
    // The TLS lines of the server part ("%ssl%" starts them): on when any site has a
    // certificate, commented out otherwise. The Apache behind Nginx never speaks TLS itself.
    const bool tls =
        !file.behindNginx && std::any_of(panel.MenuDomains.begin(), panel.MenuDomains.end(),
                                         [&](const std::string& host) {
                                             return !ServedByAnother(panel, host) &&
                                                    HasCertificate(panel, host);
                                         });
    own.emplace_back("ssl", tls ? "" : "#");
    if (file.kind == HttpFile::Kind::NginxWithPool) own.emplace_back("streams", Streams(panel));
    if (file.kind == HttpFile::Kind::Apache) own.emplace_back("phppools", SitePoolBalancers(panel));
    return own;
}

// Nginx refuses its configuration when its longest server name (aliases included) does not fit
// a bucket of the name hash, or the names do not fit the hash: the template's sizes are raised
// to what the sites need, never lowered. A hash entry takes a pointer, the name with its two
// length bytes rounded up to a pointer, and each bucket ends in a pointer; Nginx's bucket sizes
// are best powers of two (cache lines).
std::string SizedNameHashLine(const Panel& panel, const std::string& line) {
    const std::string trimmed = Trim(line);
    const std::string setting = trimmed.substr(0, trimmed.find_first_of(" \t"));
    const bool bucket = setting == "server_names_hash_bucket_size";
    if (!bucket && setting != "server_names_hash_max_size") return line;
    std::size_t longest = 0, count = panel.MenuDomains.size();
    for (const std::string& host : panel.MenuDomains)
        longest = std::max(longest, host.size());
    panel.AliasTargets.ForEach([&](std::int32_t, const std::string& alias, const std::string&) {
        longest = std::max(longest, alias.size());
        ++count;
        return true;
    });
    constexpr std::size_t kPointer = 8;
    const std::size_t entry = kPointer + (longest + 2 + kPointer - 1) / kPointer * kPointer;
    std::size_t needed = bucket ? 64 : 512;
    while (needed < (bucket ? entry + kPointer : 4 * count))
        needed *= 2;
    const std::string value = Trim(trimmed.substr(setting.size()));
    const long long given = ParseInteger(value.substr(0, value.find(';'))).value_or(0);
    if (given >= static_cast<long long>(needed)) return line;
    return setting + " " + std::to_string(needed) + ";";
}

std::string AliasList(const Panel& panel, const std::string& host, bool nginx) {
    if (!panel.HostAliases.IsSet(host)) return "";
    std::string list;
    for (const std::string& alias : Split(' ', panel.HostAliases.GetVar(host))) {
        if (alias.empty()) continue;
        list += nginx ? alias + " " : "\"" + alias + "\" ";
    }
    return list;
}

void AppendComment(const Panel& panel, Output& out) {
    out.Line("#");
    const std::string notice = ReplaceAll(panel.Settings.GetVar("sv288"), "\r", "");
    for (const std::string& part : Split('\n', notice))
        out.Line("# " + part);
    out.Line("#");
    out.Line("");
}

// The whole text of one file of the layout.
// Under an administrator's panel the HTTP server's master runs as root and reads a site's own
// template: one that the users the servers run as could have written or pointed elsewhere (a link,
// a file of theirs) would let any PHP page give root a configuration. Only a file of root's or of
// the root folder's owner (who runs the stack anyway) is used; the owner of another, "" for a
// link.
std::optional<std::string> UntrustedSiteTemplate(const Panel& panel, const std::string& path) {
    if (!panel.IsAdmin) return std::nullopt;
    std::error_code ec;
    const std::string owner = fs::is_symlink(path, ec) ? "" : panel.Os.FileOwner(path);
    if (!owner.empty() && (owner == "root" || owner == panel.Os.FileOwner(panel.RootDir))) {
        return std::nullopt;
    }
    return owner;
}

// `passedOver`: the sites' own templates not to read (UntrustedSiteTemplate).
std::string Generate(const Panel& panel, const HttpFile& file,
                     const std::set<std::string>& passedOver) {
    const std::string& driver = panel.Settings.GetVar("httpdriver");
    const std::string address = file.behindNginx ? ConnectAddress(panel) : "";
    const std::string vhostName = driver + file.vhostSuffix;
    const char sep = panel.Os.Constants().pathSeparator;

    Output out(panel.Os.Constants().lineEnd);
    AppendComment(panel, out);

    const ValueGuard guard(file.IsNginx() ? ConfigSyntax::Nginx : ConfigSyntax::Apache,
                           HttpConfFile(panel, panel.RootDir, file.target), sep);
    LineExpander serverLines(panel, address, BoolSetting(panel, "http_log"), guard);
    const OwnValues serverValues = ServerValues(panel, file);
    std::string line;
    for (const std::string& raw : ReadTemplate(
             panel.Path("userdata/config/" + driver + file.serverSuffix), "server template")) {
        line.clear();
        serverLines.Expand(raw, serverValues, line);
        out.Line(file.IsNginx() ? SizedNameHashLine(panel, line) : line);
    }

    LineExpander hostLines(panel, address, false, guard);
    std::optional<std::vector<std::string>> defaultVhost;
    OwnValues hostValues{{"ips", ConnectAddress(panel)},
                         {"host", ""},
                         {"hostdir", ""},
                         {"aliases", ""},
                         {"phpbackend", ""},
                         {"phphandler", ""},
                         {"ssl", "#"},
                         {"sslcert", ""},
                         {"sslkey", ""}};
    for (const std::string& host : panel.MenuDomains) {
        if (ServedByAnother(panel, host)) continue;
        if (!panel.SitePaths.IsSet(host) || !panel.SiteFolders.IsSet(host)) {
            throw SettingsError("The domain " + host +
                                " has no site folder: discover the "
                                "domains again before writing the HTTP configuration");
        }
        hostValues[1].second = host;
        hostValues[2].second = panel.SitePaths.GetVar(host);
        hostValues[3].second = AliasList(panel, host, file.IsNginx());
        hostValues[4].second = PhpBackendOf(panel, host);
        hostValues[5].second = file.IsNginx() ? "" : PhpHandlerOf(panel, host);
        const bool tls = !file.behindNginx && HasCertificate(panel, host);
        hostValues[6].second = tls ? "" : "#";
        hostValues[7].second = CertificateFile(panel, host, false);
        hostValues[8].second = CertificateKeyFile(panel, host, false);

        // A domain may bring its own virtual-host template in its folder.
        const std::string own = panel.SiteFolders.GetVar(host) + sep + vhostName;
        std::error_code ec;
        std::vector<std::string> ownLines;
        const std::vector<std::string>* lines = &ownLines;
        if (fs::exists(own, ec) && !passedOver.contains(own)) {
            ownLines = ReadTemplate(own, "virtual-host template of " + host);
        } else {
            if (!defaultVhost) {
                defaultVhost = ReadTemplate(panel.Path("userdata/config/" + vhostName),
                                            "virtual-host template");
            }
            lines = &*defaultVhost;
        }
        for (const std::string& raw : *lines) {
            line.clear();
            hostLines.Expand(raw, hostValues, line);
            out.Line(line);
        }
    }

    // The server template leaves Nginx's http block open for the virtual hosts.
    if (file.IsNginx()) {
        out.Line("");
        out.Line("");
        out.Line("}");
    }
    return out.Text();
}

}  // namespace

std::vector<std::string> WriteHttpConfig(Panel& panel) {
    const std::string& driver = panel.Settings.GetVar("httpdriver");
    const std::vector<HttpFile> files = FilesOf(HttpLayoutOf(driver));
    if (files.empty()) return {};
    panel.Log("  " + panel.Settings.GetVar("sv95") + " " + driver);

    const std::string build = BuildFolder(panel, panel.RootDir, Module::Nginx);
    std::error_code ec;
    if (!fs::is_directory(build, ec)) {
        throw SettingsError("The HTTP server build " + build +
                            " does not exist: assemble the "
                            "modules or choose another httpdriver in the profile");
    }
    // Every file is generated before any is written, so a bad template leaves the old files.
    std::vector<std::pair<std::string, std::string>> outputs;
    for (const HttpFile& file : files) {
        std::set<std::string> passedOver;
        panel.SiteFolders.ForEach([&](std::int32_t, const std::string&, const std::string& folder) {
            const std::string own =
                folder + panel.Os.Constants().pathSeparator + driver + file.vhostSuffix;
            if (!fs::exists(own, ec)) return true;
            if (std::optional<std::string> owner = UntrustedSiteTemplate(panel, own)) {
                if (passedOver.insert(own).second) {
                    panel.Log(
                        "  " +
                        (owner->empty()
                             ? Phrase(panel, "log_vhost_link",
                                      "Passed over {1}: a link is not read by servers that run "
                                      "as root; the default virtual-host template serves that "
                                      "site (give the file to root to use it)",
                                      {own})
                             : Phrase(panel, "log_vhost_foreign",
                                      "Passed over {1}: a file of {2} is not read by servers "
                                      "that run as root; the default virtual-host template "
                                      "serves that site (give the file to root to use it)",
                                      {own, *owner})));
                }
            }
            return true;
        });
        outputs.emplace_back(HttpConfFile(panel, panel.RootDir, file.target),
                             Generate(panel, file, passedOver));
    }
    std::vector<std::string> written;
    for (const auto& [target, text] : outputs) {
        fs::create_directories(fs::path(target).parent_path(), ec);
        if (IoResult result = WriteFileAtomic(target, text); !result) {
            throw SettingsError("Cannot write " + target + ": " + result.error);
        }
        written.push_back(target);
    }
    return written;
}

}  // namespace vantorel
