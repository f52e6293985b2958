#include "core/config/tool_config.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <vector>

#include "base/file_io.h"
#include "core/config/config_text.h"
#include "core/config/tool_secret.h"
#include "core/modules/module_table.h"
#include "core/settings/text.h"
#include "core/settings/variables.h"

namespace vantorel {

namespace {

std::string SideList(const Panel& panel, const std::string& suffix) {
    return panel.Path("userdata/profiles/" + panel.ProfileName + suffix);
}

std::string Program(const Panel& panel, const std::string& relative) {
    return panel.Path(relative) + panel.Os.Constants().exeSuffix;
}

// The mail program's encryption word for the dialog's four-way choice. Any other value lets the
// mail program choose.
std::string SmtpEncryption(const std::string& choice) {
    switch (ParseInteger(choice).value_or(-1)) {
        case 0:
            return "none";
        case 1:
            return "auto";
        case 2:
            return "ssl";
        case 3:
            return "tls";
        default:
            return "auto";
    }
}

// The fields of a side-list line, each trimmed; nullopt for an empty line.
std::optional<std::vector<std::string>> Fields(const std::string& line) {
    if (line.empty()) return std::nullopt;
    std::vector<std::string> fields = Split(';', line);
    for (std::string& field : fields)
        field = Trim(field);
    return fields;
}

bool AllFilled(const std::vector<std::string>& fields, std::size_t from) {
    for (std::size_t i = from; i < fields.size(); ++i) {
        if (fields[i].empty()) return false;
    }
    return true;
}

// An enabled, complete user of the profile's FTP list.
struct FtpAccount {
    std::string name;      // as stored, quotes removed
    std::string password;  // empty: none
    bool writable = false;
    std::string folder;  // placeholders expanded, '/' between folders
};

std::optional<FtpAccount> ParseFtpAccount(Panel& panel, const std::string& line) {
    auto fields = Fields(line);
    if (!fields || fields->size() != 5 || !AllFilled(*fields, 1)) return std::nullopt;
    const std::vector<std::string>& f = *fields;
    if (f[0] != ":" && f[0] != "\":\"") return std::nullopt;
    std::string folder = ReplaceAllNoCase(f[4], "%progdir%", "%sprogdir%");
    folder = ReplaceAll(SubstitutePlaceholders(panel, folder, "", false), "\\", "/");
    return FtpAccount{Unquote(f[1]), f[2] == "-" ? "" : Unquote(f[2]), f[3] == "rw",
                      Unquote(folder)};
}

// The user's block of the XML configuration.
std::vector<std::string> FtpUserBlock(const FtpAccount& account,
                                      const std::vector<std::string>& vhost) {
    const std::string passElement =
        account.password.empty()
            ? ""
            : "<Option Name=\"Pass\">" + Md5Hex(account.password, false) + "</Option>";
    std::vector<std::string> block;
    for (const std::string& templateLine : vhost) {
        block.push_back(ReplaceWords(templateLine, {{"user", MarkupEscape(account.name)},
                                                    {"pass", passElement},
                                                    {"rights", account.writable ? "1" : "0"},
                                                    {"dir", MarkupEscape(account.folder)}}));
    }
    return block;
}

// The group the FTP server's configuration denies every write to.
constexpr const char* kFtpReadOnlyGroup = "vantorel-readonly";

// Text the FTP server's user and group files cannot hold: their fields are separated by ':',
// group members by ',', and a line break would start another user.
bool FitsFtpUserFile(std::string_view text) {
    for (char c : text) {
        if (c == ':' || c == ',' || static_cast<unsigned char>(c) < 0x20) return false;
    }
    return !text.empty();
}

// Whom an FTP user's session runs as, so what it uploads belongs to the right user. A panel
// that is no administrator cannot switch users: every session runs as the panel's own user. An
// administrator's sessions run as the owner of the user's folder, or as the web server's user
// when root owns it (a session running as root could write anywhere).
std::optional<UserAccount> FtpSessionAccount(const Panel& panel, const std::string& folder) {
    if (!panel.IsAdmin) return panel.Os.Account("");
    if (auto owner = panel.Os.Account(panel.Os.FileOwner(folder)); owner && owner->uid != 0) {
        return owner;
    }
    return panel.Os.Account(WebUser(panel));
}

// The FTP server's own files, written when its template userdata/config/proftpd.conf exists:
// proftpd.conf, and the users in passwd form (ftpd.passwd) with a salted hash of each password,
// never the password itself, readable by the panel's user alone. Read-only users belong to a
// group that the configuration denies every write; the configuration keeps each user inside
// its folder.
void WriteFtpServerFiles(Panel& panel, const std::vector<FtpAccount>& accounts) {
    const std::string source = panel.Path("userdata/config/proftpd.conf");
    if (!FileExists(source)) return;
    const std::optional<UserAccount> daemon =
        panel.IsAdmin ? panel.Os.Account(WebUser(panel)) : panel.Os.Account("");
    if (!daemon) {
        panel.Log("  " + Phrase(panel, "log_ftp_no_user",
                                "The FTP server is not configured: the user {1} it runs as does "
                                "not exist",
                                {WebUser(panel)}));
        return;
    }
    std::vector<std::string> users;
    std::vector<std::string> readOnly;
    std::vector<std::uint32_t> groups;
    for (const FtpAccount& account : accounts) {
        if (!FitsFtpUserFile(account.name) || !FitsFtpUserFile(account.folder)) {
            panel.Log("  " + Phrase(panel, "log_ftp_bad_name",
                                    "FTP user {1} left out: the FTP server takes no ':', ',' or "
                                    "control character in a user name or folder",
                                    {account.name}));
            continue;
        }
        // A read-only session of a root panel runs as nobody, who owns nothing: the file system
        // refuses it what the server's limits miss (STOU makes its file before they are looked
        // at).
        const std::optional<UserAccount> session = !account.writable && panel.IsAdmin
                                                       ? panel.Os.Account("nobody")
                                                       : FtpSessionAccount(panel, account.folder);
        const std::string hash = session ? panel.Os.HashPassword(account.password) : "";
        if (hash.empty()) {
            panel.Log("  " + (session ? Phrase(panel, "log_ftp_no_hash",
                                               "FTP user {1} left out: the system could not "
                                               "hash the password",
                                               {account.name})
                                      : Phrase(panel, "log_ftp_no_session",
                                               "FTP user {1} left out: no system user to run "
                                               "the session as",
                                               {account.name})));
            continue;
        }
        users.push_back(account.name + ":" + hash + ":" + std::to_string(session->uid) + ":" +
                        std::to_string(session->gid) + "::" + account.folder + ":/bin/false");
        if (!account.writable) readOnly.push_back(account.name);
        if (std::find(groups.begin(), groups.end(), session->gid) == groups.end())
            groups.push_back(session->gid);
    }
    // The primary groups come first, so the server names a user's own group after them; the
    // read-only group gives its members the group of "nobody" besides, which owns nothing.
    std::vector<std::string> groupLines;
    for (std::uint32_t gid : groups)
        groupLines.push_back("vantorel-" + std::to_string(gid) + ":x:" + std::to_string(gid) + ":");
    const std::optional<UserAccount> nobody = panel.Os.Account("nobody");
    std::string members;
    for (const std::string& name : readOnly)
        members += (members.empty() ? "" : ",") + name;
    groupLines.push_back(std::string(kFtpReadOnlyGroup) +
                         ":x:" + std::to_string(nobody ? nobody->gid : 65534) + ":" + members);

    std::vector<std::string> config = {"#"};
    for (const std::string& line : NoticeLines(panel, "# "))
        config.push_back(line);
    config.insert(config.end(), {"#", ""});
    CommonPlaceholders common(panel, BindAddress(panel), false);
    common.Guard({ConfigSyntax::ProFtpd, FtpServerConfig(panel, panel.RootDir),
                  panel.Os.Constants().pathSeparator});
    for (const std::string& line : ReadTrimmedLines(source)) {
        const std::string own =
            ReplaceWords(line, {{"ftpuser", daemon->name},
                                {"ftpgroup", daemon->group},
                                {"readonlygroup", kFtpReadOnlyGroup},
                                {"commandtimeout", panel.Var("ftpcommandtimeout")},
                                {"connecttimeout", panel.Var("ftpconnecttimeout")}});
        common.Apply(own, config.emplace_back());
    }
    WriteLines(panel, panel.Path("modules/ftp/ftpd.passwd"), users, WriteMode::Private);
    WriteLines(panel, panel.Path("modules/ftp/ftpd.group"), groupLines, WriteMode::Private);
    WriteLines(panel, FtpServerConfig(panel, panel.RootDir), config);
}

struct WebTool {
    std::string target;                // under the root folder
    std::string source;                // in userdata/config/
    std::vector<std::string> markers;  // under the root folder; all must exist
    std::string driverKey;             // empty: no module condition
    std::optional<std::string> log;    // the event line, when the tool has one
    std::string address;
    void (*alongside)(Panel&) = nullptr;  // a file the tool's configuration reads besides
};

}  // namespace

void WriteSendmailConfig(Panel& panel) {
    const std::string source = panel.Path("userdata/config/sendmail.ini");
    if (!FileExists(source)) return;
    const std::string target = panel.Path("modules/sendmail/sendmail.ini");
    DeleteFile(target);
    panel.Log("  " + SettingText(panel, "sv96"));

    std::vector<std::string> lines = {"#"};
    for (const std::string& line : NoticeLines(panel, "# "))
        lines.push_back(line);
    lines.insert(lines.end(), {"#", ""});
    const std::string server = BoolSetting(panel, "email")
                                   ? panel.Var("smtp_server")
                                   : "\"" + panel.Path("userdata/temp/email/") + "\"";
    const std::string encryption = SmtpEncryption(panel.Var("smtp_ssl"));
    for (const std::string& line : ReadTrimmedLines(source)) {
        lines.push_back(ReplaceWords(line, {{"smtp_server", server},
                                            {"smtp_port", panel.Var("smtp_port")},
                                            {"auth_username", panel.Var("auth_username")},
                                            {"auth_password", panel.Var("auth_password")},
                                            {"smtp_ssl", encryption},
                                            {"pop3_server", panel.Var("pop3_server")},
                                            {"pop3_username", panel.Var("pop3_username")},
                                            {"pop3_password", panel.Var("pop3_password")},
                                            {"force_sender", panel.Var("force_sender")},
                                            {"progdir", panel.Var("progdir")},
                                            {"emformat", panel.Var("emformat")}}));
    }
    lines.insert(lines.end(), {"", "debugmail=" + panel.Var("debugmail")});
    // It holds the mail passwords: the mail program runs as the web user, whose group alone may
    // read it besides the panel.
    WriteLines(panel, target, lines, WriteMode::Private);
    if (const std::string user = WebUser(panel); !user.empty())
        panel.Os.ShareWithGroup(target, user);
}

void WriteRedisConfig(Panel& panel) {
    const std::string& driver = panel.Var("redisdriver");
    if (driver == "none") return;
    const std::string source = panel.Path("userdata/config/" + driver + ".conf");
    if (!FileExists(source)) return;
    const std::string target = panel.Path("modules/redis/" + driver + "/redis.conf");
    DeleteFile(target);
    panel.Log("  " + SettingText(panel, "sv95") + " " + driver);
    GenerateFile(panel, source, target, BindAddress(panel), false);
    std::error_code ignored;
    std::filesystem::create_directories(panel.Path("userdata/" + driver), ignored);
}

void WriteCronTable(Panel& panel) {
    const std::string table = panel.Path("modules/cron/cron.tab");
    const std::string taskInfo = panel.Path("modules/cron/etc/taskinfo.txt");
    DeleteFile(table);
    DeleteFile(taskInfo);
    DeleteFile(panel.Path("modules/cron/cron.out"));
    const std::string list = SideList(panel, "_cron.txt");
    if (!FileExists(list) || !FileExists(Program(panel, "modules/cron/cron"))) return;
    WriteLines(panel, taskInfo, {});
    std::vector<std::string> tasks;
    for (const std::string& line : ReadTrimmedLines(list)) {
        auto fields = Fields(line);
        if (!fields || fields->size() != 2 || !AllFilled(*fields, 0)) continue;
        std::string command = Unquote(SubstitutePlaceholders(panel, (*fields)[1], "", false));
        std::string schedule = Unquote((*fields)[0]);
        if (!schedule.empty() && !command.empty()) tasks.push_back(schedule + " " + command);
    }
    if (!tasks.empty()) WriteLines(panel, table, tasks);
}

void WriteFtpConfig(Panel& panel) {
    const std::string target = panel.Path("modules/ftp/FileZilla Server.xml");
    DeleteFile(target);
    for (const char* name : {"ftpd.passwd", "ftpd.group"})
        DeleteFile(panel.Path(std::string("modules/ftp/") + name));
    DeleteFile(FtpServerConfig(panel, panel.RootDir));
    const std::string server = panel.Path("userdata/config/ftp_server.xml");
    const std::string vhost = panel.Path("userdata/config/ftp_vhost.xml");
    const std::string users = SideList(panel, "_ftpusers.txt");
    const bool wanted = panel.Settings.IsSet("ftp") && ParseBool(panel.Var("ftp")).value_or(false);
    if (!wanted || !FileExists(server) || !FileExists(vhost) || !FileExists(users) ||
        !FileExists(Program(panel, "modules/ftp/ftp"))) {
        return;
    }
    panel.Log("  " + SettingText(panel, "sv97"));
    std::vector<std::string> lines = {"<!--", "#"};
    for (const std::string& line : NoticeLines(panel, "# "))
        lines.push_back(line);
    lines.insert(lines.end(), {"#", "-->"});
    const std::string& progdir = panel.Var("progdir");
    const char sep = panel.Os.Constants().pathSeparator;
    const std::string config = progdir + sep + "userdata" + sep + "config" + sep;
    for (const std::string& line : ReadTrimmedLines(server)) {
        lines.push_back(ReplaceWords(line, {{"ip", panel.Var("ip")},
                                            {"port", panel.Var("ftpport")},
                                            {"sftpport", panel.Var("sftpport")},
                                            {"key", config + "server.key"},
                                            {"crt", config + "server.crt"},
                                            {"commandtimeout", panel.Var("ftpcommandtimeout")},
                                            {"connecttimeout", panel.Var("ftpconnecttimeout")}}));
    }
    const std::vector<std::string> vhostLines = ReadTrimmedLines(vhost);
    std::vector<FtpAccount> accounts;
    for (const std::string& line : ReadTrimmedLines(users)) {
        if (auto account = ParseFtpAccount(panel, line)) {
            for (std::string& block : FtpUserBlock(*account, vhostLines))
                lines.push_back(std::move(block));
            accounts.push_back(std::move(*account));
        }
    }
    lines.push_back("</Users></FileZillaServer>");
    if (accounts.empty()) return;
    WriteLines(panel, target, lines);
    WriteFtpServerFiles(panel, accounts);
}

void WriteWebToolConfigs(Panel& panel) {
    const std::string connect = ConnectAddress(panel);
    const std::string tools = "modules/system/html/vantorel/";
    const std::string generating = SettingText(panel, "sv95");
    const WebTool table[] = {
        {tools + "phppgadmin/conf/config.inc.php",
         "phppgadmin_config.inc.php",
         {tools + "phppgadmin/dbexport.php"},
         "pg_driver",
         "  " + SettingText(panel, "sv99"),
         connect},
        {tools + "phpredisadmin/includes/config.inc.php",
         "phpredisadmin_config.inc.php",
         {tools + "phpredisadmin/index.php"},
         "redisdriver",
         "  " + generating + " PHPRedisAdmin",
         connect},
        {tools + "phpmyadmin/config.inc.php",
         "phpmyadmin_config.inc.php",
         {tools + "phpmyadmin/db_create.php"},
         "mysql_driver",
         "  " + SettingText(panel, "sv98"),
         connect,
         KeepPhpMyAdminSecret},
        {tools + "rockmongo/config.php",
         "rockconfig.php",
         {tools + "rockmongo/index.php"},
         "mongo_driver",
         "  " + SettingText(panel, "sv98"),
         connect},
        {"modules/cron/cron.ini", "cron.ini", {"modules/cron/cron.tab"}, "", std::nullopt, ""},
        {tools + "pmcadmin/Config/Memcache.php",
         "Memcache.php",
         {tools + "pmcadmin/index.php", "modules/memcached/" + panel.Var("memcachedriver") +
                                            "/memcached" + panel.Os.Constants().exeSuffix},
         "memcachedriver",
         "  " + generating + SettingText(panel, "sv8"),
         connect},
    };
    for (const WebTool& tool : table) {
        const std::string target = panel.Path(tool.target);
        DeleteFile(target);
        const std::string source = panel.Path("userdata/config/" + tool.source);
        if (!FileExists(source)) continue;
        bool present = true;
        for (const std::string& marker : tool.markers)
            present = present && FileExists(panel.Path(marker));
        if (!present) continue;
        if (!tool.driverKey.empty() && panel.Var(tool.driverKey.c_str()) == "none") continue;
        if (tool.log) panel.Log(*tool.log);
        GenerateFile(panel, source, target, tool.address, false);
        if (tool.alongside) tool.alongside(panel);
    }
}

}  // namespace vantorel
