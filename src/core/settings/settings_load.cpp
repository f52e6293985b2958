/*
 * Fills the panel's settings table from the current profile and init.ini, then derives path
 * variables from those raw values. LoadSettings clears the table and reads the profile's main,
 * ports, ftp and sendmail sections, requiring every port key. It then reads init.ini's main
 * section and calls DeriveVariables. DeriveVariables chooses how the root folder is spelled
 * (virtual drive, access path or real root) through UsesVirtualDrive and UsesAccessPath.
 * LoadSettings finally turns any driver name whose module folder is missing into "none".
 * ChangeLang runs LoadSettings first, then the language file, the tray hint and the update timer.
 */
#include "core/settings/settings_load.h"

#include <array>
#include <filesystem>

#include "base/file_io.h"
#include "core/settings/errors.h"
#include "core/settings/ini_file.h"
#include "core/settings/language.h"
#include "core/settings/text.h"
#include "core/settings/variables.h"

namespace vantorel {

namespace {

// The same folder by its spelling: "." and ".." parts and trailing separators do not count.
bool SamePathText(const std::string& a, const std::string& b) {
    // lexically_normal folds "." and ".." parts. The loop then strips trailing separators but
    // keeps a lone one. For example, "/home/u/" and "/home/u/." both become "/home/u", while "/"
    // stays "/".
    auto normal = [](const std::string& path) {
        std::string text = std::filesystem::path(path).lexically_normal().string();
        while (text.size() > 1 && (text.back() == '/' || text.back() == '\\'))
            text.pop_back();
        return text;
    };
    return normal(a) == normal(b);
}

// Keys of the profile's [main] section copied into Settings; a key absent from the file becomes an
// empty string, since the default passed to ReadString is "".
constexpr std::array kProfileMainKeys = {
    "autowait",     "start",          "allow",        "emformat",    "maxmemcache",
    "cgiprocess",   "pginitencode",   "pginitlocale", "ip",          "mysql_driver",
    "pg_driver",    "mongo_driver",   "redisdriver",  "debugmail",   "http_log",
    "mysql_log",    "postgresql_log", "mongodb_log",  "dns_log",     "redis_log",
    "memcache_log", "mysqlcharset",   "phpdriver",    "httpdriver",  "memcachedriver",
    "dnsdriver",    "httpcharset",    "logreadsize",  "showversion", "astart",
    "crdisk",       "crpath",         "crdomain",     "showfvr",     "showprogs",
    "hdomains",     "balloon",        "favorite",     "showswitch",  "debugmode",
    "stext",        "sbrowser",       "email",        "vdisk",       "selfhosts",
    "webdir",       "browser",        "textred",      "filebrowser", "sfilebrowser",
    "folders",      "fzone",          "maxrequests",  "https"};

// Keys of the profile's [sendmail] section, read the same way with empty defaults.
constexpr std::array kSendmailKeys = {"smtp_server",   "smtp_port",     "auth_username",
                                      "auth_password", "smtp_ssl",      "pop3_server",
                                      "pop3_username", "pop3_password", "force_sender"};

// Keys LoadSettings demands from [ports]; unlike the main keys, each must be present or the load
// throws.
constexpr std::array kPortKeys = {"httpport",     "httpsport",      "httpbackport", "phpport",
                                  "mysqlport",    "postgresqlport", "mongodbport",  "redisport",
                                  "memcacheport", "ftpport",        "sftpport"};

// Both files must be there: a profile read as all-empty would only fail later, on a key that
// says nothing about the missing file.
IniFile LoadIni(const std::string& path) {
    // The read error is checked first, so a file that exists but cannot be read reports that error
    // rather than "does not exist".
    IniFile ini = IniFile::Load(path);
    if (!ini.Error().empty()) throw SettingsError(ini.Error());
    if (!ini.Exists()) throw SettingsError("The settings file " + path + " does not exist");
    return ini;
}

// `ports` and `ftp` are read whole, whatever their keys: "key=value" split at `=`, quotes
// dropped. A value that itself holds `=` gives its key an empty value.
void LoadWholeSection(Panel& panel, const IniFile& ini, const std::string& section) {
    for (const auto& [key, value] : ini.ReadSection(section)) {
        std::string entry = key + "=" + value;
        // An empty key with an empty value gives the entry "=", of size 1, so such entries are
        // skipped.
        if (Trim(entry).size() <= 1) continue;
        std::vector<std::string> parts = Split('=', entry);
        panel.Settings.SetVar(Trim(parts.at(0)),
                              parts.size() == 2 ? Trim(ReplaceAll(parts[1], "\"", "")) : "");
    }
}

// Doubles every occurrence of `c`: "C:\a" with '\\' becomes "C:\\a", and "/a/b" with '/' becomes
// "//a//b".
std::string DoubleEach(const std::string& text, char c) {
    return ReplaceAll(text, std::string(1, c), std::string(2, c));
}

// Absolute on either system: a drive letter or a leading slash.
bool IsAbsolute(const std::string& path) {
    // Any ':' anywhere counts, not only after a drive letter; an empty path is relative.
    return path.find(':') != std::string::npos || (!path.empty() && path.front() == '/');
}

// The driver name is kept only when modules/<kindFolder>/<value> exists under the panel's path; an
// empty or unmatched name becomes "none".
void CheckDriver(Panel& panel, const char* key, const char* kindFolder) {
    const std::string& value = panel.Settings.GetVar(key);
    if (value.empty() ||
        !FolderExists(panel.Path(std::string("modules/") + kindFolder + "/" + value))) {
        panel.Settings.SetVar(key, "none");
    }
}

}  // namespace

// crdisk 0 means never, 1 means only when panel.VirtualDiskNeeded is set, and any other nonzero
// value means always.
bool UsesVirtualDrive(const Panel& panel) {
    long long crdisk = IntSetting(panel, "crdisk");
    return crdisk != 0 && !(crdisk == 1 && !panel.VirtualDiskNeeded);
}

// When the root folder's owner cannot be read (empty) or is root, the server's system account is
// used instead.
std::string ServiceUser(const Panel& panel, const char* systemUser) {
    if (!panel.IsAdmin) return "";
    std::string owner = panel.Os.FileOwner(panel.RootDir);
    return owner.empty() || owner == "root" ? systemUser : owner;
}

// For an administrator this list always holds two entries; both are the root folder's owner
// whenever that owner is not root.
std::vector<std::string> ServiceUsers(const Panel& panel) {
    if (!panel.IsAdmin) return {};
    return {ServiceUser(panel, "www-data"), ServiceUser(panel, "postgres")};
}

// True as soon as one service user has a closed folder; a result equal to RootDir itself, compared
// by spelling, does not count.
bool UsesAccessPath(const Panel& panel) {
    for (const std::string& user : ServiceUsers(panel)) {
        const std::string closed = panel.Os.FolderClosedTo(user, panel.RootDir);
        if (!closed.empty() && !SamePathText(closed, panel.RootDir)) return true;
    }
    return false;
}

// Must run after the raw settings are loaded, since it reads textred, browser, filebrowser,
// webdir, vdisk and crdisk. For example, textred "%RealProgDir%/ed" with root "/opt/p" gives
// wtextred "/opt/p/ed", the placeholder matched in any case.
void DeriveVariables(Panel& panel) {
    TAssocArray& s = panel.Settings;
    const PlatformConstants& os = panel.Os.Constants();
    const std::string& root = panel.RootDir;

    s.SetVar("path", os.systemPathPart);
    for (const char* program : {"textred", "browser", "filebrowser"}) {
        s.SetVar(std::string("w") + program,
                 ReplaceAllNoCase(s.GetVar(program), "%realprogdir%", root));
    }
    s.SetVar("realwebdir", s.GetVar("webdir"));
    s.SetVar("vdisk", Lower(s.GetVar("vdisk")));

    // The virtual drive wins over the access path, which wins over the plain root.
    const std::string progdir = UsesVirtualDrive(panel) ? panel.Os.DriveLinkPath(s.GetVar("vdisk"))
                                : UsesAccessPath(panel) ? panel.Os.AccessPath(root)
                                                        : root;
    const std::string sprogdir = ReplaceAll(progdir, "\\", "/");
    s.SetVar("progdir", progdir);
    s.SetVar("sprogdir", sprogdir);
    s.SetVar("dprogdir", DoubleEach(progdir, '\\'));
    s.SetVar("dsprogdir", DoubleEach(sprogdir, '/'));

    const std::string& webdir = s.GetVar("webdir");
    const std::string sep(1, os.pathSeparator);
    // sitedir is built on the progdir spelling that the modules see, while panel.WebDir uses the
    // real root. With webdir "www", root "/opt/p" and an access path X, they become "X/www" and
    // "/opt/p/www".
    s.SetVar("sitedir", IsAbsolute(webdir) ? webdir : progdir + sep + webdir);
    panel.WebDir = IsAbsolute(webdir) ? webdir : root + sep + webdir;
}

void LoadSettings(Panel& panel) {
    const IniFile profile = LoadIni(panel.Path("userdata/profiles/" + panel.ProfileName + ".ini"));
    TAssocArray& s = panel.Settings;
    // Clearing first keeps no variable from an earlier profile or derivation.
    s.Clear();
    for (const char* key : kProfileMainKeys)
        s.SetVar(key, profile.ReadString("main", key, ""));
    panel.Trace("  Начало процесса чтения настроек");
    // Read whole, so any extra key in [ports] also lands in Settings.
    LoadWholeSection(panel, profile, "ports");
    // Read whole, the section has no defaults: a port missing here would only fail in the middle
    // of a start, with modules already running.
    for (const char* key : kPortKeys) {
        if (!s.IsSet(key)) {
            throw SettingsError("The setting " + std::string(key) + " is missing from [ports] of " +
                                panel.Path("userdata/profiles/" + panel.ProfileName + ".ini"));
        }
    }
    LoadWholeSection(panel, profile, "ftp");
    for (const char* key : kSendmailKeys)
        s.SetVar(key, profile.ReadString("sendmail", key, ""));

    const IniFile init = LoadIni(panel.Path("userdata/init.ini"));
    for (const std::string& key : PanelIniKeys())
        s.SetVar(key, init.ReadString("main", key, ""));
    // Defaults used when init.ini lacks the key; the port stays text.
    panel.RemotePort = init.ReadString("main", "port", "1515");
    panel.RemoteAddress = init.ReadString("main", "webip", "0.0.0.0");
    panel.RemoteHostNames.clear();
    // Commas become spaces and empty pieces are dropped, so "A.lan, b.lan" yields "a.lan" and
    // "b.lan".
    for (const std::string& name :
         Split(' ', ReplaceAll(init.ReadString("main", "webhosts", ""), ",", " "))) {
        if (!name.empty()) panel.RemoteHostNames.push_back(Lower(name));
    }
    panel.RemoteLogin = init.ReadString("main", "login", "admin");
    // No built-in password: the shipped init.ini carries the first one, and without one the
    // remote page stays closed.
    panel.RemotePassword = init.ReadString("main", "pass", "");
    panel.RemoteEnabled = init.ReadBool("main", "web", false);
    // Read as an integer (default 60) and stored back as text.
    panel.DnsTtl = std::to_string(init.ReadInteger("main", "ttl", 60));
    // A language chosen before (the language chooser, the command line's English for a fresh
    // root folder) stands while init.ini names none.
    const std::string lang = init.ReadString("main", "lang", "");
    // A name in init.ini always wins, then an earlier choice, then the built-in default.
    if (!lang.empty()) {
        panel.LangName = lang;
    } else if (panel.LangName.empty()) {
        panel.LangName = "Russian";
    }
    panel.Trace("  Конец процесса чтения настроек");

    // real_ip keeps the raw ip value.
    s.SetVar("real_ip", s.GetVar("ip"));
    s.SetVar("hostsfile", panel.Os.Constants().hostsFile);
    panel.Trace("  Проверка доступности HOSTS файла");
    panel.HostsWritable = false;

    panel.Trace("  Формирование переменных");
    // Runs after both files are read, since it needs keys from the profile and init.ini alike.
    DeriveVariables(panel);

    CheckDriver(panel, "mysql_driver", "database");
    CheckDriver(panel, "pg_driver", "database");
    CheckDriver(panel, "mongo_driver", "database");
    CheckDriver(panel, "dnsdriver", "dns");
    CheckDriver(panel, "memcachedriver", "memcached");
    CheckDriver(panel, "redisdriver", "redis");

    // Set after DeriveVariables, which writes sitedir; this is its forward-slash spelling.
    s.SetVar("ssitedir", ReplaceAll(s.GetVar("sitedir"), "\\", "/"));
    // Any value below 1 is raised to 1.
    if (IntSetting(panel, "cgiprocess") < 1) s.SetVar("cgiprocess", "1");
}

void ChangeLang(Panel& panel) {
    LoadSettings(panel);
    panel.Trace("  Применение темы оформления");
    // This must follow LoadSettings, whose Clear would otherwise drop the override.
    if (!panel.VistaOrLater) panel.Settings.SetVar("ftp", "0");
    panel.Trace("  Чтение языкового файла");
    LoadLanguage(panel);
    panel.Host.SetTrayHint(TrayHint(panel));
    panel.Trace("  Применение выбранного языка");
    // An empty or unparseable value leaves the update timer off.
    panel.Host.EnableUpdateTimer(ParseBool(panel.Settings.GetVar("checkupdate")).value_or(false));
}

}  // namespace vantorel
