#include "core/sites/hosts_section.h"

#include <filesystem>
#include <fstream>

#include "core/settings/text.h"
#include "core/settings/variables.h"

namespace fs = std::filesystem;

namespace vantorel {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

bool ManagesHostsFile(const Panel& panel) {
    return !SelfHosts(panel) && panel.DomainGroups.Length() > 0;
}

// The hosts file itself, also when `hostsfile` names a symbolic link to it: replacing the link
// with a plain file would cut the user's own arrangement.
std::string ResolvedPath(const std::string& path) {
    std::error_code ec;
    fs::path resolved = fs::weakly_canonical(path, ec);
    return ec ? path : resolved.string();
}

IoResult Replace(Panel& panel, const std::string& path, const std::string& oldContent,
                 const std::string& content) {
    IoResult atomic = WriteFileAtomic(path, content, [&](const std::string& temp) -> IoResult {
        if (panel.Os.CopyFileOwner(path, temp)) return {};
        return {"cannot give the new hosts file the owner of " + path,
                std::make_error_code(std::errc::operation_not_permitted)};
    });
    if (atomic) return atomic;
    // A bind-mounted hosts file (containers) refuses the rename with EBUSY, and a folder the
    // panel cannot write refuses the temporary file: rewrite in place, with a copy kept first.
    const std::string backup = panel.Path("userdata/hosts.backup");
    if (IoResult saved = WriteFileAtomic(backup, oldContent); !saved) {
        return {atomic.error + "; no copy could be kept (" + saved.error + "), so " + path +
                    " was left unchanged",
                atomic.code};
    }
    IoResult inPlace = WriteFileInPlace(path, content);
    if (inPlace) return inPlace;
    IoResult restored = WriteFileInPlace(path, oldContent);
    return {inPlace.error +
                (restored ? "; the old content was put back" : "; the old content is in " + backup),
            inPlace.code};
}

IoResult Rewrite(Panel& panel, bool withSection) {
    const std::string path = ResolvedPath(HostsFilePath(panel));
    IoResult result;
    std::string error;
    std::optional<std::string> content = ReadWholeFile(path, &error);
    if (!content) {
        result = {"cannot read the hosts file: " + error,
                  std::make_error_code(std::errc::io_error)};
    } else if (!IsHostsFileWritable(path)) {
        result = {"the hosts file " + path + " is read-only; it was left unchanged",
                  std::make_error_code(std::errc::permission_denied)};
    } else {
        result = Replace(panel, path, *content, RewriteHostsContent(panel, *content, withSection));
    }
    if (!result) panel.Log("  " + LanguageText(panel, "sv72") + " " + path + ": " + result.error);
    return result;
}

}  // namespace

std::string HostsSectionStart(const Panel& panel) {
    return "# Start Vantorel " + panel.ServicePrefix + "hosts";
}

std::string HostsSectionEnd(const Panel& panel) {
    return "# End Vantorel " + panel.ServicePrefix + "hosts";
}

std::string HostsAddress(const Panel& panel) {
    const std::string& ip = panel.Settings.GetVar("ip");
    return ip == "*" ? "127.0.0.1" : ip;
}

bool IsHostsAlias(const Panel& panel, const std::string& alias) {
    bool addressLike = true;
    for (char c : alias) {
        const bool digit = c >= '0' && c <= '9';
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!digit && !letter && c != '.' && c != '-') return false;
        if (!digit && c != '.') addressLike = false;
    }
    return !addressLike && !panel.SiteFolders.IsSet(alias);
}

std::string RewriteHostsContent(const Panel& panel, const std::string& content, bool withSection) {
    const std::string start = HostsSectionStart(panel), end = HostsSectionEnd(panel);
    const std::string upperStart = Upper(start), upperEnd = Upper(end);
    const std::string& eol = panel.Os.Constants().lineEnd;
    std::string_view text = content;
    const bool bom = text.substr(0, kUtf8Bom.size()) == kUtf8Bom;
    if (bom) text.remove_prefix(kUtf8Bom.size());

    std::string out(bom ? kUtf8Bom : "");
    out.reserve(content.size() + 64 * (panel.MenuDomains.size() + 2));
    if (withSection) {
        const std::string address = HostsAddress(panel);
        out += start + eol;
        for (const std::string& host : panel.MenuDomains)
            out += address + " " + host + eol;
        panel.AliasTargets.ForEach([&](std::int32_t, const std::string& alias, const std::string&) {
            if (IsHostsAlias(panel, alias)) out += address + " " + alias + eol;
            return true;
        });
        out += end + eol;
    }
    bool copying = true;
    for (const std::string& line : TextLines(text)) {
        std::string kept = Trim(line);
        // A byte-order mark inside the file (two files joined) belongs to no line: kept, it
        // would become the file's own mark on the next rewrite once the lines before it went.
        while (kept.starts_with(kUtf8Bom))
            kept = Trim(std::string_view(kept).substr(kUtf8Bom.size()));
        const std::string upper = Upper(kept);
        if (upper.find(upperStart) != std::string::npos) copying = false;
        if (upper.find(upperEnd) != std::string::npos) copying = true;
        if (!copying || kept.empty() || kept == end) continue;
        // The servers listen on IPv4: a "::1 localhost" line would send browsers to an
        // address nothing serves.
        if (withSection && kept.front() != '#' && kept.find("::") != std::string::npos &&
            ContainsNoCase(kept, "localhost")) {
            out += "#";
        }
        out += kept + eol;
    }
    return out;
}

bool SelfHosts(const Panel& panel) {
    return ParseBool(SettingText(panel, "selfhosts")).value_or(false);
}

std::string HostsFilePath(const Panel& panel) {
    const std::string path = SettingText(panel, "hostsfile");
    return path.empty() ? panel.Os.Constants().hostsFile : path;
}

bool HoldsHostsSection(const Panel& panel) {
    std::optional<std::string> content = ReadWholeFile(ResolvedPath(HostsFilePath(panel)));
    return content && ContainsNoCase(*content, HostsSectionStart(panel));
}

IoResult StripHostsSection(Panel& panel) {
    if (SelfHosts(panel) || (panel.DomainGroups.Length() == 0 && !HoldsHostsSection(panel))) {
        return {};
    }
    return Rewrite(panel, false);
}

IoResult WriteHostsSection(Panel& panel) {
    if (!ManagesHostsFile(panel)) return {};
    panel.Trace("  Начало записи в HOSTS");
    panel.Log("  " + panel.Settings.GetVar("sv90"));
    IoResult result = Rewrite(panel, true);
    panel.Trace("  Конец записи в HOSTS");
    return result;
}

bool IsHostsFileWritable(const std::string& path) {
    std::error_code ec;
    const fs::perms perms = fs::status(path, ec).permissions();
    if (ec || (perms & (fs::perms::owner_write | fs::perms::group_write |
                        fs::perms::others_write)) == fs::perms::none) {
        return false;
    }
    // Opening for reading and writing neither creates nor truncates the file.
    std::fstream probe(path, std::ios::binary | std::ios::in | std::ios::out);
    return static_cast<bool>(probe);
}

void UpdateHostsWritable(Panel& panel) {
    if (panel.DomainGroups.Length() == 0 || BoolSetting(panel, "selfhosts")) return;
    panel.HostsWritable = IsHostsFileWritable(HostsFilePath(panel));
}

void ApplyDnsFlushRule(Panel& panel) {
    if ((panel.HostsWritable && ManagesHostsFile(panel)) ||
        SettingText(panel, "dnsdriver") != "none") {
        panel.Os.FlushDnsCache();
    }
}

}  // namespace vantorel
