/*
 * Checks and adds rows to the settings dialog's side lists (aliases, domains, cron jobs, FTP
 * users, links, autostart), turns picker paths into stored placeholder forms, and deletes a
 * domain's folder. Each Add function trims its fields. Empty input gives either the default
 * Ignored outcome or a Refused outcome with a ready message, depending on the editor. Accepted
 * rows are appended and re-sorted through SortRows, and the new row's index is reported. Path
 * helpers ignore letter case only when the platform constants say paths are case-insensitive. Only
 * RemoveDomainFolder deletes anything.
 */
#include "core/settings/side_list_editors.h"

#include <algorithm>
#include <filesystem>

#include "base/file_io.h"
#include "core/settings/cron_field.h"
#include "core/settings/text.h"
#include "core/settings/variables.h"

namespace fs = std::filesystem;

namespace vantorel {

namespace {

// ASCII only, so any byte of non-ASCII text fails the check.
bool IsLatinOrDigit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// True for empty text, because all_of holds on an empty range; callers test emptiness themselves.
bool OnlyOf(const std::string& text, std::string_view extra) {
    return std::all_of(text.begin(), text.end(), [&](char c) {
        return IsLatinOrDigit(c) || extra.find(c) != std::string_view::npos;
    });
}

bool HasLineBreak(const std::string& text) {
    // Built with length 3 so the NUL byte is part of the set; a plain literal would end before it.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos;
}

AddOutcome Refused(std::string message) {
    return {AddOutcome::Refused, std::move(message), 0};
}

AddOutcome Refused(const Panel& panel, const char* textKey) {
    return Refused(LanguageText(panel, textKey));
}

// Appends, sorts and reports where the row went, found again by its key field.
AddOutcome Append(std::vector<ListRow>& rows, ListRow row, SideListKind list) {
    const SideListInfo& info = Info(list);
    const std::string key = row[info.keyColumn];
    rows.push_back(std::move(row));
    SortRows(rows, info.sortColumn);
    auto it = std::find_if(rows.begin(), rows.end(),
                           [&](const ListRow& r) { return r[info.keyColumn] == key; });
    return {AddOutcome::Added, {}, static_cast<std::size_t>(it - rows.begin())};
}

bool Folds(const Panel& panel) {
    return !panel.Os.Constants().caseSensitivePaths;
}

// Path replacement that ignores letter case only where the file system does.
std::string ReplacePath(const Panel& panel, std::string_view text, std::string_view from,
                        std::string_view to) {
    return Folds(panel) ? ReplaceAllNoCase(text, from, to) : ReplaceAll(text, from, to);
}

// False when the text is shorter than the prefix; otherwise compares just the leading part.
bool StartsWithPath(const Panel& panel, std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           (Folds(panel) ? EqualsNoCase(text.substr(0, prefix.size()), prefix)
                         : text.substr(0, prefix.size()) == prefix);
}

std::string Sep(const Panel& panel) {
    return std::string(1, panel.Os.Constants().pathSeparator);
}

}  // namespace

std::string BadCharactersMessage(const Panel& panel, const std::string& labelKey) {
    return LanguageText(panel, "sv163") + panel.Os.Constants().lineEnd +
           LanguageText(panel, labelKey);
}

bool IsAliasText(const std::string& text) {
    return OnlyOf(text, "*-.");
}

bool IsDomainFolderText(const std::string& text) {
    return OnlyOf(text, "._-:+~%&/\\");
}

// Only digits and "-/,*"; names such as "MON" are refused.
bool IsCronScheduleText(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || std::string_view("-/,*").find(c) != std::string::npos;
    });
}

bool IsFtpText(const std::string& text) {
    return OnlyOf(text, "!._-(){}[]+~#$%^&");
}

// Rows too short for `column` never match. Both sides are unquoted, so "\"a\"\"b\"" matches a"b.
bool HasKey(const std::vector<ListRow>& rows, std::size_t column, const std::string& value) {
    const std::string wanted = Unquote(value);
    return std::any_of(rows.begin(), rows.end(), [&](const ListRow& row) {
        return column < row.size() && EqualsNoCase(Unquote(row[column]), wanted);
    });
}

AddOutcome AddAlias(const Panel& panel, std::vector<ListRow>& rows, const std::string& aliasText,
                    const std::string& targetText, bool targetsAvailable) {
    const std::string alias = Trim(aliasText), target = Trim(targetText);
    // An empty field or no target domain returns the default Ignored outcome, with no message.
    if (!targetsAvailable || alias.empty() || target.empty()) return {};
    // An alias equal to its target, in any case, is refused.
    if (EqualsNoCase(alias, target)) return Refused(panel, "sv160");
    if (!IsAliasText(alias)) return Refused(BadCharactersMessage(panel, "sv59"));
    if (!IsAliasText(target)) return Refused(BadCharactersMessage(panel, "sv60"));
    if (HasKey(rows, 0, alias)) return Refused(panel, "sv164");
    return Append(rows, {alias, target}, SideListKind::Aliases);
}

AddOutcome AddDomain(const Panel& panel, std::vector<ListRow>& rows, const std::string& domainText,
                     const std::string& folderText) {
    const std::string domain = Trim(domainText), folder = Trim(folderText);
    if (domain.empty() || folder.empty()) return {};
    if (!IsDomainFolderText(folder)) return Refused(BadCharactersMessage(panel, "sv175"));
    // Letters, digits, '.' and '-' only, and the first character may not be '.' or '-'.
    if (!OnlyOf(domain, ".-") || domain.front() == '.' || domain.front() == '-') {
        return Refused(BadCharactersMessage(panel, "sv79"));
    }
    if (std::all_of(domain.begin(), domain.end(),
                    [](char c) { return (c >= '0' && c <= '9') || c == '.' || c == '-'; })) {
        return Refused(panel, "sv211");
    }
    if (HasKey(rows, 0, domain)) return Refused(panel, "sv208");
    return Append(rows, {domain, folder}, SideListKind::Domains);
}

AddOutcome AddCronJob(const Panel& panel, std::vector<ListRow>& rows, const CronSchedule& schedule,
                      const std::string& commandText) {
    const std::string command = Trim(commandText);
    // ';' separates fields in the list file, so the command may not hold one.
    if (command.empty() || command.find(';') != std::string::npos || HasLineBreak(command)) {
        return Refused(BadCharactersMessage(panel, "sv148"));
    }
    std::string joined;
    for (std::size_t i = 0; i < schedule.size(); ++i) {
        const CronFieldRange& range = kCronFields[i];
        const std::string field = Trim(schedule[i]);
        if (field.empty() || !IsCronScheduleText(field))
            return Refused(BadCharactersMessage(panel, range.labelKey));
        // What cron itself would skip: a value out of range, "*1", "1-*", a step too large.
        if (!ParseCronField(field, range)) {
            return Refused(LanguageText(panel, "cron_field") + panel.Os.Constants().lineEnd +
                           LanguageText(panel, range.labelKey) + " (" + std::to_string(range.low) +
                           "-" + std::to_string(range.high) + ")");
        }
        joined += (i ? " " : "") + field;
    }
    rows.push_back({joined, command});
    // Several jobs may share a schedule, so the new row is found by comparing the whole row rather
    // than column 0.
    SortRows(rows, 0);
    auto it = std::find(rows.begin(), rows.end(), ListRow{joined, command});
    return {AddOutcome::Added, {}, static_cast<std::size_t>(it - rows.begin())};
}

std::optional<CronSchedule> SplitCronSchedule(const std::string& schedule) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= schedule.size(); ++i) {
        // Every single space splits, so a doubled space makes an empty part: "*  * * * *" has six
        // parts and gives nullopt.
        if (i == schedule.size() || schedule[i] == ' ') {
            parts.push_back(schedule.substr(start, i - start));
            start = i + 1;
        }
    }
    if (parts.size() != 5) return std::nullopt;
    return CronSchedule{parts[0], parts[1], parts[2], parts[3], parts[4]};
}

AddOutcome AddFtpUser(const Panel& panel, std::vector<ListRow>& rows, const FtpUserEntry& entry) {
    const std::string user = Trim(entry.user), folder = Trim(entry.folder);
    std::string password = Trim(entry.password);
    if (user.empty() || folder.empty()) return Refused(panel, "sv161");
    if (!IsFtpText(user)) return Refused(BadCharactersMessage(panel, "sv43"));
    // Checked before the "-" substitution; an empty password passes, since OnlyOf is true for
    // empty text.
    if (!IsFtpText(password)) return Refused(BadCharactersMessage(panel, "sv46"));
    if (password.empty()) password = "-";
    if (HasKey(rows, 1, user)) return Refused(panel, "sv162");
    // Row layout: ":" for on or "." for off, user, password ("-" for none), "rw" or "ro", folder.
    return Append(rows,
                  {entry.on ? ":" : ".", user, password, entry.readWrite ? "rw" : "ro", folder},
                  SideListKind::FtpUsers);
}

FtpUserEntry FtpUserFromRow(const ListRow& row) {
    ListRow r = row;
    // Padding to five cells reads short rows as empty cells. Any state but ":" is off, and any
    // access but "ro", even an empty one, is read-write.
    r.resize(5);
    return {r[0] == ":", r[1], r[2] == "-" ? "" : r[2], r[3] != "ro", r[4]};
}

void ToggleFtpUser(ListRow& row) {
    if (row.size() < 2 || Trim(row[1]).empty()) return;
    row[0] = row[0] == ":" ? "." : ":";
}

AddOutcome AddLink(const Panel& panel, std::vector<ListRow>& rows, const std::string& nameText,
                   const std::string& categoryText, const std::string& targetText) {
    const std::string name = Trim(nameText), target = Trim(targetText);
    std::string category = Trim(categoryText);
    // An empty category is stored as "-".
    if (category.empty()) category = "-";
    if (name.empty() || target.empty()) return Refused(panel, "sv151");
    // Each field is checked with the label of its own entry box, so the message names the field at
    // fault.
    for (const auto& [text, label] : {std::pair<const std::string*, const char*>{&name, "sv150"},
                                      {&target, "sv148"},
                                      {&category, "sv149"}}) {
        // A line break would split the row in the list file.
        if (text->find(';') != std::string::npos || HasLineBreak(*text)) {
            return Refused(BadCharactersMessage(panel, label));
        }
    }
    if (HasKey(rows, 0, name)) return Refused(panel, "sv152");
    return Append(rows, {name, category, target}, SideListKind::Links);
}

bool IsWebAddress(const std::string& target) {
    const std::string lower = Lower(target);
    return lower.starts_with("http:") || lower.starts_with("https:");
}

bool LinkNeedsIcon(const Panel& panel, const std::string& target) {
    if (!IsWebAddress(target)) return false;
    // Either a cached .ico or a .txt marker under the MD5-derived name means no fetch is needed.
    const std::string base = panel.Path("userdata/iconcache/" + Md5Hex(target, false));
    return !FileExists(base + ".ico") && !FileExists(base + ".txt");
}

AddOutcome AddAutostart(std::vector<ListRow>& rows, const std::string& programText) {
    const std::string program = Trim(programText);
    // An exact, case-sensitive match, unlike HasKey. Both an empty name and a duplicate give
    // Ignored, not Refused.
    if (program.empty() ||
        std::any_of(rows.begin(), rows.end(), [&](const ListRow& r) { return r[0] == program; })) {
        return {};
    }
    return Append(rows, {program}, SideListKind::Autostart);
}

std::string PickedProgram(const Panel& panel, const std::string& path) {
    // The root is replaced wherever it appears: with root "/opt/p", "/opt/p/bin/ed" becomes
    // "%realprogdir%/bin/ed".
    return ReplacePath(panel, path, panel.RootDir, "%realprogdir%");
}

std::string PickedFolder(const Panel& panel, const std::string& chosen, bool realRoot) {
    const std::string sep = Sep(panel);
    // The separator is appended so that a chosen folder equal to the web folder still matches
    // WebDir + sep.
    std::string folder = (Folds(panel) ? Lower(chosen) : chosen) + sep;
    // The web folder's two spellings are replaced before the root, because the root is a prefix of
    // the web folder and would otherwise replace part of it first.
    folder = ReplacePath(panel, folder, panel.WebDir + sep, "%sitedir%" + sep);
    folder = ReplacePath(panel, folder, SettingText(panel, "sitedir") + sep, "%sitedir%" + sep);
    folder =
        ReplacePath(panel, folder, panel.RootDir, realRoot ? "%realprogdir%" : "%progdir%" + sep);
    // With root "/opt/p", "/opt/p/www" becomes "%progdir%//www/" after the root replacement, and
    // these passes reduce the doubled separator.
    for (int pass = 0; pass < 2; ++pass)
        folder = ReplaceAll(folder, sep + sep, sep);
    return folder;
}

std::optional<PickedDomainFolder> PickedDomain(const Panel& panel, const std::string& chosen) {
    const std::string sep = Sep(panel);
    std::string folder = Folds(panel) ? Lower(chosen) : chosen;
    // With WebDir "/srv/www", "/srv/www/site" becomes "/site" and suggests "site". Choosing the
    // web folder itself leaves empty text, which becomes sep and gives nullopt.
    folder = ReplacePath(panel, folder, panel.WebDir, "");
    if (folder.empty()) folder = sep;
    if (folder == sep) return std::nullopt;
    std::vector<std::string> parts = Split(sep[0], folder);
    return PickedDomainFolder{folder, parts.empty() ? std::string() : parts.back()};
}

std::optional<std::string> PickedWebFolder(const Panel& panel, const std::string& chosen) {
    const std::string sep = Sep(panel);
    std::string folder = Folds(panel) ? Lower(chosen) : chosen;
    // The root folder itself, with or without a trailing separator, gives nullopt. A folder
    // outside the root is kept absolute.
    if (folder == panel.RootDir || folder == panel.RootDir + sep) return std::nullopt;
    if (StartsWithPath(panel, folder, panel.RootDir + sep)) {
        folder.erase(0, panel.RootDir.size() + 1);
    }
    // A trailing separator is dropped, except on a one-character path.
    if (folder.size() > 1 && folder.back() == sep[0]) folder.pop_back();
    return folder;
}

bool RemoveDomainFolder(Panel& panel, const std::string& folder) {
    const fs::path web = fs::path(panel.WebDir).lexically_normal();
    const fs::path target = fs::path(panel.WebDir + Sep(panel) + folder).lexically_normal();
    // A folder such as "..\.." stays in the list, but nothing outside the web folder is deleted.
    const fs::path relative = target.lexically_relative(web);
    // Empty means the paths share no root. A leading ".." points outside the web folder, and "."
    // is the web folder itself; all three are refused.
    if (relative.empty() || *relative.begin() == ".." || relative == ".") return false;
    std::string path = target.string();
    // Without its trailing separators, the path names the link itself, so symlink_status does not
    // follow it.
    while (path.size() > 1 && path.back() == Sep(panel)[0])
        path.pop_back();
    std::error_code ec;
    // Nothing there counts as already removed.
    if (!fs::exists(fs::symlink_status(path, ec))) return true;
    // A linked folder above the domain's (domains/x a link to a project elsewhere) would take
    // the deletion into what it points to: only a link at the end of the path goes, as a link.
    fs::path above = web;
    // Checks each folder between the web folder and the target, leaving out the final part.
    for (auto part = relative.begin(); std::next(part) != relative.end(); ++part) {
        above /= *part;
        if (!fs::is_symlink(above, ec)) continue;
        panel.Log("  " + LanguageText(panel, "sv224") + " " + path + ": " + above.string() +
                  " is a link, and nothing is deleted through a link");
        return false;
    }
    return DelDir(panel, path + Sep(panel));
}

}  // namespace vantorel
