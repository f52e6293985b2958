#include "core/config/database_config.h"

#include <ctime>
#include <filesystem>
#include <optional>
#include <set>
#include <vector>

#include "base/file_io.h"
#include "core/config/config_text.h"
#include "core/modules/module_table.h"
#include "core/settings/text.h"
#include "core/settings/variables.h"

namespace fs = std::filesystem;

namespace vantorel {

namespace {

void LogGenerating(Panel& panel, const std::string& driver) {
    panel.Log("  " + SettingText(panel, "sv95") + " " + driver);
}

bool IsLocalhost(const std::string& name) {
    return EqualsNoCase(name, "localhost");
}

// The hosts file's alias filter: only A-Z, a-z, 0-9, '.' and '-', not only digits and dots, and
// not a host of its own.
bool PassesAliasFilter(const Panel& panel, const std::string& alias) {
    bool allowed = true, onlyDigitsAndDots = true;
    for (char c : alias) {
        bool digit = c >= '0' && c <= '9';
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!digit && !letter && c != '.' && c != '-') allowed = false;
        if (!digit && c != '.') onlyDigitsAndDots = false;
    }
    return allowed && !onlyDigitsAndDots && !panel.SiteFolders.IsSet(alias);
}

// Makes the zone files of one BIND configuration and collects their statements.
class ZoneWriter {
  public:
    explicit ZoneWriter(Panel& panel)
        : panel_(panel),
          driver_(panel.Var("dnsdriver")),
          address_(ConnectAddress(panel)),
          serial_(ZoneSerial(panel.Time.Now())),
          common_(ReadTrimmedLines(panel.Path("userdata/config/" + driver_ + "_zone.conf"))) {}

    // The host's own zone template in its site folder, when it has one.
    std::optional<std::string> SiteTemplate(const std::string& host) const {
        if (!panel_.SiteFolders.IsSet(host)) return std::nullopt;
        std::string path = panel_.SiteFolders.GetVar(host) + panel_.Os.Constants().pathSeparator +
                           driver_ + "_zone.conf";
        if (!FileExists(path)) return std::nullopt;
        return path;
    }

    // Writes zone `name` from a template (the common one when none is given), with the extra
    // record lines after it, and adds its statement. BIND refuses a configuration that declares
    // a zone twice (names compare without case), so a zone already made in this run is kept as
    // it is and not declared again.
    void Make(const std::string& name, const std::optional<std::string>& templatePath,
              const std::vector<std::string>& extraLines = {}) {
        if (!made_.insert(Lower(name)).second) {
            panel_.Trace("  Зона " + name + " уже создана");
            return;
        }
        std::vector<std::string> templateLines;
        if (templatePath) templateLines = ReadTrimmedLines(*templatePath);
        const std::vector<std::string>& source = templatePath ? templateLines : common_;
        std::vector<std::string> lines;
        lines.reserve(source.size() + extraLines.size());
        for (const std::string& line : source) {
            lines.push_back(ReplaceWords(
                line,
                {{"ip", address_}, {"ttl", panel_.DnsTtl}, {"serial", serial_}, {"domain", name}}));
        }
        lines.insert(lines.end(), extraLines.begin(), extraLines.end());
        WriteLines(panel_, panel_.Path("userdata/" + driver_ + "/zones/" + name + "_zone.conf"),
                   lines, WriteMode::Fresh);
        statements_.push_back("zone \"" + name + "\" IN { type master; file \"" +
                              panel_.Var("sprogdir") + "/userdata/" + driver_ + "/zones/" + name +
                              "_zone.conf\"; allow-update { none; }; };");
    }

    // The A line of a host inside its group's zone.
    std::string ARecord(const std::string& host) const {
        return host + ". " + panel_.DnsTtl + " IN A " + address_;
    }

    const std::vector<std::string>& Statements() const { return statements_; }

  private:
    Panel& panel_;
    std::string driver_;
    std::string address_;
    std::string serial_;
    std::vector<std::string> common_;
    std::vector<std::string> statements_;
    std::set<std::string> made_;
};

// Empties the zones folder (or at least tries: a folder that cannot be deleted is reused) and
// makes sure it exists.
void ResetZonesFolder(Panel& panel, const std::string& zones) {
    const char sep = panel.Os.Constants().pathSeparator;
    if (FolderExists(zones) && DelDir(panel, zones + sep)) {
        for (int check = 0; check < 17 && FolderExists(zones); ++check)
            panel.SleepM(250);
    }
    if (!FolderExists(zones)) {
        std::error_code ignored;
        fs::create_directories(zones, ignored);
        for (int check = 0; check < 17 && !FolderExists(zones); ++check)
            panel.SleepM(250);
    }
}

// pg_hba.conf's map "owner": the system users who may be the superuser through the socket
// without a password, the one the server runs as and the panel's own (its console, its
// clients). Names come from the system's accounts, never from a setting.
std::vector<std::string> PeerMapLines(const Panel& panel) {
    std::vector<std::string> lines = {"# MAPNAME  SYSTEM-USERNAME  PG-USERNAME"};
    std::set<std::string> users;
    for (const std::string& user : {PostgresUser(panel), std::string()}) {
        if (const std::optional<UserAccount> account = panel.Os.Account(user);
            account && users.insert(account->name).second) {
            lines.push_back("owner  " + account->name + "  postgres");
        }
    }
    return lines;
}

void WritePostgresFiles(Panel& panel, const std::string& hbaAddress) {
    const std::string& driver = panel.Var("pg_driver");
    const std::string conf = panel.Path("userdata/config/" + driver + "_postgresql.conf");
    const std::string hba = panel.Path("userdata/config/" + driver + "_pg_hba.conf");
    const std::string data = panel.Path("userdata/" + driver);
    const char sep = panel.Os.Constants().pathSeparator;
    const bool hasHba = FileExists(hba);
    DeleteFile(data + sep + "postgresql.conf");
    if (hasHba) DeleteFile(data + sep + "pg_hba.conf");
    if (!FileExists(conf) || !FolderExists(data)) return;
    LogGenerating(panel, driver);
    GenerateFile(panel, conf, data + sep + "postgresql.conf", "",
                 BoolSetting(panel, "postgresql_log"));
    // The server may run as another user than the panel (PostgreSQL refuses root): the files it
    // reads belong to the data folder's owner, as initdb's own did.
    panel.Os.CopyFileOwner(data, data + sep + "postgresql.conf");
    if (!hasHba) return;
    GenerateFile(panel, hba, data + sep + "pg_hba.conf", hbaAddress, false);
    WriteLines(panel, data + sep + "pg_ident.conf", PeerMapLines(panel));
    panel.Os.CopyFileOwner(data, data + sep + "pg_hba.conf");
    panel.Os.CopyFileOwner(data, data + sep + "pg_ident.conf");
}

}  // namespace

std::string ZoneSerial(std::chrono::system_clock::time_point when) {
    std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local = *std::localtime(&seconds);
    char text[16];
    std::strftime(text, sizeof text, "%y%m%d%H%M", &local);
    return text;
}

void WritePostgresConfig(Panel& panel) {
    const std::string& driver = panel.Var("pg_driver");
    if (driver == "none") return;
    if (!FileExists(panel.Path("userdata/config/" + driver + "_postgresql.conf")) ||
        !FileExists(panel.Path("userdata/config/" + driver + "_pg_hba.conf")) ||
        !FolderExists(panel.Path("userdata/" + driver))) {
        return;
    }
    WritePostgresFiles(panel, "");
}

void WritePostgresFirstRunConfig(Panel& panel) {
    if (panel.Var("pg_driver") == "none") return;
    WritePostgresFiles(panel, ConnectAddress(panel));
}

void WriteMysqlConfig(Panel& panel) {
    const std::string& driver = panel.Var("mysql_driver");
    if (driver == "none") return;
    const std::string source = panel.Path("userdata/config/" + driver + "_my.ini");
    if (!FileExists(source)) return;
    const std::string target = panel.Path("modules/database/" + driver + "/my.ini");
    DeleteFile(target);
    LogGenerating(panel, driver);
    GenerateFile(panel, source, target, BindAddress(panel), BoolSetting(panel, "mysql_log"));
}

void WriteMongoConfig(Panel& panel) {
    const std::string& driver = panel.Var("mongo_driver");
    if (driver == "none") return;
    const std::string source = panel.Path("userdata/config/" + driver + ".conf");
    if (!FileExists(source)) return;
    const std::string target = panel.Path("modules/database/" + driver + "/mongodb.conf");
    DeleteFile(target);
    LogGenerating(panel, driver);
    GenerateFile(panel, source, target, BindAddress(panel), BoolSetting(panel, "mongodb_log"));
}

void WriteDnsConfig(Panel& panel) {
    const std::string& driver = panel.Var("dnsdriver");
    if (driver == "none" || !ContainsNoCase(driver, "Bind")) return;
    const std::string serverTemplate = panel.Path("userdata/config/" + driver + "_server.conf");
    if (!FileExists(serverTemplate) ||
        !FileExists(panel.Path("userdata/config/" + driver + "_zone.conf"))) {
        return;
    }
    const std::string main = panel.Path("userdata/" + driver + "/dns.conf");
    DeleteFile(main);
    LogGenerating(panel, driver);
    ResetZonesFolder(panel, panel.Path("userdata/" + driver + "/zones"));

    const std::string& ip = panel.Var("ip");
    GenerateFile(panel, serverTemplate, main, ip == "*" ? "any" : ip,
                 BoolSetting(panel, "dns_log"));
    std::vector<std::string> mainLines = ReadTrimmedLines(main);
    ZoneWriter zones(panel);

    // Dotless hosts also answer as <host>.localdomain.
    for (const std::string& host : panel.MenuDomains) {
        if (host.find('.') != std::string::npos || IsLocalhost(host)) continue;
        if (!zones.SiteTemplate(host)) zones.Make(host + ".localdomain", std::nullopt);
    }
    auto isZoneAlias = [&](const std::string& alias) {
        return PassesAliasFilter(panel, alias) && alias.find('*') == std::string::npos &&
               !IsLocalhost(alias);
    };
    for (std::int32_t i = 0; i < panel.AliasTargets.Length(); ++i) {
        const std::string& alias = panel.AliasTargets.GetKey(i);
        if (isZoneAlias(alias) && alias.find('.') == std::string::npos) {
            zones.Make(alias + ".localdomain", std::nullopt);
        }
    }
    for (std::int32_t i = 0; i < panel.DomainGroups.Length(); ++i) {
        const std::string& group = panel.DomainGroups.GetKey(i);
        std::vector<std::string> hosts = Split(';', panel.DomainGroups.GetVar(group));
        if (hosts.size() == 1) {
            if (!IsLocalhost(hosts[0])) zones.Make(hosts[0], zones.SiteTemplate(hosts[0]));
        } else if (hosts.size() > 1 && !IsLocalhost(group)) {
            std::vector<std::string> records;
            for (const std::string& host : hosts) {
                if (host != group) records.push_back(zones.ARecord(host));
            }
            zones.Make(group, zones.SiteTemplate(group), records);
        }
    }
    for (std::int32_t i = 0; i < panel.AliasTargets.Length(); ++i) {
        const std::string& alias = panel.AliasTargets.GetKey(i);
        if (isZoneAlias(alias)) zones.Make(alias, std::nullopt);
    }

    mainLines.insert(mainLines.end(), zones.Statements().begin(), zones.Statements().end());
    WriteLines(panel, main, mainLines);
}

void WriteDatabaseConfig(Panel& panel) {
    WritePostgresConfig(panel);
    WriteMysqlConfig(panel);
    WriteMongoConfig(panel);
    WriteDnsConfig(panel);
}

}  // namespace vantorel
