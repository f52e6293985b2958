#include "core/sites/hosts_section.h"

#include <filesystem>
#include <fstream>

#include "base/hosts_text.h"
#include "core/settings/text.h"
#include "core/settings/variables.h"

namespace fs = std::filesystem;

namespace vantorel {

namespace {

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

HostsSectionText SectionText(const Panel& panel) {
    HostsSectionText section{panel.ServicePrefix, HostsAddress(panel), panel.MenuDomains,
                             panel.Os.Constants().lineEnd};
    panel.AliasTargets.ForEach([&](std::int32_t, const std::string& alias, const std::string&) {
        if (IsHostsAlias(panel, alias)) section.names.push_back(alias);
        return true;
    });
    return section;
}

// The system's own hosts file, which a panel that is not an administrator cannot write: the
// privileged helper writes its section there.
bool ThroughHelper(const Panel& panel, const std::string& path) {
    return !panel.Os.IsAdmin() && path == ResolvedPath(panel.Os.Constants().hostsFile) &&
           !IsHostsFileWritable(path);
}

// The lines the user can add by hand where no helper is installed, and how to install one.
void HintHelperOnce(Panel& panel, const HostsSectionText& section, bool withSection) {
    if (panel.HostsHelperHinted) return;
    panel.HostsHelperHinted = true;
    const std::string user = panel.Os.GetEnv("USER").value_or("$USER");
    panel.Log("  " + Phrase(panel, "log_hosts_helper",
                            "Only root may change {1}. Let Vantorel do it from now on with: sudo "
                            "vantorelctl helper install --user {2}",
                            {panel.Os.Constants().hostsFile, user}));
    if (!withSection) {
        panel.Log("  " +
                  Phrase(panel, "log_hosts_remove_by_hand",
                         "or remove by hand the lines from \"{1}\" to \"{2}\"",
                         {HostsStartMarker(section.prefix), HostsEndMarker(section.prefix)}));
        return;
    }
    panel.Log("  " +
              Phrase(panel, "log_hosts_add_by_hand", "or add by hand these lines at its top:", {}));
    for (const std::string& line : TextLines(RewriteHostsText("", section, true)))
        panel.Log("    " + line);
}

// One call of the helper with every name; the names it would refuse (a folder named like no
// host) are left out of the system's file and said so. nullopt on a system without a helper.
std::optional<IoResult> WriteThroughHelper(Panel& panel, bool withSection) {
    HostsSectionText section = SectionText(panel);
    std::vector<std::string> words = {withSection ? "hosts-write" : "hosts-remove", section.prefix};
    if (withSection) {
        words.push_back(section.address);
        std::erase_if(section.names, [&](const std::string& name) {
            if (IsHostName(name)) return false;
            panel.Log("  " + Phrase(panel, "log_not_host_name",
                                    "{1} is no host name the hosts file can hold: left out",
                                    {name}));
            return true;
        });
        words.insert(words.end(), section.names.begin(), section.names.end());
    }
    const std::optional<HelperAnswer> answer = panel.Os.RunHelper(words, "");
    if (!answer) return std::nullopt;
    if (answer->status == 0) return IoResult{};
    if (answer->status < 0) HintHelperOnce(panel, section, withSection);
    return IoResult{answer->message, std::make_error_code(std::errc::permission_denied)};
}

// Where a rewrite in place notes the content it writes until the file is shortened to it.
std::string PendingPath(const Panel& panel) {
    return panel.Path("userdata/hosts.pending");
}

// A shorter content is written in place padded with line ends to the old length, then the file
// is shortened. A rewrite cut off in between left the noted content and padding only: that
// content is what the file holds, as the user's own trailing blank lines would otherwise be.
std::string Completed(const Panel& panel, const std::string& onDisk) {
    return CompletedHostsText(ReadWholeFile(PendingPath(panel)), onDisk);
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
    } else if (std::optional<IoResult> helped;
               ThroughHelper(panel, path) && (helped = WriteThroughHelper(panel, withSection))) {
        result = *helped;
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
    return HostsStartMarker(panel.ServicePrefix);
}

std::string HostsSectionEnd(const Panel& panel) {
    return HostsEndMarker(panel.ServicePrefix);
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
    return RewriteHostsText(content, SectionText(panel), withSection);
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

bool HostsFileLocked(const Panel& panel, const std::string& path) {
    std::error_code ec;
    const fs::perms perms = fs::status(path, ec).permissions();
    return !ec && ((perms & (fs::perms::owner_write | fs::perms::group_write |
                             fs::perms::others_write)) == fs::perms::none ||
                   panel.Os.IsReadOnlyFileSystem(fs::path(path).parent_path().string()));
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
    panel.HostsWritable = CanWriteHostsFile(panel, HostsFilePath(panel));
}

bool CanWriteHostsFile(const Panel& panel, const std::string& path) {
    const std::string resolved = ResolvedPath(path);
    if (!ThroughHelper(panel, resolved)) return IsHostsFileWritable(resolved);
    const std::optional<HelperAnswer> reachable = panel.Os.RunHelper({}, "");
    return reachable && reachable->status == 0;
}

void ApplyDnsFlushRule(Panel& panel) {
    if ((panel.HostsWritable && ManagesHostsFile(panel)) ||
        SettingText(panel, "dnsdriver") != "none") {
        panel.Os.FlushDnsCache();
    }
}

}  // namespace vantorel
