#include "core/sites/domains.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "base/file_io.h"
#include "core/settings/text.h"
#include "core/settings/variables.h"
#include "core/sites/idn.h"

namespace fs = std::filesystem;

namespace vantorel {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDirectory(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

// Absolute on either system: a drive letter or a leading slash.
bool IsAbsolute(const std::string& path) {
    return path.find(':') != std::string::npos || (!path.empty() && path.front() == '/');
}

// The non-empty lines of a side list, trimmed; nothing when the list does not exist.
std::vector<std::string> ListLines(const std::string& path) {
    std::vector<std::string> lines;
    if (std::optional<std::string> content = ReadWholeFile(path)) {
        for (const std::string& line : TextLines(*content)) {
            std::string trimmed = Trim(line);
            if (!trimmed.empty()) lines.push_back(std::move(trimmed));
        }
    }
    return lines;
}

// One discovery: the panel's tables plus the folder claims, which live only this long.
class Discovery {
  public:
    explicit Discovery(Panel& panel) : panel_(panel), sep_(panel.Os.Constants().pathSeparator) {}

    void Aliases(const std::string& list) {
        if (!FileExists(list)) return;
        panel_.Trace("  Формирование списка алиасов");
        for (const std::string& line : ListLines(list)) {
            std::vector<std::string> parts = Split(';', line);
            // A line without a target (or without an alias) names nothing to serve.
            if (parts.size() < 2 || parts[0].empty() || parts[1].empty()) continue;
            const std::string alias = parts[0].rfind("*.", 0) == 0 ? parts[0].substr(2) : parts[0];
            if (!Accepted(list, line, alias) || !Accepted(list, line, parts[1])) continue;
            panel_.AliasTargets.SetVar(parts[0], parts[1]);
            AppendAlias(parts[1], parts[0]);
        }
        if (panel_.DebugTrace) {
            panel_.DumpMap(panel_.AliasTargets, "alias1");
            panel_.DumpMap(panel_.HostAliases, "alias2");
        }
    }

    void ManualEntries(const std::string& list) {
        for (const std::string& line : ListLines(list)) {
            std::vector<std::string> parts = Split(';', line);
            if (parts.size() != 2) continue;
            std::string host = Trim(parts[0]);
            std::string folder = Local(Trim(parts[1]));
            if (host.empty() || folder.empty() || !Accepted(list, line, host) ||
                !FileExists(panel_.WebDir + folder)) {
                continue;
            }
            if (const std::optional<std::string> problem = UnsafeFolder(folder)) {
                panel_.Log("  " + Phrase(panel_, "log_line_folder",
                                         "Skipped the line '{1}' of {2}: the folder {3}",
                                         {line, list, *problem}));
                continue;
            }
            ShareFolder(host, folder);
            Register(host, folder);
        }
    }

    // Returns the number of sub-folders the web folder has, accepted or not.
    std::size_t FolderScan(bool withManual) {
        std::string wanted = ReplaceAll(Local(Trim(panel_.Settings.GetVar("folders"))), "  ", " ");
        std::vector<std::string> candidates = Split(' ', wanted);
        std::vector<std::string> names = SubFolders(panel_.WebDir);
        for (const std::string& name : names) {
            if (!IsHostFolderName(name)) {
                // Other folders are simply not sites; one named like a host but too long for one
                // would make every server refuse its configuration, and one in national letters
                // needs the ASCII name the hosts file and the servers understand.
                if (IsHostFolderName(name.substr(0, 63))) {
                    panel_.Log("  " + Phrase(panel_, "log_folder_not_host",
                                             "Skipped the folder {1}: not a host name (at most "
                                             "63 characters between dots, 253 in all)",
                                             {name}));
                } else if (const std::string ascii = DomainToAscii(name);
                           ascii != name && IsHostFolderName(ascii)) {
                    panel_.Log("  " + Phrase(panel_, "log_folder_rename",
                                             "Skipped the folder {1}: rename it to {2} (the "
                                             "menu shows it as {1})",
                                             {name, ascii}));
                }
                continue;
            }
            if (withManual && panel_.SitePaths.IsSet(name)) continue;
            std::string folder = std::string(1, sep_) + RelativeFolder(name, candidates);
            if (withManual) ShareFolder(name, folder);
            Register(name, folder);
        }
        return names.size();
    }

    void DumpSites(bool withOwners) {
        if (!panel_.DebugTrace) return;
        panel_.DumpMap(panel_.DomainGroups, "dm1");
        panel_.DumpMap(panel_.SitePaths, "dm2");
        panel_.DumpMap(panel_.SiteFolders, "dm3");
        if (withOwners) panel_.DumpMap(folderOwners_, "puti");
    }

  private:
    // A name from a side list follows the rule of folder names: one host name, no blanks, no
    // markers, nothing that would reach the hosts file or a server's configuration as more than
    // one name. A refused line is named in the log and the rest of the list goes on.
    bool Accepted(const std::string& list, const std::string& line, const std::string& name) {
        if (IsHostFolderName(name)) return true;
        panel_.Log("  " + Phrase(panel_, "log_line_not_host",
                                 "Skipped the line '{1}' of {2}: '{3}' is not a host name",
                                 {line, list, name}));
        return false;
    }

    // A manual folder is served and written into every server's configuration: it must stay
    // inside the web folder once ".." and links are resolved, and hold nothing a configuration
    // gives a meaning (quotes, escapes, variables, statement and block ends, line breaks).
    std::optional<std::string> UnsafeFolder(const std::string& folder) const {
        for (char c : folder) {
            if (std::string_view("\"'\\$;{}`").find(c) != std::string_view::npos ||
                static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
                return Phrase(panel_, "log_folder_syntax",
                              "holds a character the servers' configurations give a meaning", {});
            }
        }
        std::error_code ec;
        const fs::path web = fs::weakly_canonical(panel_.WebDir, ec);
        const fs::path site = fs::weakly_canonical(panel_.WebDir + folder, ec);
        const fs::path inside = site.lexically_relative(web);
        if (ec || inside.empty() || *inside.begin() == "..")
            return Phrase(panel_, "log_folder_outside", "lies outside the web folder {1}",
                          {panel_.WebDir});
        return std::nullopt;
    }

    // Side lists are written with backslashes on every system; here they become this system's.
    std::string Local(const std::string& path) const {
        return sep_ == '\\' ? path : ReplaceAll(path, "\\", std::string(1, sep_));
    }

    void AppendAlias(const std::string& host, const std::string& alias) {
        std::string aliases =
            panel_.HostAliases.IsSet(host) ? panel_.HostAliases.GetVar(host) : std::string();
        panel_.HostAliases.SetVar(host, aliases + alias + " ");
    }

    // A folder already claimed makes the later host an alias of the first one, so both names
    // reach the same site; the later host still stays a domain of its own.
    void ShareFolder(const std::string& host, const std::string& folder) {
        if (!folderOwners_.IsSet(folder)) {
            folderOwners_.SetVar(folder, host);
            return;
        }
        if (panel_.AliasTargets.IsSet(host)) return;
        const std::string owner = folderOwners_.GetVar(folder);
        panel_.AliasTargets.SetVar(host, owner);
        AppendAlias(owner, host);
    }

    void Register(const std::string& host, const std::string& folder) {
        std::string sitePath = ReplaceAll(
            ReplaceAll(panel_.Settings.GetVar("ssitedir") + folder, "\\", "/"), "//", "/");
        if (!sitePath.empty() && sitePath.back() == '/') sitePath.pop_back();
        const std::string single(1, sep_);
        std::string siteFolder = ReplaceAll(panel_.WebDir + folder, single + single, single);
        if (!siteFolder.empty() && siteFolder.back() == sep_) siteFolder.pop_back();
        panel_.SitePaths.SetVar(host, sitePath);
        panel_.SiteFolders.SetVar(host, siteFolder);

        const std::string key = DomainGroupKey(host);
        panel_.DomainGroups.SetVar(key, panel_.DomainGroups.IsSet(key)
                                            ? panel_.DomainGroups.GetVar(key) + ";" + host
                                            : host);
    }

    // The site's document root below its folder: the first preferred sub-folder it has.
    std::string RelativeFolder(const std::string& name,
                               const std::vector<std::string>& candidates) const {
        for (std::string candidate : candidates) {
            if (!candidate.empty() && candidate.back() == sep_) candidate.pop_back();
            if (!candidate.empty() && candidate.front() == sep_) candidate.erase(0, 1);
            if (candidate.empty()) continue;
            std::string relative = name + sep_ + candidate;
            if (IsDirectory(panel_.WebDir + sep_ + relative)) return relative;
        }
        return name;
    }

    static std::vector<std::string> SubFolders(const std::string& dir) {
        std::vector<std::string> names;
        std::error_code ec;
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code typeError;
            if (it->is_directory(typeError)) names.push_back(it->path().filename().string());
        }
        std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
            const std::string la = Lower(a), lb = Lower(b);
            return la != lb ? la < lb : a < b;
        });
        return names;
    }

    Panel& panel_;
    const char sep_;
    TAssocArray folderOwners_;  // relative folder -> the first host that claimed it
};

void MakeWebFolder(const Panel& panel) {
    const std::string& webdir = panel.Settings.GetVar("webdir");
    std::error_code ignored;
    if (IsAbsolute(webdir)) {
        fs::create_directories(webdir, ignored);
    } else {
        fs::create_directory(panel.Path(webdir), ignored);
    }
}

}  // namespace

std::string DomainGroupKey(const std::string& host) {
    std::vector<std::string> labels = Split('.', host);
    if (labels.size() < 3) return host;
    return labels[labels.size() - 2] + "." + labels.back();
}

bool IsHostFolderName(const std::string& name) {
    if (name.empty() || name.size() > 253) return false;
    if (name.front() == '-' || name.front() == '.') return false;
    bool addressLike = true;
    std::size_t label = 0;
    for (char c : name) {
        if (!IsLetter(c) && !IsDigit(c) && c != '.' && c != '-') return false;
        if (!IsDigit(c) && c != '.' && c != '-') addressLike = false;
        label = c == '.' ? 0 : label + 1;
        if (label > 63) return false;
    }
    return !addressLike;
}

int DiscoverDomains(Panel& panel) {
    panel.DomainGroups.Clear();
    panel.SitePaths.Clear();
    panel.SiteFolders.Clear();
    panel.AliasTargets.Clear();
    panel.HostAliases.Clear();
    panel.MenuDomains.clear();

    const std::string lists = panel.Path("userdata/profiles/" + panel.ProfileName);
    Discovery discovery(panel);
    discovery.Aliases(lists + "_aliases.txt");

    MakeWebFolder(panel);
    if (!IsDirectory(panel.WebDir)) return 0;

    const std::string manual = lists + "_domains.txt";
    switch (IntSetting(panel, "crdomain")) {
        case 1:
            if (FileExists(manual)) {
                panel.Trace("  Формирование списка доменов (ручное управление)");
                discovery.ManualEntries(manual);
                discovery.DumpSites(true);
            }
            break;
        case 0:
            panel.Trace("  Формирование списка доменов (авто)");
            if (discovery.FolderScan(false) > 0) discovery.DumpSites(false);
            break;
        case 2:
            panel.Trace("  Формирование списка доменов (ручное управление + авто)");
            if (FileExists(manual)) discovery.ManualEntries(manual);
            discovery.FolderScan(true);
            discovery.DumpSites(true);
            break;
        default:
            break;
    }
    panel.Trace("  Конец формирования списка доменов и алиасов");

    // The flat host list every consumer walks: the groups in order, each split into its hosts.
    panel.DomainGroups.ForEach([&](std::int32_t, const std::string&, const std::string& hosts) {
        for (std::string& host : Split(';', hosts))
            panel.MenuDomains.push_back(std::move(host));
        return true;
    });
    return panel.DomainGroups.Length();
}

bool ServedByAnother(const Panel& panel, const std::string& host) {
    if (panel.AliasTargets.IsSet(host)) return true;
    const std::size_t dot = host.find('.');
    return dot != std::string::npos && panel.AliasTargets.IsSet("*." + host.substr(dot + 1));
}

}  // namespace vantorel
