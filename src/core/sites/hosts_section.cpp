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

// Where a rewrite in place notes the content it writes until the file is shortened to it.
std::string PendingPath(const Panel& panel) {
    return panel.Path("userdata/hosts.pending");
}

// A shorter content is written in place padded with line ends to the old length, then the file
// is shortened. A rewrite cut off in between left the noted content and padding only: that
// content is what the file holds, as the user's own trailing blank lines would otherwise be.
std::string Completed(const Panel& panel, const std::string& onDisk) {
    std::optional<std::string> pending = ReadWholeFile(PendingPath(panel));
    if (pending && onDisk.starts_with(*pending) &&
        onDisk.find_first_not_of('\n', pending->size()) == std::string::npos) {
        return *pending;
    }
    return onDisk;
}

// `onDisk` is the file's bytes, `old` what they hold (Completed).
IoResult Replace(Panel& panel, const std::string& path, const std::string& onDisk,
                 const std::string& old, const std::string& content) {
    IoResult atomic = WriteFileAtomic(path, content, [&](const std::string& temp) -> IoResult {
        if (panel.Os.CopyFileOwner(path, temp)) return {};
        return {"cannot give the new hosts file the owner of " + path,
                std::make_error_code(std::errc::operation_not_permitted)};
    });
    if (atomic) return atomic;
    // A bind-mounted hosts file (containers) refuses the rename with EBUSY, and a folder the
    // panel cannot write refuses the temporary file: rewrite in place, with a copy kept first.
    // The copy is of the file as it was before the panel changed it: a file that holds a
    // section of ours (a crash, or an earlier rewrite cut short) does not replace it.
    const std::string backup = panel.Path("userdata/hosts.backup");
    const bool ours = RewriteHostsContent(panel, old, false) != old;
    if (!ours || !FileExists(backup)) {
        if (IoResult saved = WriteFileAtomic(backup, old); !saved) {
            return {atomic.error + "; no copy could be kept (" + saved.error + "), so " + path +
                        " was left unchanged",
                    atomic.code};
        }
    }
    // Without the note a rewrite cut off before the shortening leaves padding behind for good;
    // that is all a note that cannot be written costs.
    WriteFileAtomic(PendingPath(panel), content);
    IoResult inPlace = WriteFileInPlace(path, content);
    if (inPlace) return inPlace;
    IoResult restored = WriteFileInPlace(path, onDisk);
    return {inPlace.error +
                (restored ? "; the old content was put back" : "; the old content is in " + backup),
            inPlace.code};
}

IoResult Rewrite(Panel& panel, bool withSection) {
    const std::string path = ResolvedPath(HostsFilePath(panel));
    IoResult result;
    std::string error;
    const std::optional<std::string> onDisk = ReadWholeFile(path, &error);
    const std::string old = onDisk ? Completed(panel, *onDisk) : "";
    const std::string rewritten = RewriteHostsContent(panel, old, withSection);
    if (!onDisk) {
        result = {"cannot read the hosts file: " + error,
                  std::make_error_code(std::errc::io_error)};
    } else if (rewritten == *onDisk) {
        // Nothing to change: the file is not touched.
    } else if (!IsHostsFileWritable(path)) {
        result = {"the hosts file " + path + " is read-only; it was left unchanged",
                  std::make_error_code(std::errc::permission_denied)};
    } else {
        result = Replace(panel, path, *onDisk, old, rewritten);
    }
    if (!result) {
        panel.Log("  " + LanguageText(panel, "sv72") + " " + path + ": " + result.error);
    } else {
        DeleteFile(PendingPath(panel));
    }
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

namespace {

// One line of the hosts file as it stands: the byte-order marks it begins with (two files
// joined), its text and its line end. A mark is kept but read as no part of the text: once the
// lines before it went, it would be the file's own mark, and the line must read the same then.
struct RawLine {
    std::string_view marks;
    std::string_view text;
    std::string_view end;
};

std::vector<RawLine> RawLines(std::string_view text) {
    std::vector<RawLine> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t stop = text.find_first_of("\r\n", start);
        if (stop == std::string_view::npos) stop = text.size();
        const std::size_t endSize = stop == text.size()                  ? 0
                                    : text.compare(stop, 2, "\r\n") == 0 ? 2
                                                                         : 1;
        std::size_t body = start;
        while (text.substr(body, stop - body).starts_with(kUtf8Bom))
            body += kUtf8Bom.size();
        lines.push_back({text.substr(start, body - start), text.substr(body, stop - body),
                         text.substr(stop, endSize)});
        start = stop + endSize;
    }
    return lines;
}

std::string FirstLineEnd(std::string_view text) {
    const std::size_t at = text.find_first_of("\r\n");
    if (at == std::string_view::npos) return "";
    return std::string(text.substr(at, text.compare(at, 2, "\r\n") == 0 ? 2 : 1));
}

// What the write appends to a "::1 localhost" line it comments out, so that the strip can tell
// it from a line the user commented out and give it back as it was.
std::string DisabledMark(const Panel& panel) {
    return "  # off while Vantorel " + panel.ServicePrefix + "hosts runs";
}

// The servers listen on IPv4: a "::1 localhost" line would send browsers to an address nothing
// serves.
bool IsIpv6Localhost(std::string_view line) {
    const std::string t = Trim(line);
    return !t.empty() && t.front() != '#' && t.find("::") != std::string::npos &&
           ContainsNoCase(t, "localhost");
}

// The line as the user wrote it when the write commented it out, else the line itself.
std::string_view Restored(std::string_view line, std::string_view mark) {
    if (!line.starts_with('#') || !line.ends_with(mark)) return line;
    const std::string_view inner = line.substr(1, line.size() - 1 - mark.size());
    return IsIpv6Localhost(inner) ? inner : line;
}

}  // namespace

std::string RewriteHostsContent(const Panel& panel, const std::string& content, bool withSection) {
    const std::string start = HostsSectionStart(panel), end = HostsSectionEnd(panel);
    const std::string upperStart = Upper(start), upperEnd = Upper(end);
    const std::string mark = DisabledMark(panel);
    std::string_view text = content;
    const bool bom = text.starts_with(kUtf8Bom);
    if (bom) text.remove_prefix(kUtf8Bom.size());
    const std::vector<RawLine> lines = RawLines(text);

    std::vector<bool> starts(lines.size()), ends(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string upper = Upper(Trim(lines[i].text));
        starts[i] = upper.find(upperStart) != std::string::npos;
        ends[i] = upper.find(upperEnd) != std::string::npos;
    }
    // A start marker opens a section only when the next marker after it is an end marker;
    // otherwise (a hand edit) it is a section of its own line, and the user's lines after it stay.
    std::vector<bool> closed(lines.size());
    bool endFollows = false;
    for (std::size_t i = lines.size(); i-- > 0;) {
        closed[i] = endFollows;
        if (starts[i] || ends[i]) endFollows = ends[i] && !starts[i];
    }
    // Every byte of the user's part stays as it was. Only our own end marker goes; one in
    // another case is the user's line.
    std::string user;
    user.reserve(content.size());
    bool inSection = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const RawLine& line = lines[i];
        if (starts[i]) {
            inSection = !ends[i] && closed[i];
            continue;
        }
        if (ends[i]) {
            inSection = false;
            if (Trim(line.text) != end) user.append(line.marks).append(line.text).append(line.end);
            continue;
        }
        if (inSection) continue;
        const std::string_view restored = Restored(line.text, mark);
        user.append(line.marks);
        if (withSection && IsIpv6Localhost(restored)) {
            user.append("#").append(restored).append(mark).append(line.end);
        } else {
            user.append(restored).append(line.end);
        }
    }

    std::string out(bom ? kUtf8Bom : "");
    if (withSection) {
        // The section takes the first line end of the user's part (so it never joins with the
        // user's first line), or else the file's.
        std::string eol = FirstLineEnd(user);
        if (eol.empty()) eol = FirstLineEnd(text);
        if (eol.empty()) eol = panel.Os.Constants().lineEnd;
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
    out += user;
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
    std::fstream probe(fs::path(path), std::ios::binary | std::ios::in | std::ios::out);
    return static_cast<bool>(probe);
}

std::string HostsFileProblem(const std::string& path) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec || !fs::exists(status)) return "it does not exist";
    if (!fs::is_regular_file(status)) return "it is not a plain file";
    if ((status.permissions() & (fs::perms::owner_write | fs::perms::group_write |
                                 fs::perms::others_write)) == fs::perms::none) {
        return "nobody has the permission to write it (chmod u+w " + path + " gives it back)";
    }
    return "the file system it lies on is mounted read-only, or the file is marked immutable "
           "(lsattr " +
           path + ")";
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
