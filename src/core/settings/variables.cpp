/*
 * Turns profile settings into the values that generated configuration files need.
 * CommonPlaceholders reads a fixed set of settings once, in the order of its name table, and fills
 * %name% words through ReplacePercentWords, passing each found value to an optional guard.
 * AutoReplaceFile reads a template, prepends a notice header chosen by the target's name,
 * substitutes each line holding a '%' and writes the result. A missing or malformed setting
 * surfaces as a SettingsError whose hint names the file to edit. Helpers for settings text,
 * environment variables and removing folder trees sit alongside.
 */
#include "core/settings/variables.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <limits>

#include "base/file_io.h"
#include "core/settings/errors.h"
#include "core/settings/text.h"

namespace fs = std::filesystem;

namespace vantorel {

namespace {

// The file a setting comes from: init.ini for the panel's own keys, else the profile.
std::string SettingFileHint(const Panel& panel, const std::string& key) {
    // A key listed in PanelIniKeys is blamed on init.ini; any other key is blamed on the current
    // profile's file.
    const auto& keys = PanelIniKeys();
    if (std::find(keys.begin(), keys.end(), key) != keys.end()) return " (userdata/init.ini)";
    return " (userdata/profiles/" + panel.ProfileName + ".ini)";
}

std::string ProfileHint(const Panel& panel) {
    return " (userdata/profiles/" + panel.ProfileName + ".ini)";
}

std::string FirstChar(const std::string& text) {
    return text.substr(0, 1);
}

// Header comment lines for a generated file, chosen by the target's file name.
std::vector<std::string> HeaderFor(const Panel& panel, const std::string& target) {
    // Names match by substring, ignoring case, so "MY.INI" also matches. More than one block can
    // apply, and their lines are added in order. An unmatched name gets an empty header. For the
    // PHP names, the notice sits inside "<?php" ... "?>" so its '#' lines are PHP comments.
    const std::string name = fs::path(target).filename().string();
    auto any = [&](std::initializer_list<const char*> words) {
        for (const char* word : words) {
            if (ContainsNoCase(name, word)) return true;
        }
        return false;
    };
    std::vector<std::string> header;
    auto add = [&](std::vector<std::string> lines) {
        header.insert(header.end(), lines.begin(), lines.end());
    };
    if (any({"postgresql.conf", "redis.conf", "mongodb.conf", "pg_hba.conf", "my.ini"})) {
        add({"#"});
        add(NoticeLines(panel, "# "));
        add({"#", ""});
    }
    if (any({"php.ini"})) {
        add({";"});
        add(NoticeLines(panel, "; "));
        add({";", ""});
    }
    if (any({"Memcache.php", "config.inc.php", "config.php"})) {
        add({"<?php", "#"});
        add(NoticeLines(panel, "# "));
        add({"#", "?>"});
    }
    return header;
}

}  // namespace

// Accepts -2048 to 2047. At the top end, 2047 MB is 2146435072 bytes, below 2^31; 2048 MB would
// reach 2^31.
std::optional<std::string> MemcacheLimitProblem(long long megabytes) {
    if (megabytes < 2048 && megabytes >= -2048) return std::nullopt;
    return "The setting maxmemcache (" + std::to_string(megabytes) +
           ") must be below 2048 megabytes";
}

// Values are filled in the same order as kNames in Lookup, which finds a value by its index. A new
// placeholder needs the same position in both lists and a larger array size. All settings are read
// here, so a missing one throws even if the template never uses it.
CommonPlaceholders::CommonPlaceholders(const Panel& panel, const std::string& address,
                                       bool logSwitch) {
    const char sep = panel.Os.Constants().pathSeparator;
    auto var = [&](const char* key) -> const std::string& {
        if (!panel.Settings.IsSet(key)) {
            throw SettingsError(std::string("Index out of bound: the setting ") + key +
                                " is missing" + ProfileHint(panel));
        }
        return panel.Settings.GetVar(key);
    };
    // Stored by reference: var returns the panel's own stored string, not a copy.
    const std::string& progdir = var("progdir");
    const long long memcache = IntSetting(panel, "maxmemcache");
    if (auto problem = MemcacheLimitProblem(memcache))
        throw SettingsError(*problem + ProfileHint(panel));
    // "sqlchr" is the charset up to its first underscore: "utf8mb4_general_ci" gives "utf8mb4". A
    // charset with no underscore is used whole.
    const std::string& charset = var("mysqlcharset");
    const std::string mailer = progdir + sep + "modules" + sep + "sendmail" + sep + "sendmail" +
                               panel.Os.Constants().exeSuffix;
    values_ = {
        panel.RootDir,
        progdir,
        var("sprogdir"),
        var("dprogdir"),
        var("dsprogdir"),
        var("httpport"),
        var("httpsport"),
        var("memcacheport"),
        logSwitch ? "" : "#",
        logSwitch ? "category default { log; };\ncategory queries { log; };"
                  : "category default { log; };",
        var("postgresqlport"),
        var("mysqlport"),
        var("mongodbport"),
        var("ftpport"),
        var("ssitedir"),
        var("sitedir"),
        panel.WebDir,
        var("httpdriver"),
        var("dnsdriver"),
        var("phpdriver"),
        std::to_string(memcache * 1048576),
        var("mysql_driver"),
        var("pg_driver"),
        var("mongo_driver"),
        var("memcachedriver"),
        var("redisdriver"),
        var("redisport"),
        var("httpbackport"),
        FirstChar(progdir),
        var("maxrequests"),
        FirstChar(panel.RootDir),
        FirstChar(var("hostsfile")),
        BoolSetting(panel, "allow") ? "" : "#",
        BoolSetting(panel, "allow") ? ";" : "",
        address.empty() ? var("ip") : address,
        charset,
        charset.substr(0, charset.find('_')),
        mailer + (BoolSetting(panel, "email") ? " -t" : " -local"),
    };
}

// Names are matched ignoring case, and the first match wins. The longest name, "postgresqlport",
// has 14 characters, so anything longer is rejected without scanning.
std::optional<std::string_view> CommonPlaceholders::Lookup(std::string_view name) const {
    static constexpr std::array<std::string_view, 38> kNames = {
        "realprogdir",    "progdir",      "sprogdir",     "dprogdir",     "dsprogdir",
        "httpport",       "httpsport",    "memcacheport", "log",          "catlog",
        "postgresqlport", "mysqlport",    "mongodbport",  "ftpport",      "ssitedir",
        "sitedir",        "realsitedir",  "httpdriver",   "dnsdriver",    "phpdriver",
        "maxmemcache",    "mysql_driver", "pg_driver",    "mongo_driver", "memcachedriver",
        "redisdriver",    "redisport",    "httpbackport", "disk",         "maxrequests",
        "osdisk",         "sysdisk",      "allow",        "disallow",     "ip",
        "mysqlcharset",   "sqlchr",       "mailway"};
    if (name.empty() || name.size() > 14) return std::nullopt;
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        if (EqualsNoCase(kNames[i], name)) return values_[i];
    }
    return std::nullopt;
}

// Only known names reach the guard, which is set through Guard; SubstitutePlaceholders never sets
// one. An unknown %word% is left as written and is not checked.
void CommonPlaceholders::Apply(std::string_view line, std::string& out) const {
    ReplacePercentWords(
        line,
        [this](std::string_view name) {
            const std::optional<std::string_view> value = Lookup(name);
            if (value && guard_) guard_->Check(name, *value);
            return value;
        },
        out);
}

// CRs are removed, then lines are split at LF; Split trims and collapses doubled breaks, so a
// single blank line inside the notice disappears. An empty notice still gives one line, the prefix
// trimmed: "# " gives "#".
std::vector<std::string> NoticeLines(const Panel& panel, const std::string& prefix) {
    std::vector<std::string> lines;
    for (const std::string& part : Split('\n', ReplaceAll(SettingText(panel, "sv288"), "\r", ""))) {
        lines.push_back(prefix + part);
    }
    if (lines.empty()) lines.push_back(Trim(prefix));
    return lines;
}

// A static list built once. SettingFileHint uses it to decide which file an error message names.
const std::vector<std::string>& PanelIniKeys() {
    static const std::vector<std::string> keys = {
        "profile",   "version",     "port", "login", "pass", "web", "autostart", "admin",
        "clearlogs", "checkupdate", "skin", "wait",  "lang", "ttl", "speed"};
    return keys;
}

// SettingText gives an empty string for a missing key. LanguageText below gives the key itself, so
// an untranslated phrase shows its key.
std::string SettingText(const Panel& panel, const std::string& key) {
    return panel.Settings.IsSet(key) ? panel.Settings.GetVar(key) : std::string();
}

std::string LanguageText(const Panel& panel, const std::string& key) {
    return panel.Settings.IsSet(key) ? panel.Settings.GetVar(key) : key;
}

// Only {1} to {9} are blanks, and each is replaced by the value at that position. "{1} of {2}"
// with "3" and "5" gives "3 of 5". {0}, {10}, or a number beyond the values given is copied as
// written. Inserted values are not scanned again. The translated text is used when the key is set,
// otherwise the English text.
std::string Phrase(const Panel& panel, const std::string& key, std::string_view english,
                   std::initializer_list<std::string_view> values) {
    const std::string_view text =
        panel.Settings.IsSet(key) ? std::string_view(panel.Settings.GetVar(key)) : english;
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::size_t close = text[i] == '{' ? text.find('}', i) : std::string_view::npos;
        const std::string_view digits = close == std::string_view::npos
                                            ? std::string_view()
                                            : text.substr(i + 1, close - i - 1);
        const bool blank = digits.size() == 1 && digits[0] >= '1' && digits[0] <= '9';
        const std::size_t index = blank ? static_cast<std::size_t>(digits[0] - '1') : values.size();
        if (index < values.size()) {
            out += values.begin()[index];
            i = close;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Only numbers in the int range are accepted, although a long long is returned: "3000000000"
// throws.
long long IntSetting(const Panel& panel, const std::string& key) {
    const std::string& value = panel.Settings.GetVar(key);
    auto number = ParseInteger(value);
    if (!number || *number < std::numeric_limits<int>::min() ||
        *number > std::numeric_limits<int>::max()) {
        throw SettingsError("The setting " + key + " must be a whole number, not '" + value + "'" +
                            SettingFileHint(panel, key));
    }
    return *number;
}

// ParseBool also accepts "true" and "false" in any case, and any nonzero integer counts as true.
bool BoolSetting(const Panel& panel, const std::string& key) {
    const std::string& value = panel.Settings.GetVar(key);
    auto flag = ParseBool(value);
    if (!flag) {
        throw SettingsError("The setting " + key + " must be 1 or 0, not '" + value + "'" +
                            SettingFileHint(panel, key));
    }
    return *flag;
}

std::string SubstitutePlaceholders(const Panel& panel, const std::string& text,
                                   const std::string& address, bool logSwitch) {
    // Returning early here means text without a '%' never builds the placeholder table, which
    // throws on missing settings.
    if (text.find('%') == std::string::npos) return text;
    std::string out;
    CommonPlaceholders(panel, address, logSwitch).Apply(text, out);
    return out;
}

// Lines are split at LF only, and each line is trimmed, so indentation is lost. Inner blank lines
// stay as empty strings. A final line break adds no empty last line.
std::vector<std::string> ReadTrimmedLines(const std::string& path) {
    std::string error;
    auto content = ReadWholeFile(path, &error);
    if (!content) throw SettingsError("Cannot read " + path + ": " + error);
    // Templates saved by a Windows editor may be UTF-16; every generated file is UTF-8.
    const std::optional<std::string> decoded = DecodeText(*content);
    if (!decoded) throw SettingsError("Cannot read " + path + ": broken UTF-16");
    std::string_view text = *decoded;
    std::vector<std::string> lines;
    while (!text.empty()) {
        std::size_t newline = text.find('\n');
        lines.push_back(Trim(text.substr(0, newline)));
        text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
    }
    return lines;
}

// The placeholder table is built only at the first line holding a '%', so a template without
// placeholders needs no settings. Its guard takes the syntax from the target file. Every line,
// including the header lines, ends with the platform's line end.
void AutoReplaceFile(Panel& panel, const std::string& templatePath, const std::string& target,
                     const std::string& address, bool logSwitch) {
    panel.Trace("  Начало процесса автозамены в файле " + templatePath);
    std::vector<std::string> lines = ReadTrimmedLines(templatePath);
    const std::string& eol = panel.Os.Constants().lineEnd;
    std::string out;
    for (const std::string& line : HeaderFor(panel, target))
        out += line + eol;

    std::optional<CommonPlaceholders> table;
    std::string substituted;
    for (std::string& line : lines) {
        if (line.find('%') != std::string::npos) {
            if (!table) {
                table.emplace(panel, address, logSwitch);
                table->Guard({SyntaxOfFile(target), target, panel.Os.Constants().pathSeparator});
            }
            substituted.clear();
            table->Apply(line, substituted);
            // Some values, such as "catlog", hold a '\n', which is converted to the platform's
            // line end here.
            line = eol == "\n" ? substituted : ReplaceAll(substituted, "\n", eol);
        }
        out += line;
        out += eol;
    }
    if (IoResult written = WriteFileAtomic(target, out); !written) {
        throw SettingsError("Cannot write " + target + ": " + written.error);
    }
    panel.Trace("  Конец процесса автозамены");
}

// The value is tidied before it is set. Doubled list separators and doubled spaces collapse until
// none remain, the value is trimmed, then one leading and one trailing separator are dropped. With
// ';', ";;a;;;b;" gives "a;b". An empty result leaves the variable as it was rather than clearing
// it.
void SetEnvValue(Panel& panel, const std::string& name, const std::string& value) {
    const char sep = panel.Os.Constants().pathListSeparator;
    const std::string single(1, sep), doubled(2, sep);
    std::string result = value;
    while (result.find(doubled) != std::string::npos)
        result = ReplaceAll(result, doubled, single);
    while (result.find("  ") != std::string::npos)
        result = ReplaceAll(result, "  ", " ");
    result = Trim(result);
    if (result == single) result.clear();
    if (!result.empty() && result.front() == sep) result.erase(0, 1);
    if (!result.empty() && result.back() == sep) result.pop_back();
    if (result.empty()) {
        panel.Trace("  Значение " + name + " не установлено потому что пустое");
        return;
    }
    panel.Os.SetEnv(name, result);
    panel.Trace("  Значение " + name + " установлено в: " + result);
}

std::string GetEnvValue(const Panel& panel, const std::string& name) {
    return panel.Os.GetEnv(name).value_or("");
}

// Trailing separators are stripped, except a one-character path. Subfolders are deleted first, and
// their results are ignored. The files are deleted next. The folder itself is removed only if all
// its own files went; a subfolder left behind makes that removal fail, which is logged. Each
// failure is logged with the profile's message text. An error while listing ends the listing
// silently.
bool DelDir(Panel& panel, const std::string& dir) {
    panel.Trace("  Удаление папки " + dir);
    const char sep = panel.Os.Constants().pathSeparator;
    std::string folder = dir;
    while (folder.size() > 1 && folder.back() == sep)
        folder.pop_back();
    std::error_code ec;
    // A linked folder goes as a link: walking it would empty the folder it points to.
    if (fs::is_symlink(folder, ec)) {
        std::error_code removeError;
        if (fs::remove(folder, removeError) && !removeError) return true;
        panel.Log("  " + panel.Settings.GetVar("sv224") + " " + dir);
        return false;
    }
    bool ok = true;
    std::vector<fs::path> files;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        // A link to a folder is not entered: it goes into the file list and is removed as a link.
        if (it->is_directory(typeError) && !it->is_symlink(typeError)) {
            DelDir(panel, it->path().string() + sep);
        } else {
            files.push_back(it->path());
        }
    }
    for (const fs::path& file : files) {
        std::error_code removeError;
        if (!fs::remove(file, removeError) || removeError) {
            panel.Log("  " + panel.Settings.GetVar("sv223") + " " + file.string());
            ok = false;
        }
    }
    if (!ok) return false;
    std::error_code removeError;
    if (!fs::remove(folder, removeError) || removeError) {
        panel.Log("  " + panel.Settings.GetVar("sv224") + " " + dir);
        return false;
    }
    return true;
}

}  // namespace vantorel
