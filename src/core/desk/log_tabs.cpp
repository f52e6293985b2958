/*
 * Builds the log viewer's tabs from the panel's settings: each tab's caption, log path under
 * userdata/logs, visibility and encoding. LogTabs is rebuilt on every lookup, so LogTabOfFile,
 * LogFilesOfTab and AllLogFiles always follow the current settings. Helpers alongside pick the
 * tail length, drop partial UTF-8 characters at a tail's cut ends, list the encoding box's items,
 * and find mail files, either from a mail log line or from the caught .eml messages.
 */
#include "core/desk/log_tabs.h"

#include <algorithm>
#include <filesystem>

#include "base/file_io.h"
#include "core/settings/text.h"
#include "core/settings/variables.h"

namespace vantorel {

namespace {

// A setting that is missing or does not parse as a boolean reads as false.
bool Flag(const Panel& panel, const std::string& key) {
    return ParseBool(SettingText(panel, key)).value_or(false);
}

// An empty driver name, or "none" in any letter case, means the module is off.
bool DriverSet(const Panel& panel, const std::string& key) {
    const std::string driver = SettingText(panel, key);
    return !driver.empty() && !EqualsNoCase(driver, "none");
}

std::string LogPath(const Panel& panel, const std::string& name) {
    return panel.Path("userdata/logs/" + name);
}

}  // namespace

std::vector<LogTab> LogTabs(const Panel& panel) {
    const std::string http = SettingText(panel, "httpdriver");
    const std::string php = SettingText(panel, "phpdriver");
    const std::string mysql = SettingText(panel, "mysql_driver");
    const std::string pg = SettingText(panel, "pg_driver");
    const std::string mongo = SettingText(panel, "mongo_driver");
    const std::string memcached = SettingText(panel, "memcachedriver");
    const std::string dns = SettingText(panel, "dnsdriver");
    const std::string redis = SettingText(panel, "redisdriver");
    // Case-insensitive substring tests, so a driver name holding both words shows both servers'
    // tabs.
    const bool nginx = ContainsNoCase(http, "Nginx");
    const bool apache = ContainsNoCase(http, "Apache");
    const bool httpLog = Flag(panel, "http_log");
    const auto text = [&](const std::string& key) { return LanguageText(panel, key); };

    const std::string cronList = panel.Path("userdata/profiles/" + panel.ProfileName + "_cron.txt");
    std::error_code ec;
    const auto cronSize = std::filesystem::file_size(cronList, ec);
    // The cron tab shows only when the profile's cron list exists and is over seven bytes; a
    // missing file sets ec and hides it.
    const bool cron = !ec && cronSize > 7;
    const bool ftp =
        Flag(panel, "ftp") && FileExists(panel.Path("modules/ftp/FileZilla Server.xml"));

    using E = LogEncoding;
    // The entries must stay in index order 0 to 15, because LogFilesOfTab picks a tab by its
    // position in this vector.
    std::vector<LogTab> tabs = {
        {0, text("sv28"), "main.log", true, E::Utf8, false},
        {1, "Nginx" + text("sv32"), http + "_queries.log", nginx && httpLog, E::SystemDefault,
         false},
        {2, "Nginx" + text("sv33"), http + "_error.log", nginx, E::SystemDefault, false},
        {3, "Apache" + text("sv32"), http + "_queriesa.log", apache && httpLog, E::SystemDefault,
         false},
        {4, "Apache" + text("sv33"), http + "_errora.log", apache, E::SystemDefault, false},
        {5, text("sv31"), php + "_error.log", true, E::SystemDefault, true},
        {6, "MySQL" + text("sv32"), mysql + "_queries.log",
         DriverSet(panel, "mysql_driver") && Flag(panel, "mysql_log"), E::UserChoice, false},
        {7, "MySQL" + text("sv33"), mysql + "_error.log", DriverSet(panel, "mysql_driver"),
         E::SystemDefault, false},
        {8, "PostgreSQL", pg + "_error.log", DriverSet(panel, "pg_driver"), E::UserChoice, false},
        {9, "MongoDB", mongo + "_error.log", DriverSet(panel, "mongo_driver"), E::SystemDefault,
         false},
        {10, "Memcached", memcached + "_error.log",
         Flag(panel, "memcache_log") && DriverSet(panel, "memcachedriver"), E::SystemDefault,
         false},
        {11, text("sv35"), "FileZilla Server.log", ftp, E::Utf8, false},
        {12, text("sv215"), "cron.log", cron, E::SystemDefault, false},
        {13, text("sv34"), "mail_debug.log", true, E::UserChoice, false},
        {14, text("sv267"), dns + ".log", DriverSet(panel, "dnsdriver"), E::SystemDefault, false},
        {15, "Redis", redis + ".log", DriverSet(panel, "redisdriver"), E::SystemDefault, false},
    };
    // Entries hold bare file names until here, so every returned file is a full path and callers
    // must compare full paths.
    for (LogTab& tab : tabs)
        tab.file = LogPath(panel, tab.file);
    return tabs;
}

int LogTabOfFile(const Panel& panel, const std::string& file) {
    for (const LogTab& tab : LogTabs(panel)) {
        // Hidden tabs never match, so the log of a module that is off falls back to the main log's
        // tab.
        if (tab.visible && tab.file == file) return tab.index;
    }
    return kMainLogTab;
}

std::vector<std::string> LogFilesOfTab(const Panel& panel, int tab) {
    std::vector<std::string> files;
    // A tab number outside 0 to 15 yields no files.
    if (tab < 0 || tab >= kLogTabCount) return files;
    files.push_back(LogTabs(panel)[static_cast<std::size_t>(tab)].file);
    const std::string http = SettingText(panel, "httpdriver");
    // The two query tabs also clear the access log written beside their query log.
    if (tab == 1) files.push_back(LogPath(panel, http + "_http_access.log"));
    if (tab == 3) files.push_back(LogPath(panel, http + "_http_accessa.log"));
    return files;
}

std::vector<std::string> AllLogFiles(const Panel& panel) {
    std::vector<std::string> files;
    for (int tab = 0; tab < kLogTabCount; ++tab) {
        for (std::string& file : LogFilesOfTab(panel, tab))
            files.push_back(std::move(file));
    }
    return files;
}

std::uint64_t LogTailBytes(const Panel& panel) {
    const auto kilobytes = ParseInteger(SettingText(panel, "logreadsize"));
    // Zero, negative or unparsable values give 64 KB; "128" gives 131072 bytes.
    if (!kilobytes || *kilobytes <= 0) return 64 * 1024;
    return static_cast<std::uint64_t>(*kilobytes) * 1024;
}

std::string_view WholeUtf8Characters(std::string_view bytes, bool cutAtStart) {
    // UTF-8 continuation bytes have the bit pattern 10xxxxxx.
    const auto continuation = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
    if (cutAtStart) {
        std::size_t skip = 0;
        // A character has at most three continuation bytes, so at most three are skipped at the
        // start.
        while (skip < 3 && skip < bytes.size() && continuation(bytes[skip]))
            ++skip;
        bytes.remove_prefix(skip);
    }
    // The last lead byte, and whether its character is complete.
    std::size_t back = 0;
    while (back < 3 && back < bytes.size() && continuation(bytes[bytes.size() - 1 - back]))
        ++back;
    // Input that is empty or made only of continuation bytes is returned unchanged.
    if (back == bytes.size()) return bytes;
    const auto lead = static_cast<unsigned char>(bytes[bytes.size() - 1 - back]);
    // The byte count of the character the last lead byte begins; an ASCII lead gives 1.
    std::size_t need = 1;
    if ((lead & 0xE0) == 0xC0)
        need = 2;
    else if ((lead & 0xF0) == 0xE0)
        need = 3;
    else if ((lead & 0xF8) == 0xF0)
        need = 4;
    // A tail ending "E2 82" has back 1 and need 3, so both bytes go; a whole "E2 82 AC" has back
    // 2, and 3 is not below 3, so it stays.
    if (lead >= 0x80 && back + 1 < need) bytes.remove_suffix(back + 1);
    return bytes;
}

const std::vector<std::string>& LogEncodingChoices() {
    static const std::vector<std::string> choices = {"ANSI", "UTF8", "CP1250", "CP1251", "CP1252"};
    return choices;
}

std::string MailFileOfLine(std::string_view line) {
    // Our sendmail's line: "<date> <time>  stored <folder>/<name>.eml: from ...". The folder is
    // the root folder's, which may hold blanks.
    constexpr std::string_view kStored = "  stored ";
    if (const std::size_t at = line.find(kStored); at != std::string_view::npos) {
        const std::size_t from = at + kStored.size();
        const std::size_t end = line.find(".eml: ", from);
        if (end == std::string_view::npos) return {};
        // Adding 4 keeps ".eml" in the name.
        const std::string_view path = line.substr(from, end + 4 - from);
        // Both slash kinds separate folders, so the result is the bare file name.
        const std::size_t slash = path.find_last_of("/\\");
        return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
    }
    // A line of seven characters or fewer never names a file.
    if (line.size() <= 7) return {};
    std::vector<std::string_view> parts;
    std::size_t at = 0;
    while (true) {
        const std::size_t blank = line.find(' ', at);
        // Runs of blanks give empty parts, and these count towards the seven.
        parts.push_back(line.substr(at, blank == std::string_view::npos ? blank : blank - at));
        if (blank == std::string_view::npos) break;
        at = blank + 1;
    }
    return parts.size() >= 7 ? std::string(parts[6]) : std::string();
}

std::vector<std::string> CaughtMails(const Panel& panel) {
    struct Mail {
        std::filesystem::file_time_type time;
        std::string name;
    };
    std::vector<Mail> mails;
    std::error_code ec;
    // With an error code, a missing folder gives an empty range and no mails.
    for (const auto& entry :
         std::filesystem::directory_iterator(panel.Path("userdata/temp/email"), ec)) {
        std::error_code entryError;
        if (!entry.is_regular_file(entryError)) continue;
        const std::string name = entry.path().filename().string();
        // The ".eml" ending is matched in any letter case.
        if (name.size() < 4 || !EqualsNoCase(name.substr(name.size() - 4), ".eml")) continue;
        // When the time cannot be read, the error-code overload yields the earliest time, so such
        // a file sorts first.
        mails.push_back({entry.last_write_time(entryError), name});
    }
    std::sort(mails.begin(), mails.end(), [](const Mail& a, const Mail& b) {
        // Files written at the same time are ordered by name, so the list is the same on every
        // call.
        return a.time != b.time ? a.time < b.time : a.name < b.name;
    });
    std::vector<std::string> names;
    for (Mail& mail : mails)
        names.push_back(std::move(mail.name));
    return names;
}

}  // namespace vantorel
