/*
 * Builds the settings dialog's model from the profile's settings, init.ini, the side lists and the
 * machine, checks it, and writes it back. FillSettingsForm gathers everything into a SettingsForm,
 * the dialog edits that value, and SaveSettingsForm runs ValidateSettingsForm before turning the
 * fields into key/value lists for the profile file and init.ini. WriteFiles then hands those lists
 * to WriteIni and the rows to WriteSideList, and both skip anything that already matches the file.
 * The fixed choice lists are function-local statics, built on first use and shared by every later
 * call.
 */
#include "core/settings/settings_form.h"

#include <algorithm>
#include <filesystem>

#include "base/file_io.h"
#include "core/settings/errors.h"
#include "core/settings/ini_file.h"
#include "core/settings/language.h"
#include "core/settings/profiles.h"
#include "core/settings/side_list_editors.h"
#include "core/settings/text.h"
#include "core/settings/variables.h"

namespace fs = std::filesystem;

namespace vantorel {

namespace {

// Builds the sorted collation names: "binary", then for each character set its "_bin" name and one
// name per listed language, then the same for the Unicode sets with the shared language list, plus
// two extra names.
std::vector<std::string> MakeCollations() {
    std::vector<std::string> names = {"binary"};
    const std::vector<std::pair<const char*, std::vector<const char*>>> sets = {
        {"armscii8", {"general_ci"}},
        {"ascii", {"general_ci"}},
        {"big5", {"chinese_ci"}},
        {"cp1250", {"croatian_ci", "czech_cs", "general_ci", "polish_ci"}},
        {"cp1251", {"bulgarian_ci", "general_ci", "general_cs", "ukrainian_ci"}},
        {"cp1256", {"general_ci"}},
        {"cp1257", {"general_ci", "lithuanian_ci"}},
        {"cp850", {"general_ci"}},
        {"cp852", {"general_ci"}},
        {"cp866", {"general_ci"}},
        {"cp932", {"japanese_ci"}},
        {"dec8", {"swedish_ci"}},
        {"eucjpms", {"japanese_ci"}},
        {"euckr", {"korean_ci"}},
        {"gb2312", {"chinese_ci"}},
        {"gbk", {"chinese_ci"}},
        {"geostd8", {"general_ci"}},
        {"greek", {"general_ci"}},
        {"hebrew", {"general_ci"}},
        {"hp8", {"english_ci"}},
        {"keybcs2", {"general_ci"}},
        {"koi8r", {"general_ci"}},
        {"koi8u", {"general_ci"}},
        {"latin1",
         {"danish_ci", "general_ci", "general_cs", "german1_ci", "german2_ci", "spanish_ci",
          "swedish_ci"}},
        {"latin2", {"croatian_ci", "czech_cs", "general_ci", "hungarian_ci"}},
        {"latin5", {"turkish_ci"}},
        {"latin7", {"estonian_cs", "general_ci", "general_cs"}},
        {"macce", {"general_ci"}},
        {"macroman", {"general_ci"}},
        {"sjis", {"japanese_ci"}},
        {"swe7", {"swedish_ci"}},
        {"tis620", {"thai_ci"}},
    };
    // Each set contributes its "_bin" name plus one name per language, so "latin1" gives
    // latin1_bin and seven more, eight names in all.
    for (const auto& [set, languages] : sets) {
        names.push_back(std::string(set) + "_bin");
        for (const char* language : languages)
            names.push_back(std::string(set) + "_" + language);
    }
    static constexpr const char* kUnicode[] = {
        "czech_ci",     "danish_ci",    "esperanto_ci", "estonian_ci",   "general_ci",
        "hungarian_ci", "icelandic_ci", "latvian_ci",   "lithuanian_ci", "persian_ci",
        "polish_ci",    "roman_ci",     "romanian_ci",  "sinhala_ci",    "slovak_ci",
        "slovenian_ci", "spanish2_ci",  "spanish_ci",   "swedish_ci",    "turkish_ci",
        "unicode_ci"};
    // Each of these five sets gets "_bin" plus all 21 entries of kUnicode, so 22 names per set and
    // 110 for the group.
    for (const char* set : {"ucs2", "utf16", "utf32", "utf8", "utf8mb4"}) {
        names.push_back(std::string(set) + "_bin");
        for (const char* language : kUnicode)
            names.push_back(std::string(set) + "_" + language);
    }
    names.push_back("ucs2_general_mysql500_ci");
    names.push_back("utf8_general_mysql500_ci");
    // Sorting puts "binary" among the others by plain byte order instead of at the front.
    std::sort(names.begin(), names.end());
    return names;
}

// A missing or unparsable setting reads as false.
bool Flag(const Panel& panel, const char* key) {
    return ParseBool(SettingText(panel, key)).value_or(false);
}

// A missing or unparsable setting reads as 0, and the 64-bit parse result is narrowed to int.
int Index(const Panel& panel, const char* key) {
    return static_cast<int>(ParseInteger(SettingText(panel, key)).value_or(0));
}

// A-Z without the letters in use, but always the profile's own letter.
std::vector<std::string> DriveLetters(const Panel& panel, const std::string& current) {
    std::vector<std::string> letters;
    for (char c = 'A'; c <= 'Z'; ++c) {
        std::string letter(1, c);
        // The profile's own letter is compared in upper case, so a stored "d" keeps D in the list
        // even when D already has a target. Every other letter is offered only when the OS reports
        // no target for it.
        if (letter == Upper(current) || !panel.Os.DriveTarget(Lower(letter))) {
            letters.push_back(letter);
        }
    }
    return letters;
}

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

std::string Bool(bool value) {
    return value ? "1" : "0";
}

// A value must stay on its line: a line break would start a key of its own.
std::string OneLine(std::string text) {
    // Each CR and each LF becomes one blank, so "a\r\nb" turns into "a  b" and keeps its length.
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return text;
}

// Accepts only ASCII letters and digits, blank, . _ - : + ~ % & and backslash, plus the platform's
// path separator. An empty text passes, because all_of is true on an empty range.
bool IsWebFolderText(const Panel& panel, const std::string& text) {
    const char sep = panel.Os.Constants().pathSeparator;
    return std::all_of(text.begin(), text.end(), [&](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view(" ._-:+~%&\\").find(c) != std::string_view::npos || c == sep;
    });
}

// Trims the text and drops one trailing separator or backslash, so "www\\" becomes "www". A lone
// "\\" is kept, because the size must be above 1.
std::string WebFolderField(const Panel& panel, const std::string& text) {
    std::string folder = Trim(text);
    const char sep = panel.Os.Constants().pathSeparator;
    if (folder.size() > 1 && (folder.back() == sep || folder.back() == '\\')) folder.pop_back();
    return folder;
}

// Returns "none" for an out-of-range index, which includes the -1 that ListBuilds sets on an empty
// required list. It also returns "none" for the "not used" entry of an optional list, so the
// result is always something the save can write.
const std::string& Chosen(const BuildChoice& choice) {
    static const std::string kNone = "none";
    if (choice.index < 0 || choice.index >= static_cast<int>(choice.items.size())) return kNone;
    if (choice.optional && choice.index == 0) return kNone;
    return choice.items[choice.index];
}

// Pairs a string member of SettingsForm with the language key of its label, so one loop can check
// every strict integer field and name the right one in its error.
struct IntegerField {
    const std::string SettingsForm::*field;
    const char* labelKey;
};

// The autostart delay has no label text of its own; its page's caption names it.
constexpr IntegerField kIntegerFields[] = {
    {&SettingsForm::maxmemcache, "sv235"}, {&SettingsForm::cgiprocess, "sv234"},
    {&SettingsForm::autowait, "sv240"},    {&SettingsForm::start, "sv233"},
    {&SettingsForm::maxrequests, "sv277"}, {&SettingsForm::wait, "sv254"},
};

// Precondition: the text parses, since the optional is dereferenced without a check. Every caller
// passes a field that ValidateSettingsForm has already checked.
std::string Integer(const std::string& text) {
    return std::to_string(*ParseInteger(text));
}

// Keys whose value already reads the same are left alone, so a save of an unchanged field keeps
// its line exactly as it was (blanks, quotes and all).
std::vector<IniValue> Changed(const std::string& path, std::vector<IniValue> values) {
    // The file is read once and every candidate is compared against that snapshot.
    const IniFile current = IniFile::Load(path);
    std::erase_if(values, [&](const IniValue& v) {
        // Stands for a key absent from the file, so a missing key is never taken to equal an empty
        // value and is always written.
        static const std::string kMissing = "\x01missing";
        std::string now = current.ReadString(v.section, v.key, kMissing);
        std::string written = v.value;
        // The file's reading is compared with the value stripped of its surrounding quotes, so a
        // key saved as "abc" and read back as abc counts as unchanged.
        if (written.size() >= 2 && written.front() == '"' && written.back() == '"') {
            written = written.substr(1, written.size() - 2);
        }
        return now != kMissing && now == written;
    });
    return values;
}

void WriteIni(const std::string& path, std::vector<IniValue> values) {
    // When every value matches the file, nothing is written and the file is not touched. A failed
    // write is thrown as SettingsError, which SaveSettingsForm turns into a FormError.
    values = Changed(path, std::move(values));
    if (values.empty()) return;
    if (IoResult written = WriteIniValues(path, values); !written) {
        throw SettingsError("Cannot write " + path + ": " + written.error);
    }
}

// A list is written only when its rows differ from the file's (in any order), so an untouched
// list keeps its bytes and an empty list that was never there is not made.
void WriteSideList(const Panel& panel, const std::string& profile, SideListKind list,
                   const std::vector<ListRow>& rows) {
    const std::string path = SideListPath(panel, profile, list);
    const std::string& eol = panel.Os.Constants().lineEnd;
    // Both row sets are sorted on the list's sort column only for the comparison. The text that
    // gets written comes from `rows` in the order the form holds them.
    std::vector<ListRow> sorted = rows, current = ReadSideList(path, list);
    SortRows(sorted, Info(list).sortColumn);
    SortRows(current, Info(list).sortColumn);
    const std::string text = SideListText(rows, list, eol);
    // The write is skipped when the sorted texts match and either the file exists or the file had
    // no rows. When nothing is there and `rows` is empty, this leaves a missing file missing.
    if (SideListText(current, list, eol) == SideListText(sorted, list, eol) &&
        (FileExists(path) || current.empty())) {
        return;
    }
    // The write goes through WriteFileAtomic with the list kind's own access setting. A failure
    // becomes a SettingsError for the caller.
    if (IoResult written = WriteFileAtomic(path, text, {}, SideListAccess(list)); !written) {
        throw SettingsError("Cannot write " + path + ": " + written.error);
    }
}

bool IsAbsolute(const std::string& path) {
    // Any colon counts as absolute, so "C:\\www" and even "a:b" count, as does a leading slash.
    // Anything else is taken relative to the panel folder.
    return path.find(':') != std::string::npos || (!path.empty() && path.front() == '/');
}

}  // namespace

// The order here fixes the numbers stored in SettingsForm::httpcharset: position i is stored as i
// + 1, and 0 is kept for "not set".
const std::vector<std::string>& HttpCharsets() {
    static const std::vector<std::string> kCharsets = {
        "big5",         "cp-866",       "dos-720",      "dos-862",      "gb2312",
        "iso-8859-1",   "iso-8859-2",   "iso-8859-3",   "iso-8859-4",   "iso-8859-5",
        "iso-8859-6",   "iso-8859-7",   "iso-8859-8",   "iso-8859-9",   "iso-8859-13",
        "iso-2022-jp",  "iso-2022-kr",  "koi8-r",       "koi8-u",       "MacCyrillic",
        "us-ascii",     "utf-8",        "utf-16",       "windows-874",  "windows-1250",
        "windows-1251", "windows-1252", "windows-1253", "windows-1254", "windows-1255",
        "windows-1256", "windows-1257", "windows-1258"};
    return kCharsets;
}

const std::vector<std::string>& MysqlCollations() {
    // Built on first call and shared after that.
    static const std::vector<std::string> kCollations = MakeCollations();
    return kCollations;
}

// Each preset is one space-separated list of folder names. Backslashes mark nested folders, the
// same form the save gives `folders`.
const std::vector<std::string>& FolderPresets() {
    static const std::vector<std::string> kPresets = {
        "public_html htdocs httpdocs", "public_html www\\htdocs http htdocs httpdocs public",
        "public_html www\\htdocs www http htdocs docs web httpdocs public html site"};
    return kPresets;
}

const std::vector<std::string>& SkinNames() {
    static const std::vector<std::string> kSkins = {
        "Amakrits",   "Amethyst Kamri", "Auric",
        "Carbon",     "Glossy",         "Light",
        "Luna",       "Sapphire Kamri", "Smokey Quartz Kamri",
        "TabletDark", "Turquoise Gray", "Windows"};
    return kSkins;
}

// Lists the direct subfolders of modules/<kind> whose names contain any filter, ignoring case. An
// empty filter list accepts every folder. An iteration error simply ends the listing.
BuildChoice ListBuilds(const Panel& panel, const std::string& kind,
                       const std::vector<std::string>& filters, bool optional,
                       const std::string& setting) {
    BuildChoice choice;
    choice.optional = optional;
    std::error_code ec;
    for (fs::directory_iterator it(panel.Path("modules/" + kind), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        bool wanted = filters.empty() ||
                      std::any_of(filters.begin(), filters.end(), [&](const std::string& filter) {
                          return ContainsNoCase(name, filter);
                      });
        // Only folders are listed. Plain files pass the filter test but are never added.
        if (it->is_directory(ec) && wanted) {
            choice.items.push_back(name);
        }
    }
    std::sort(choice.items.begin(), choice.items.end());
    // The "not used" text goes in after sorting, so it stays at index 0 whatever it reads.
    if (optional) choice.items.insert(choice.items.begin(), LanguageText(panel, "sv279"));
    // The search starts after the "not used" entry, so a setting that happens to equal that text
    // cannot select it.
    auto found = std::find(choice.items.begin() + (optional ? 1 : 0), choice.items.end(), setting);
    // A setting of "none" is never matched, even if a folder of that name exists.
    if (found != choice.items.end() && setting != "none") {
        choice.index = static_cast<int>(found - choice.items.begin());
    } else {
        // With no match, an optional list falls back to "not used" and a required one to its last
        // build. With items {"Apache-2.2","Apache-2.4"} and an unknown setting, index 1 is chosen.
        // An empty required list gets -1, which Chosen turns into "none".
        choice.index = optional ? 0 : static_cast<int>(choice.items.size()) - 1;
    }
    return choice;
}

std::string NormalizeAddress(const Panel& panel, const std::string& text) {
    std::string ip = Trim(text);
    // The dialog's "all addresses" text is checked before any rewriting, so it maps to "*" only
    // when it matches exactly after trimming.
    if (ip == LanguageText(panel, "sv265")) return "*";
    ip = ReplaceAll(ReplaceAll(ip, ",", "."), " ", "");
    if (ip == "0.0.0.0" || ip == "*") return "*";
    if (std::count(ip.begin(), ip.end(), '.') != 3) return "127.0.0.1";
    return ip;
}

SettingsForm FillSettingsForm(Panel& panel, const std::vector<std::string>& domains) {
    SettingsForm f;
    f.profiles = ListProfiles(panel);
    f.profile = panel.ProfileName;

    // The remote-control fields come from init.ini with their own defaults: port 1515, login
    // admin, empty password, remote control off.
    const IniFile init = IniFile::Load(panel.Path("userdata/init.ini"));
    f.port = init.ReadString("main", "port", "1515");
    f.login = init.ReadString("main", "login", "admin");
    f.pass = init.ReadString("main", "pass", "");
    f.web = init.ReadBool("main", "web", false);

    f.autostart = Flag(panel, "autostart");
    // The log-on start is read from the OS each time rather than from a setting. The save compares
    // against the same OS query.
    f.autorun = panel.Os.IsAutorun(panel.Title, panel.ExeHash);
    f.checkupdate = Flag(panel, "checkupdate");
    f.clearlogs = Flag(panel, "clearlogs");
    f.admin = Flag(panel, "admin");
    f.wait = SettingText(panel, "wait");
    f.skins = SkinNames();
    f.skin = SettingText(panel, "skin");
    f.languages = ListLanguages(panel);
    f.lang = panel.LangName;

    f.crdisk = Index(panel, "crdisk");
    f.vdisk = Upper(SettingText(panel, "vdisk"));
    f.driveLetters = DriveLetters(panel, f.vdisk);
    f.crpath = Index(panel, "crpath");
    f.debugmode = Flag(panel, "debugmode");
    f.astart = Flag(panel, "astart");
    f.selfhosts = Flag(panel, "selfhosts");
    f.https = Flag(panel, "https");
    // The stored key means remote access is allowed, and the form holds the opposite, so the save
    // writes !localOnly back.
    f.localOnly = !Flag(panel, "allow");
    f.addresses.emplace_back("127.0.0.1", LanguageText(panel, "sv263"));
    for (const InterfaceAddress& a : panel.Os.ListInterfaceAddresses()) {
        if (a.address != "127.0.0.1" && !a.description.empty()) {
            f.addresses.emplace_back(a.address, a.description);
        }
    }
    f.addresses.emplace_back(LanguageText(panel, "sv265"), LanguageText(panel, "sv264"));
    f.ip = SettingText(panel, "real_ip");
    // A stored "*" is shown as the "all addresses" text. NormalizeAddress maps that text back to
    // "*" on save.
    if (f.ip == "*") f.ip = LanguageText(panel, "sv265");
    f.webdir = SettingText(panel, "webdir");
    for (std::size_t i = 0; i < kPortKeys.size(); ++i)
        f.ports[i] = SettingText(panel, kPortKeys[i]);

    f.http = ListBuilds(panel, "http", {}, false, SettingText(panel, "httpdriver"));
    f.php = ListBuilds(panel, "php", {}, false, SettingText(panel, "phpdriver"));
    // The builds the start's compatibility rules refuse with the usual partners say so.
    const auto hint = [&panel](BuildChoice& choice, std::initializer_list<const char*> marks,
                               const char* textKey) {
        // Adds exactly one hint per item, empty for unmarked builds, so hints[i] stays aligned
        // with items[i]. The mark is found by a case-insensitive substring test.
        for (const std::string& item : choice.items) {
            const bool marked = std::any_of(marks.begin(), marks.end(), [&](const char* mark) {
                return ContainsNoCase(item, mark);
            });
            choice.hints.push_back(
                marked ? LanguageText(panel, "sv275") + LanguageText(panel, textKey) : "");
        }
    };
    hint(f.http, {"Apache-2.4"}, "sv274");
    hint(f.php, {"PHP-5.5", "PHP-5.6"}, "sv273");
    // MySQL and MariaDB builds share the database folder and the one mysql_driver setting.
    // PostgreSQL and MongoDB are told apart from them only by the name filter.
    f.mysql = ListBuilds(panel, "database", {"mysql", "mariadb"}, true,
                         SettingText(panel, "mysql_driver"));
    f.postgresql =
        ListBuilds(panel, "database", {"postgresql"}, true, SettingText(panel, "pg_driver"));
    f.mongodb =
        ListBuilds(panel, "database", {"mongodb"}, true, SettingText(panel, "mongo_driver"));
    f.memcached = ListBuilds(panel, "memcached", {}, true, SettingText(panel, "memcachedriver"));
    f.redis = ListBuilds(panel, "redis", {}, true, SettingText(panel, "redisdriver"));
    f.dns = ListBuilds(panel, "dns", {}, true, SettingText(panel, "dnsdriver"));
    f.http_log = Flag(panel, "http_log");
    f.mysql_log = Flag(panel, "mysql_log");
    f.postgresql_log = Flag(panel, "postgresql_log");
    f.mongodb_log = Flag(panel, "mongodb_log");
    f.memcache_log = Flag(panel, "memcache_log");
    f.dns_log = Flag(panel, "dns_log");

    f.hdomains = Flag(panel, "hdomains");
    f.showswitch = Flag(panel, "showswitch");
    f.balloon = Flag(panel, "balloon");
    f.showfvr = Flag(panel, "showfvr");
    f.showprogs = Flag(panel, "showprogs");
    f.favorite = Flag(panel, "favorite");
    f.sbrowser = Flag(panel, "sbrowser");
    f.stext = Flag(panel, "stext");
    f.sfilebrowser = Flag(panel, "sfilebrowser");
    f.browser = SettingText(panel, "browser");
    f.textred = SettingText(panel, "textred");
    f.filebrowser = SettingText(panel, "filebrowser");

    const std::vector<std::string>& charsets = HttpCharsets();
    auto charset = std::find(charsets.begin(), charsets.end(), SettingText(panel, "httpcharset"));
    // An unknown or empty setting maps to 0, "not set". Otherwise the position is shifted by one,
    // so "utf-8" at position 21 is stored as 22.
    f.httpcharset =
        charset == charsets.end() ? 0 : static_cast<int>(charset - charsets.begin()) + 1;
    f.mysqlcharset = SettingText(panel, "mysqlcharset");

    f.ftp = Flag(panel, "ftp");
    f.ftpconnecttimeout = SettingText(panel, "ftpconnecttimeout");
    f.ftpcommandtimeout = SettingText(panel, "ftpcommandtimeout");

    f.email = Index(panel, "email");
    f.debugmail = Flag(panel, "debugmail");
    f.smtp_server = SettingText(panel, "smtp_server");
    f.smtp_port = SettingText(panel, "smtp_port");
    f.force_sender = SettingText(panel, "force_sender");
    f.auth_username = SettingText(panel, "auth_username");
    f.auth_password = SettingText(panel, "auth_password");
    f.smtp_ssl = Index(panel, "smtp_ssl");
    f.pop3_server = SettingText(panel, "pop3_server");
    f.pop3_username = SettingText(panel, "pop3_username");
    f.pop3_password = SettingText(panel, "pop3_password");

    // Each side list is read for the current profile and sorted on its sort column, the same order
    // WriteSideList compares in.
    auto load = [&](SideListKind list) {
        std::vector<ListRow> rows = ReadSideList(SideListPath(panel, f.profile, list), list);
        SortRows(rows, Info(list).sortColumn);
        return rows;
    };
    f.ftpusers = load(SideListKind::FtpUsers);
    f.links = load(SideListKind::Links);
    f.domains = load(SideListKind::Domains);
    f.aliases = load(SideListKind::Aliases);
    f.cron = load(SideListKind::Cron);
    f.autostartList = load(SideListKind::Autostart);
    f.sitephp = load(SideListKind::SitePhp);
    f.crdomain = Index(panel, "crdomain");
    f.folders = SettingText(panel, "folders");
    // Each discovered domain is an alias target once, and an alias name twice: "example.org" adds
    // "example.org" and "*.example.org".
    for (const std::string& domain : domains) {
        f.aliasTargets.push_back(domain);
        f.aliasNames.push_back(domain);
        f.aliasNames.push_back("*." + domain);
    }

    f.emformat = SettingText(panel, "emformat");
    f.maxmemcache = SettingText(panel, "maxmemcache");
    f.start = SettingText(panel, "start");
    f.maxrequests = SettingText(panel, "maxrequests");
    f.logreadsize = SettingText(panel, "logreadsize");
    f.cgiprocess = SettingText(panel, "cgiprocess");
    f.speed = Flag(panel, "speed");
    f.autowait = SettingText(panel, "autowait");
    return f;
}

std::optional<FormError> ValidateSettingsForm(const Panel& panel, const SettingsForm& form) {
    // The folder is trimmed before the character check, so leading and trailing blanks never fail
    // it.
    if (!IsWebFolderText(panel, Trim(form.webdir))) {
        return FormError{BadCharactersMessage(panel, "sv81")};
    }
    // Fields are checked in table order and the first one that fails stops the check. Only that
    // field is named in the error.
    for (const IntegerField& field : kIntegerFields) {
        if (!ParseInteger(form.*field.field)) {
            return FormError{BadCharactersMessage(panel, field.labelKey)};
        }
    }
    // Saved, a value the start refuses would stop every start (and the autostart list).
    if (auto problem = MemcacheLimitProblem(*ParseInteger(form.maxmemcache))) {
        return FormError{*problem};
    }
    return std::nullopt;
}

namespace {
void WriteFiles(Panel& panel, const SettingsForm& f, const std::string& profile,
                std::vector<IniValue> p, const std::vector<IniValue>& init);
}  // namespace

// Nothing is written unless validation passes. Once it has, each file is written in turn, and a
// write error returns a FormError after any earlier files have already been written.
std::optional<FormError> SaveSettingsForm(Panel& panel, const SettingsForm& f,
                                          const std::string& profile) {
    if (auto error = ValidateSettingsForm(panel, f)) return error;
    // The folder is trimmed and loses one trailing separator here. The same cleaning is repeated
    // in WriteFiles for the folder it creates.
    const std::string webdir = WebFolderField(panel, f.webdir);
    // `text` trims and flattens line breaks. `quoted` does that and then wraps the result in
    // double quotes.
    auto text = [](const std::string& value) { return OneLine(Trim(value)); };
    auto quoted = [&](const std::string& value) { return Quoted(text(value)); };

    std::vector<IniValue> p;
    auto main = [&](const char* key, std::string value) {
        p.push_back({"main", key, std::move(value)});
    };
    main("debugmode", Bool(f.debugmode));
    main("https", Bool(f.https));
    main("astart", Bool(f.astart));
    main("logreadsize", text(f.logreadsize));
    for (std::size_t i = 0; i < kPortKeys.size(); ++i)
        p.push_back({"ports", kPortKeys[i], text(f.ports[i])});
    main("allow", Bool(!f.localOnly));
    main("emformat", quoted(f.emformat));
    main("maxmemcache", Integer(f.maxmemcache));
    main("cgiprocess", Integer(f.cgiprocess));
    main("autowait", Integer(f.autowait));
    // The value is raised to at least 5, so an entry of "3" is saved as "5" while "12" is kept.
    main("start", std::to_string(std::max(5LL, *ParseInteger(f.start))));
    main("crdisk", std::to_string(f.crdisk));
    // The drive letter is shown in upper case but stored in lower case inside quotes, so "D"
    // becomes "\"d\"".
    main("vdisk", Quoted(Lower(text(f.vdisk))));
    main("crpath", std::to_string(f.crpath));
    main("maxrequests", Integer(f.maxrequests));
    main("crdomain", std::to_string(f.crdomain));
    main("ip", Quoted(NormalizeAddress(panel, f.ip)));
    // An empty folder is saved as the unquoted name domains, and any other folder is quoted.
    main("webdir", webdir.empty() ? "domains" : Quoted(OneLine(webdir)));
    // Forward slashes become backslashes before the usual trim and quoting, so "www/htdocs" is
    // stored as "www\\htdocs".
    main("folders", Quoted(text(ReplaceAll(f.folders, "/", "\\"))));
    main("httpdriver", Quoted(Chosen(f.http)));
    main("phpdriver", Quoted(Chosen(f.php)));
    for (auto [key, choice] : {std::pair{"mysql_driver", &f.mysql},
                               {"pg_driver", &f.postgresql},
                               {"mongo_driver", &f.mongodb},
                               {"memcachedriver", &f.memcached},
                               {"redisdriver", &f.redis},
                               {"dnsdriver", &f.dns}}) {
        const std::string& build = Chosen(*choice);
        // "none" is written bare and a build name is written in quotes.
        main(key, build == "none" ? build : Quoted(build));
    }
    for (auto [key, value] : {std::pair{"http_log", f.http_log},
                              {"mysql_log", f.mysql_log},
                              {"postgresql_log", f.postgresql_log},
                              {"mongodb_log", f.mongodb_log},
                              {"dns_log", f.dns_log},
                              {"memcache_log", f.memcache_log},
                              {"debugmail", f.debugmail},
                              {"showfvr", f.showfvr},
                              {"showprogs", f.showprogs},
                              {"hdomains", f.hdomains},
                              {"showswitch", f.showswitch},
                              {"favorite", f.favorite},
                              {"selfhosts", f.selfhosts},
                              {"balloon", f.balloon},
                              {"sbrowser", f.sbrowser && !Trim(f.browser).empty()}}) {
        main(key, Bool(value));
    }
    main("sfilebrowser", Bool(f.sfilebrowser && !Trim(f.filebrowser).empty()));
    main("filebrowser", quoted(f.filebrowser));
    main("browser", quoted(f.browser));
    main("stext", Bool(f.stext && !Trim(f.textred).empty()));
    main("textred", quoted(f.textred));
    main("mysqlcharset", text(f.mysqlcharset));
    // The stored number is mapped back through the list with a one-step offset, so 22 writes
    // "utf-8". Values of 0 or below write notset. at() throws for a number past the end.
    main("httpcharset",
         f.httpcharset <= 0 ? std::string("notset") : Quoted(HttpCharsets().at(f.httpcharset - 1)));
    p.push_back({"ftp", "ftp", Bool(f.ftp)});
    p.push_back({"ftp", "ftpconnecttimeout", text(f.ftpconnecttimeout)});
    p.push_back({"ftp", "ftpcommandtimeout", text(f.ftpcommandtimeout)});
    main("email", std::to_string(f.email));
    p.push_back({"sendmail", "smtp_ssl", std::to_string(f.smtp_ssl)});
    for (auto [key, value] : {std::pair{"smtp_server", &f.smtp_server},
                              {"smtp_port", &f.smtp_port},
                              {"auth_username", &f.auth_username},
                              {"auth_password", &f.auth_password},
                              {"pop3_server", &f.pop3_server},
                              {"pop3_username", &f.pop3_username},
                              {"pop3_password", &f.pop3_password},
                              {"force_sender", &f.force_sender}}) {
        p.push_back({"sendmail", key, quoted(*value)});
    }

    // These keys go to init.ini rather than the profile file. wait was checked as a strict integer
    // by ValidateSettingsForm.
    const std::vector<IniValue> init = {
        {"main", "port", text(f.port)},           {"main", "login", quoted(f.login)},
        {"main", "pass", quoted(f.pass)},         {"main", "web", Bool(f.web)},
        {"main", "autostart", Bool(f.autostart)}, {"main", "admin", Bool(f.admin)},
        {"main", "clearlogs", Bool(f.clearlogs)}, {"main", "checkupdate", Bool(f.checkupdate)},
        {"main", "lang", text(f.lang)},           {"main", "skin", quoted(f.skin)},
        {"main", "wait", Integer(f.wait)},        {"main", "speed", Bool(f.speed)},
    };

    try {
        WriteFiles(panel, f, profile, std::move(p), init);
    } catch (const SettingsError& error) {
        return FormError{error.what()};
    }
    return std::nullopt;
}

namespace {

// The profile file, its side lists, init.ini and the links list, in this order.
void WriteFiles(Panel& panel, const SettingsForm& f, const std::string& profile,
                std::vector<IniValue> p, const std::vector<IniValue>& init) {
    // The profile's file is written first. A throw from any write stops the files after it, and
    // the globals, folder and log-on changes below as well.
    WriteIni(panel.Path("userdata/profiles/" + profile + ".ini"), std::move(p));
    WriteSideList(panel, profile, SideListKind::Autostart, f.autostartList);
    WriteSideList(panel, profile, SideListKind::Aliases, f.aliases);
    WriteSideList(panel, profile, SideListKind::Domains, f.domains);
    WriteSideList(panel, profile, SideListKind::Cron, f.cron);
    WriteSideList(panel, profile, SideListKind::FtpUsers, f.ftpusers);
    WriteSideList(panel, profile, SideListKind::SitePhp, f.sitephp);
    WriteIni(panel.Path("userdata/init.ini"), init);

    // The remote-control globals take the trimmed values only after init.ini has been written, so
    // a failed write leaves them unchanged.
    panel.RemotePort = Trim(f.port);
    panel.RemoteLogin = Trim(f.login);
    panel.RemotePassword = Trim(f.pass);
    // The host's answer becomes the enabled flag, so it can differ from what the form asked for.
    panel.RemoteEnabled = panel.Host.SetRemoteControl(f.web);

    WriteSideList(panel, profile, SideListKind::Links, f.links);

    // Folder creation errors are ignored. An absolute path gets every missing parent, while a
    // relative one gets a single folder under the panel folder.
    if (const std::string webdir = WebFolderField(panel, f.webdir); !webdir.empty()) {
        std::error_code ignored;
        if (IsAbsolute(webdir)) {
            fs::create_directories(webdir, ignored);
        } else {
            fs::create_directory(panel.Path(webdir), ignored);
        }
    }
    // The log-on entry is touched only when the form disagrees with what the OS reports right now.
    if (f.autorun != panel.Os.IsAutorun(panel.Title, panel.ExeHash)) {
        panel.Os.SetAutorun(panel.Title, panel.ExeHash, panel.Os.ExecutablePath(), f.autorun);
    }
}

}  // namespace

std::string SitePhpChoice(const SettingsForm& form, const std::string& site) {
    for (const ListRow& row : form.sitephp) {
        // The first row whose trimmed site matches, ignoring case, and has a non-blank build wins.
        // Rows need at least two columns.
        if (EqualsNoCase(Trim(row[0]), site) && !Trim(row[1]).empty()) return Trim(row[1]);
    }
    // A site with no build of its own gets the profile's build, or "none" when there is none.
    return Chosen(form.php);
}

void SetSitePhpChoice(SettingsForm& form, const std::string& site, const std::string& build) {
    // Every row for the site goes first, so a site never ends up with two rows.
    std::erase_if(form.sitephp,
                  [&](const ListRow& row) { return EqualsNoCase(Trim(row[0]), site); });
    // An empty build or the profile's own build adds no row, leaving the site on the profile's
    // build.
    if (!build.empty() && build != Chosen(form.php)) form.sitephp.push_back({site, build});
    // The list is re-sorted so it matches the order FillSettingsForm loads and WriteSideList
    // compares.
    SortRows(form.sitephp, Info(SideListKind::SitePhp).sortColumn);
}

}  // namespace vantorel
