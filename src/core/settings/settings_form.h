#pragma once

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/settings/panel.h"
#include "core/settings/side_lists.h"

namespace vantorel {

// Everything the settings dialog shows and saves, as plain values: the dialog is a view of this
// model, and the save routine writes it without looking at a widget. Text fields hold what the
// user typed; the save trims and checks them.

// A list of module builds: the folders of one module kind, with a "not used" first item where
// the module can be switched off.
struct BuildChoice {
    std::vector<std::string> items;
    int index = 0;
    bool optional = false;  // items[0] is the "not used" entry
    // One per item: why a build does not go with the others, or empty.
    std::vector<std::string> hints;
};

// The eleven port fields in the order the save writes them.
inline constexpr std::array<const char*, 11> kPortKeys = {
    "mysqlport", "mongodbport", "postgresqlport", "httpport",     "httpsport", "ftpport",
    "phpport",   "redisport",   "memcacheport",   "httpbackport", "sftpport"};

struct SettingsForm {
    // Page 0: profiles and the panel.
    std::vector<std::string> profiles;
    std::string profile;  // the current one
    bool autostart = false, autorun = false, checkupdate = false, clearlogs = false, admin = false;
    std::string wait;
    std::vector<std::string> skins;
    std::string skin;
    std::vector<std::string> languages;
    std::string lang;

    // Page 1: server.
    int crdisk = 0;
    std::vector<std::string> driveLetters;
    std::string vdisk;
    int crpath = 0;
    bool debugmode = false, astart = false, selfhosts = false, localOnly = false;
    bool https = false;  // HTTPS for the sites, with certificates of the root folder's own
    std::vector<std::pair<std::string, std::string>> addresses;  // address, hint
    std::string ip;
    std::string webdir;
    std::array<std::string, kPortKeys.size()> ports;

    // Page 2: module builds and their log switches.
    BuildChoice http, php, mysql, postgresql, mongodb, memcached, redis, dns;
    bool http_log = false, mysql_log = false, postgresql_log = false, mongodb_log = false,
         memcache_log = false, dns_log = false;

    // Page 3: menu and programs.
    bool hdomains = false, showswitch = false, balloon = false, showfvr = false, showprogs = false,
         favorite = false, sbrowser = false, stext = false, sfilebrowser = false;
    std::string browser, textred, filebrowser;

    // Page 4: charsets. Index 0 of the HTTP charsets means "not set".
    int httpcharset = 0;
    std::string mysqlcharset;

    // Page 5: FTP.
    bool ftp = false;
    std::string ftpconnecttimeout, ftpcommandtimeout;
    std::vector<ListRow> ftpusers;

    // Page 6: mail.
    int email = 0;
    bool debugmail = false;
    std::string smtp_server, smtp_port, force_sender, auth_username, auth_password;
    int smtp_ssl = 0;
    std::string pop3_server, pop3_username, pop3_password;

    // Pages 7 to 10: links, domains, aliases, cron.
    std::vector<ListRow> links, domains, aliases, cron;
    int crdomain = 0;
    std::string folders;
    std::vector<std::string> aliasTargets;  // the domains an alias may point to
    std::vector<std::string> aliasNames;    // each domain and "*." + it
    std::vector<ListRow> sitephp;           // a site and its own PHP build (from `php`'s items)

    // Page 11: limits, timeouts, remote control.
    std::string emformat, maxmemcache, start, maxrequests, logreadsize, cgiprocess;
    bool speed = false;
    std::string login, pass, port;
    bool web = false;

    // Page 12: autostart list.
    std::vector<ListRow> autostartList;
    std::string autowait;
};

// The fixed lists of the dialog.
const std::vector<std::string>& HttpCharsets();  // without the "not set" entry
const std::vector<std::string>& MysqlCollations();
const std::vector<std::string>& FolderPresets();
const std::vector<std::string>& SkinNames();  // "Windows" and the eleven skins, sorted

// The dialog's contents from `Settings`, init.ini, the side lists and the machine (free drive
// letters, interface addresses, module builds). `domains`: the discovered sites for the alias
// lists.
SettingsForm FillSettingsForm(Panel& panel, const std::vector<std::string>& domains);

// The builds of a module kind folder under modules/ (only names containing one of `filters`, when
// given), with the "not used" entry first for an optional module, and the setting's build
// selected.
BuildChoice ListBuilds(const Panel& panel, const std::string& kind,
                       const std::vector<std::string>& filters, bool optional,
                       const std::string& setting);

// A field the save refused: the message names it.
struct FormError {
    std::string message;
};

// Checks the form without writing: the web folder's characters and the strict integers. The
// first faulty field is reported.
std::optional<FormError> ValidateSettingsForm(const Panel& panel, const SettingsForm& form);

// The save routine: the profile file, its side lists, init.ini and the links list, each written
// once and whole, for `profile`. Keys and lines the form does not own stay byte for byte. A form
// that fails validation writes nothing. Also sets the remote-control globals, creates a missing
// web folder and registers the start at log-on as the form says.
std::optional<FormError> SaveSettingsForm(Panel& panel, const SettingsForm& form,
                                          const std::string& profile);

// The PHP build a site runs on as the Domains page shows it: its own, or the profile's.
std::string SitePhpChoice(const SettingsForm& form, const std::string& site);
// Gives the site its own build; the profile's build (or "") takes the site's own away.
void SetSitePhpChoice(SettingsForm& form, const std::string& site, const std::string& build);

// The address text as the save writes it: the "all addresses" item and 0.0.0.0 become `*`,
// commas dots, blanks go, anything without exactly three dots becomes 127.0.0.1.
std::string NormalizeAddress(const Panel& panel, const std::string& text);

}  // namespace vantorel
