/*
 * Builds the tray's context menu from the panel's settings and the files found on disk. Build
 * empties the menu and fills it in a fixed order: the three stack items, the sites, hook-supplied
 * links, the tools submenu with its profiles and configuration, the program and favourite hooks,
 * and the tail. It then enables items for the panel's state by walking menu positions, so
 * WalkStackItems depends on that order. Each item records its icon in the "image" property, either
 * as an index or as a file-icon marker. File icons are cached by path and modification time, and
 * DumpMenu renders the finished tree as text.
 */
#include "ui/tray/tray_menu.h"

#include <QDateTime>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMenu>
#include <filesystem>

#include "core/config/certificates.h"
#include "core/settings/profiles.h"
#include "core/settings/text.h"
#include "core/settings/variables.h"
#include "core/sites/domains.h"
#include "core/sites/hosts_section.h"
#include "core/sites/idn.h"
#include "ui/shell/app_info.h"
#include "ui/tray/icon_cache.h"
#include "ui/tray/trust_authority.h"

namespace fs = std::filesystem;

namespace vantorel::ui {

namespace {

// Name of the property that records an item's icon: an index into the fixed icons, or one of the
// two negative markers below.
constexpr const char* kImage = "image";
constexpr int kNoImage = -1;
// Marks an icon loaded from a file rather than taken from the fixed set; DumpInto prints it as
// [file].
constexpr int kFileImage = -2;
// The fixed icon a site item starts with, and the last fallback when an .ico file cannot be
// loaded.
constexpr int kSiteImage = 12;

bool Exists(const std::string& path) {
    // The error_code form reports an unreadable path as missing instead of throwing.
    std::error_code ec;
    return fs::exists(path, ec);
}

QString Text(const Panel& panel, const char* key) {
    return QString::fromStdString(LanguageText(panel, key));
}

bool Flag(const Panel& panel, const char* key) {
    return ParseBool(SettingText(panel, key)).value_or(false);
}

bool DriverSet(const Panel& panel, const char* key) {
    const std::string value = SettingText(panel, key);
    // An empty value and "none" both mean the module is switched off.
    return !value.empty() && value != "none";
}

// The walks of the running and stopped states: from Restart up to the second separator, then
// the tools submenu's items up to its first separator.
void WalkStackItems(QMenu& menu, bool enable) {
    // Index 0, the start item, is skipped and left to the caller. Take a menu of start, restart,
    // stop, separator, sites, separator and tools. The loop sets indices 1 to 4, including the
    // first separator and the sites entry, and breaks at index 5, the second separator. That
    // leaves last = 4, so last + 2 = 6 is the tools submenu.
    const QList<QAction*> items = menu.actions();
    int separators = 0;
    qsizetype last = 0;
    for (qsizetype i = 1; i < items.size(); ++i) {
        if (items[i]->isSeparator() && ++separators == 2) break;
        items[i]->setEnabled(enable);
        last = i;
    }
    // If no submenu sits two places after the walk, nothing more is touched.
    if (last + 2 >= items.size() || !items[last + 2]->menu()) return;
    // Only the tools ahead of the submenu's first separator follow the stack: the web tools,
    // programs, console and password copy. Profiles, configuration and the items after them are
    // left alone.
    for (QAction* tool : items[last + 2]->menu()->actions()) {
        if (tool->isSeparator()) break;
        tool->setEnabled(enable);
    }
}

void DumpInto(const QMenu& menu, int depth, std::string& out) {
    for (const QAction* item : menu.actions()) {
        // Two spaces per level. An item prints as its quoted text, then [file] or its icon index
        // unless it has none, then (disabled) if needed, for example "Name" [13] (disabled) one
        // level down.
        out.append(static_cast<std::size_t>(depth) * 2, ' ');
        if (item->isSeparator()) {
            out += "-\n";
            continue;
        }
        out += '"' + item->text().toStdString() + '"';
        const int image = item->property(kImage).toInt();
        if (image == kFileImage) {
            out += " [file]";
        } else if (image != kNoImage) {
            out += " [" + std::to_string(image) + "]";
        }
        if (!item->isEnabled()) out += " (disabled)";
        out += '\n';
        if (item->menu()) DumpInto(*item->menu(), depth + 1, out);
    }
}

}  // namespace

TrayMenu::TrayMenu(Panel& panel, FixedIcons& icons, MenuActions& actions, MenuCommands& commands,
                   TrayHooks& hooks)
    : panel_(panel), icons_(icons), actions_(actions), commands_(commands), hooks_(hooks) {}

QString TrayMenu::Caption(const std::string& name) {
    // Punycode names containing xn-- are shown in Unicode, and each '&' is doubled so Qt shows it
    // instead of making the next letter a shortcut: "a&b.test" becomes " a&&b.test".
    const std::string shown = ContainsNoCase(name, "xn--") ? DomainToUnicode(name) : name;
    return QLatin1Char(' ') + QString::fromStdString(shown).replace('&', QStringLiteral("&&"));
}

void TrayMenu::SetImage(QAction& item, int image) {
    // With icons switched off, every item records kNoImage, so DumpMenu shows no indexes either.
    if (!iconsOn_) image = kNoImage;
    item.setProperty(kImage, image);
    // Both negative markers give an empty icon; only an index of 0 or more is looked up.
    item.setIcon(image >= 0 ? icons_.Icon(image) : QIcon());
}

QAction* TrayMenu::AddItem(QMenu& into, const QString& caption, int image, bool enabled,
                           std::function<void()> action) {
    QAction* item = into.addAction(caption);
    SetImage(*item, image);
    item->setEnabled(enabled);
    // A null action, as for the current profile, leaves the item with nothing to trigger.
    if (action) {
        // Queued: an action may rebuild this very menu (a start does), which deletes the item
        // whose signal is being delivered.
        QObject::connect(item, &QAction::triggered, &into, std::move(action), Qt::QueuedConnection);
    }
    return item;
}

QMenu* TrayMenu::AddSubmenu(QMenu& into, const QString& caption, int image, bool enabled) {
    QMenu* sub = into.addMenu(caption);
    // The image and the enabled flag belong to the submenu's own action in its parent menu.
    SetImage(*sub->menuAction(), image);
    sub->menuAction()->setEnabled(enabled);
    return sub;
}

void TrayMenu::AddSeparator(QMenu& into) {
    into.addSeparator();
}

QIcon TrayMenu::CachedIcon(const std::string& path, bool ico) {
    // Keyed by the file's time as well: a site's favicon.ico replaced meanwhile is read again.
    const QFileInfo file(QString::fromStdString(path));
    // A key is the kind, the path and the time, for example ico:/site/favicon.ico@<msecs>. The
    // .ico files go through LoadIconFile, and other files take the icon the file system associates
    // with them.
    const QString key = (ico ? QStringLiteral("ico:") : QStringLiteral("file:")) + file.filePath() +
                        QLatin1Char('@') + QString::number(file.lastModified().toMSecsSinceEpoch());
    const auto found = fileIcons_.constFind(key);
    if (found != fileIcons_.constEnd()) return *found;
    const QIcon icon = ico ? LoadIconFile(path) : QFileIconProvider().icon(file);
    fileIcons_.insert(key, icon);
    return icon;
}

void TrayMenu::SetIconFromFile(QAction& item, const std::string& path) {
    if (!iconsOn_) return;
    panel_.Trace("  Получаем иконку из файла " + path + " Успех?");
    // A desktop entry's icon may be a name in the desktop's icon theme rather than a file.
    const bool themed = !path.empty() && !QDir::isAbsolutePath(QString::fromStdString(path));
    QIcon icon = themed         ? QIcon::fromTheme(QString::fromStdString(path))
                 : Exists(path) ? CachedIcon(path, false)
                                : QIcon();
    if (icon.isNull()) {
        panel_.Trace("  Не успех. Получили дефолтную иконку " + path);
        // The fallback goes through SetIconFromIco, so a missing default.ico ends at the fixed
        // site icon.
        SetIconFromIco(item, panel_.Path("modules/system/default.ico"));
        return;
    }
    panel_.Trace("  Успех");
    // The marker is stored instead of an index, so DumpMenu shows [file].
    item.setProperty(kImage, kFileImage);
    item.setIcon(icon);
}

void TrayMenu::SetIconFromIco(QAction& item, const std::string& path) {
    if (!iconsOn_) return;
    panel_.Trace("  Загружаем иконку из файла " + path + " Успех?");
    const QIcon icon = Exists(path) ? CachedIcon(path, true) : QIcon();
    if (icon.isNull()) {
        panel_.Trace("  Не успех. Загружаем иконку с индексом 12");
        SetImage(item, kSiteImage);
        return;
    }
    panel_.Trace("  Успех");
    item.setProperty(kImage, kFileImage);
    item.setIcon(icon);
}

void TrayMenu::Build(QMenu& menu) {
    // These are read before any item is added, because SetImage and the file-icon setters consult
    // them.
    iconsOn_ = Flag(panel_, "showswitch");
    dark_ = UsesDarkIcons(SettingText(panel_, "skin"));
    icons_.SetDark(dark_);
    menu.clear();
    // Submenus are children of their menu, which clear() leaves alone.
    for (QMenu* sub : menu.findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
        delete sub;

    // Start is enabled and the two others disabled; the first two both run the start command. The
    // switch at the end sets the real states.
    AddItem(menu, Text(panel_, "sv1"), 2, true, commands_.start);
    AddItem(menu, Text(panel_, "sv2"), 1, false, commands_.start);
    AddItem(menu, Text(panel_, "sv3"), 0, false, commands_.stop);
    AddSeparator(menu);
    AddSites(menu);
    if (hooks_.loadLinks) hooks_.loadLinks(*this);
    // The favorite setting decides where links go: with it on, the site-links hook runs here, and
    // with it off, the favourites hook runs after the programs. Only one of the two ever runs in a
    // build.
    if (Flag(panel_, "favorite") && hooks_.addSiteLinks) hooks_.addSiteLinks(*this, menu);
    AddSeparator(menu);
    AddTools(menu);
    if (hooks_.addPrograms) hooks_.addPrograms(*this, menu);
    if (!Flag(panel_, "favorite") && hooks_.addFavourites) hooks_.addFavourites(*this, menu);
    AddTail(menu);
    // A rebuild comes at any time (a site icon arrived, a link was added): the new items take
    // the stack's state, or a running stack could no longer be stopped from the menu.
    switch (panel_.PanelState) {
        // State 1 takes the busy states and 2 the running ones; any other value is treated as
        // stopped.
        case 1:
            ShowBusy(menu);
            break;
        case 2:
            ShowRunning(menu);
            break;
        default:
            ShowStopped(menu);
    }
}

void TrayMenu::AddSite(QMenu& into, const std::string& host) {
    const QString caption = Caption(host);
    // The click passes the shown caption, in Unicode with its leading space and doubled '&', to
    // OpenSite.
    QAction* item = AddItem(into, caption, kSiteImage, true,
                            [this, caption] { actions_.OpenSite(caption.toStdString()); });
    if (panel_.SiteFolders.IsSet(host)) {
        // A site with a known folder and a favicon.ico there shows that icon instead of the fixed
        // one.
        const std::string favicon = panel_.SiteFolders.GetVar(host) + "/favicon.ico";
        if (Exists(favicon)) SetIconFromIco(*item, favicon);
    }
}

void TrayMenu::AddSites(QMenu& top) {
    // Nothing is added when no domains are found.
    if (DiscoverDomains(panel_) == 0) return;
    if (!Flag(panel_, "selfhosts")) {
        // Unless selfhosts is set, whether the hosts file can be written is checked again on each
        // build, and the result is kept on the panel.
        panel_.HostsWritable = CanWriteHostsFile(panel_, SettingText(panel_, "hostsfile"));
    }
    const bool favorite = Flag(panel_, "favorite");
    const bool flat = Flag(panel_, "hdomains");
    // A flat list with favorite on adds nothing here, because the site links come from the hook
    // instead.
    if (flat && favorite) return;
    // Flat puts entries straight into the top menu. Otherwise they gather in a submenu that is
    // attached only at the end.
    QMenu* sites = flat ? &top : new QMenu(&top);
    panel_.DomainGroups.ForEach([&](std::int32_t, const std::string& key, const std::string& list) {
        const std::vector<std::string> hosts = Split(';', list);
        QAction* entry = nullptr;
        // A group of one host becomes a plain item. A group of several becomes a submenu named
        // after its key; for example, key "shop" with "a.test;b.test" gives a submenu holding two
        // site items.
        if (hosts.size() == 1) {
            AddSite(*sites, hosts.front());
            entry = sites->actions().back();
        } else {
            QMenu* group = AddSubmenu(*sites, Caption(key), 11, true);
            for (const std::string& host : hosts)
                AddSite(*group, host);
            entry = group->menuAction();
        }
        // Flat entries start disabled. Since they lie before the second separator, WalkStackItems
        // enables them while the stack runs.
        if (flat) entry->setEnabled(false);
        return true;
    });
    if (flat) return;
    // With favorite on, or with no entries at all, the built submenu is thrown away.
    if (favorite || sites->actions().isEmpty()) {
        delete sites;
        return;
    }
    sites->setTitle(Text(panel_, "sv4"));
    top.addMenu(sites);
    SetImage(*sites->menuAction(), dark_ ? 21 : 9);
    // It stays disabled until WalkStackItems enables it for a running stack.
    sites->menuAction()->setEnabled(false);
}

void TrayMenu::AddTools(QMenu& top) {
    QMenu& tools = *AddSubmenu(top, Text(panel_, "sv5"), 28, true);
    const std::string suffix = panel_.Os.Constants().exeSuffix;
    auto page = [&](const std::string& start) {
        return Exists(panel_.Path("modules/system/html/vantorel/" + start));
    };
    auto module = [&](const std::string& relative) { return Exists(panel_.Path(relative)); };
    auto phpExtension = [&](const std::string& name) {
        const std::string php = "modules/php/" + SettingText(panel_, "phpdriver") + "/ext/";
        // An empty program suffix means name.so, otherwise php_name.dll. For example, phpdriver
        // "8.2", the name xdebug and suffix ".exe" give modules/php/8.2/ext/php_xdebug.dll.
        return module(suffix.empty() ? php + name + ".so" : php + "php_" + name + ".dll");
    };
    auto webTool = [&](const QString& caption, int image, const char* path) {
        const std::string url = path;
        // Web tools and programs start disabled; WalkStackItems enables them only while the stack
        // runs.
        AddItem(tools, caption, image, false, [this, url] { actions_.OpenWebTool(url); });
    };
    auto program = [&](const QString& caption, int image, const std::string& path,
                       const std::string& workDir) {
        AddItem(tools, caption, image, false, [this, path, workDir] {
            // The file is checked again at click time, since it may have gone after the menu was
            // built; a missing one does nothing.
            if (Exists(path)) panel_.Os.Launch({path, {}, workDir, "", ""});
        });
    };
    const std::string pg = SettingText(panel_, "pg_driver");
    const std::string pgBin = panel_.Path("modules/database/" + pg + "/bin");
    const std::string heidi = panel_.Path("modules/heidisql/heidisql" + suffix);

    if (page("phpmyadmin/index.php") && DriverSet(panel_, "mysql_driver")) {
        webTool(Text(panel_, "sv6"), 13, "/vantorel/phpmyadmin/index.php");
    }
    if (Exists(heidi) && DriverSet(panel_, "mysql_driver")) {
        program(Text(panel_, "sv9"), 14, heidi, panel_.Path("modules/heidisql"));
    }
    if (page("phppgadmin/index.php") && DriverSet(panel_, "pg_driver")) {
        webTool(Text(panel_, "sv7"), 24, "/vantorel/phppgadmin/index.php");
    }
    // pgAdmin3 is looked for in the pg_driver module's bin folder and started with that folder as
    // its working directory.
    if (DriverSet(panel_, "pg_driver") && Exists(pgBin + "/pgAdmin3" + suffix)) {
        program(Text(panel_, "sv10"), 25, pgBin + "/pgAdmin3" + suffix, pgBin);
    }
    if (page("rockmongo/index.php") && DriverSet(panel_, "mongo_driver")) {
        webTool(" RockMongo", dark_ ? 49 : 48, "/vantorel/rockmongo/index.php");
    }
    if (page("phpredisadmin/index.php") && DriverSet(panel_, "redisdriver")) {
        webTool(" PHPRedisAdmin", 60, "/vantorel/phpredisadmin/");
    }
    if (page("adminer/index.php")) webTool(Text(panel_, "sv11"), 15, "/vantorel/adminer/index.php");
    if (DriverSet(panel_, "mysql_driver") || DriverSet(panel_, "pg_driver")) {
        // This item is created enabled, but it lies before the tools' first separator, so
        // WalkStackItems disables it while the stack is stopped or busy.
        AddItem(tools, Text(panel_, "db_password_copy"), kNoImage, true,
                [this] { actions_.CopyDatabasePassword(); });
    }
    const std::string memcache = SettingText(panel_, "memcachedriver");
    // The memcache page needs four things: the page itself, the driver, the driver's memcached
    // program and PHP's memcache extension.
    if (page("pmcadmin/index.php") && DriverSet(panel_, "memcachedriver") &&
        module("modules/memcached/" + memcache + "/memcached" + suffix) &&
        phpExtension("memcache")) {
        webTool(Text(panel_, "sv8"), 27, "/vantorel/pmcadmin/index.php");
    }
    if (phpExtension("xdebug") && page("webgrind/index.php")) {
        webTool(Text(panel_, "sv12"), 19, "/vantorel/webgrind/index.php");
    }
    if (page("phpinfo.php")) webTool(Text(panel_, "sv13"), 16, "/vantorel/phpinfo.php");
    AddItem(tools, Text(panel_, "sv261"), dark_ ? 51 : 50, false,
            [this] { actions_.OpenConsole(); });
    AddSeparator(tools);
    AddProfiles(tools);
    AddConfiguration(tools);
    AddSeparator(tools);
    // An empty calculator path leaves the item out; otherwise its icon comes from that program's
    // file.
    if (!MenuActions::Calculator().empty()) {
        QAction* calc = AddItem(tools, Text(panel_, "sv250"), kNoImage, true,
                                [this] { actions_.OpenCalculator(); });
        SetIconFromFile(*calc, MenuActions::Calculator());
    }
    AddItem(tools, Text(panel_, "sv130"), 26, true, [this] {
        if (hooks_.openIdnConverter) hooks_.openIdnConverter();
    });
    // Linux has no all-tasks folder; the runtime check (shared libraries of the module
    // programs) applies to every root folder.
    AddItem(tools, Text(panel_, "sv278"), 8, true, commands_.runtimeSetup);
    // The trust and untrust items appear only when the mkcert program is present.
    if (fs::exists(MkcertProgram(panel_))) {
        AddItem(tools, Text(panel_, "https_trust"), kNoImage, true,
                [this] { TrustLocalAuthority(panel_, true); });
        AddItem(tools, Text(panel_, "https_untrust"), kNoImage, true,
                [this] { TrustLocalAuthority(panel_, false); });
    }
    AddItem(tools, Text(panel_, "sv20"), dark_ ? 22 : 6, true, commands_.about);
    // The donation item shows only under this title and when a project site is set; its URL is
    // that site followed by donate/.
    if (panel_.Title == "Vantorel" && !ProjectSite().isEmpty()) {
        AddSeparator(tools);
        AddItem(tools, Text(panel_, "sv229"), 37, true,
                [this] { actions_.OpenUrl(ProjectSite().toStdString() + "donate/"); });
    }
}

void TrayMenu::AddProfiles(QMenu& tools) {
    // The profiles a switch can load: "Work.INI" is not the "Work.ini" a switch reads.
    const std::vector<std::string> profiles = ListProfiles(panel_);
    // With fewer than two profiles there is nothing to switch to, so no submenu is added.
    if (profiles.size() < 2) return;
    QMenu& menu = *AddSubmenu(tools, Text(panel_, "sv129"), 29, true);
    for (const std::string& profile : profiles) {
        if (profile == panel_.ProfileName) {
            // The current profile gets no action. With icons on, its different icon index sets it
            // apart; with icons off, it is disabled instead.
            QAction* current = AddItem(menu, Caption(profile), 31, true, nullptr);
            if (!iconsOn_) current->setEnabled(false);
        } else {
            AddItem(menu, Caption(profile), 30, true, [this, profile] {
                if (hooks_.switchProfile) hooks_.switchProfile(profile);
            });
        }
    }
}

void TrayMenu::AddConfiguration(QMenu& tools) {
    QMenu& menu = *AddSubmenu(tools, Text(panel_, "sv16"), 17, true);
    auto item = [&](const char* driverKey, ConfigKind kind) {
        // Each item is captioned with the setting's own value and opens that kind of
        // configuration.
        AddItem(menu, Caption(SettingText(panel_, driverKey)), 18, true,
                [this, kind] { actions_.OpenConfig(kind); });
    };
    // A module switched off has no configuration to open, the web server and PHP included.
    const std::pair<const char*, ConfigKind> modules[] = {
        {"httpdriver", ConfigKind::Http},      {"phpdriver", ConfigKind::Php},
        {"redisdriver", ConfigKind::Redis},    {"mysql_driver", ConfigKind::MySql},
        {"pg_driver", ConfigKind::PostgreSql}, {"mongo_driver", ConfigKind::MongoDb},
        {"dnsdriver", ConfigKind::Dns}};
    for (const auto& [key, kind] : modules) {
        if (DriverSet(panel_, key)) item(key, kind);
    }
    AddSeparator(menu);
    // The hosts file item is added whatever modules are shown, even when none is.
    AddItem(menu, Caption(LanguageText(panel_, "sv165")), 18, true,
            [this] { actions_.OpenHostsFile(); });
}

void TrayMenu::AddTail(QMenu& top) {
    AddSeparator(top);
    AddItem(top, Text(panel_, "sv253"), 41, true, [this] { actions_.OpenMyComputer(); });
    AddItem(top, Text(panel_, "sv17"), 3, true, [this] { actions_.OpenWebFolder(); });
    AddItem(top, Text(panel_, "sv18"), 4, true, [this] {
        if (hooks_.openLogViewer) hooks_.openLogViewer(0);
    });
    AddItem(top, Text(panel_, "sv19"), 5, true, [this] {
        if (hooks_.openSettings) hooks_.openSettings();
    });
    AddSeparator(top);
    AddItem(top, Text(panel_, "sv21"), 7, true, commands_.exit);
}

void TrayMenu::ShowRunning(QMenu& menu) {
    WalkStackItems(menu, true);
    // Running: the walked stack items and tools are enabled, and start is disabled.
    if (!menu.actions().isEmpty()) menu.actions().front()->setEnabled(false);
}

void TrayMenu::ShowStopped(QMenu& menu) {
    WalkStackItems(menu, false);
    // Stopped: of the stack items, only start can be used, and the walked tools are disabled.
    if (!menu.actions().isEmpty()) menu.actions().front()->setEnabled(true);
}

void TrayMenu::ShowBusy(QMenu& menu) {
    WalkStackItems(menu, false);
    // Busy: start and everything the walk covers are disabled.
    if (!menu.actions().isEmpty()) menu.actions().front()->setEnabled(false);
}

// Renders the whole menu tree in the DumpInto format, with each submenu's items indented under it.
std::string DumpMenu(const QMenu& menu) {
    std::string out;
    DumpInto(menu, 0, out);
    return out;
}

}  // namespace vantorel::ui
