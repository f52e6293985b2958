/*
 * Turns tray menu choices into actions on files, folders and addresses. Free functions build the
 * addresses and template paths from the settings; MenuActions methods pass them on through
 * panel_.Os. UseProgram decides between the user's chosen program and the desktop's handler.
 * OpenUrl alone keeps state after it returns: a shared Watch record and a notifier parented to
 * openers_. Together they report a browser that fails soon after starting.
 */
#include "ui/tray/menu_actions.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <utility>

#include "core/config/certificates.h"
#include "core/config/environment.h"
#include "core/config/tool_secret.h"
#include "core/settings/text.h"
#include "core/settings/variables.h"
#include "core/sites/idn.h"
#include "ui/shell/handle_notifier.h"

namespace fs = std::filesystem;

namespace vantorel::ui {

namespace {

// The path must be non-empty and name an existing regular file. The error_code overload makes an
// unreadable or missing path count as false instead of throwing.
bool IsFile(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec);
}

// A browser that fails later than this ended for another reason than being unable to open the
// address (the user closed it, it crashed): nothing is said then.
constexpr qint64 kOpenFailureWindowMs = 30000;

// A program given by name (a terminal, a calculator) as a full path, or empty.
std::string Found(const QString& name) {
    // Searches PATH only. A name that resolves nowhere gives an empty string, which every caller
    // treats as "not installed".
    return QStandardPaths::findExecutable(name).toStdString();
}

}  // namespace

// A port that does not parse counts as 0, so its text is appended as it stands. For example,
// "8080" gives ":8080" and "80" gives "".
std::string PortSuffix(const Panel& panel) {
    const std::string port = SettingText(panel, "httpport");
    // Compares the parsed number, not the text, so "080" also drops the suffix. The text itself is
    // what gets appended otherwise.
    return ParseInteger(port).value_or(0) == 80 ? std::string() : ":" + port;
}

std::string WebToolUrl(const Panel& panel, const std::string& path) {
    return "http://" + panel.WebHost + PortSuffix(panel) + path;
}

// The trimmed caption is kept unless its ASCII form contains an xn-- label. So a plain ASCII
// caption passes through unchanged, while an internationalised one is replaced by its punycode
// form.
std::string SiteUrl(const Panel& panel, const std::string& caption) {
    std::string name = Trim(caption);
    const std::string ascii = DomainToAscii(name);
    if (ContainsNoCase(ascii, "xn--")) name = ascii;
    return SiteAddress(panel, name);
}

std::vector<std::string> ConfigFiles(const Panel& panel, ConfigKind kind) {
    auto driver = [&](const char* key) { return SettingText(panel, key); };
    std::vector<std::string> names;
    switch (kind) {
        case ConfigKind::Http: {
            const std::string http = driver("httpdriver");
            // A driver whose name mentions both servers opens four templates: the n pair first,
            // then the a pair. Any other driver opens its vhost and server pair.
            if (ContainsNoCase(http, "apache") && ContainsNoCase(http, "nginx")) {
                names = {http + "_vhostn.conf", http + "_servern.conf", http + "_vhosta.conf",
                         http + "_servera.conf"};
            } else {
                names = {http + "_vhost.conf", http + "_server.conf"};
            }
            break;
        }
        case ConfigKind::Php:
            names = {driver("phpdriver") + "_php.ini"};
            break;
        case ConfigKind::Redis:
            names = {driver("redisdriver") + ".conf"};
            break;
        case ConfigKind::MySql:
            names = {driver("mysql_driver") + "_my.ini"};
            break;
        case ConfigKind::PostgreSql:
            names = {driver("pg_driver") + "_postgresql.conf",
                     driver("pg_driver") + "_pg_hba.conf"};
            break;
        case ConfigKind::MongoDb:
            names = {driver("mongo_driver") + ".conf"};
            break;
        case ConfigKind::Dns:
            names = {driver("dnsdriver") + "_server.conf", driver("dnsdriver") + "_zone.conf"};
            break;
    }
    // Every name is resolved under userdata/config/ through panel.Path. The files are not checked
    // here; OpenWithEditor skips the missing ones.
    for (std::string& name : names)
        name = panel.Path("userdata/config/" + name);
    return names;
}

// Both conditions are needed: the flag setting must parse as true, and the program setting must
// name an existing file. An unparsable flag counts as false.
bool MenuActions::UseProgram(const char* flagKey, const char* programKey) const {
    return ParseBool(SettingText(panel_, flagKey)).value_or(false) &&
           IsFile(SettingText(panel_, programKey));
}

// With no chosen browser, an empty program is passed to OpenAddress, so the desktop's handler is
// used.
void MenuActions::OpenUrl(const std::string& url) {
    const std::string browser = UseProgram("sbrowser", "wbrowser") ? panel_.Var("wbrowser") : "";
    const AddressOpening opening = panel_.Os.OpenAddress(url, browser);
    // A start that fails at once is reported straight away, with no watching.
    if (opening.failed) return CannotOpen(url);
    struct Watch {
        QObject* notifier = nullptr;
        bool ended = false;
    };
    // The Watch is shared between the two nested lambdas and this function. It lets the deferred
    // callback find and delete the notifier, and it marks the first signal as handled.
    auto watch = std::make_shared<Watch>();
    QElapsedTimer since;
    since.start();
    std::unique_ptr<QObject> notifier =
        NotifyWhenReady(opening.handle, [this, watch, url, since, handle = opening.handle] {
            // Only the first readiness signal is handled; exchange sets ended and returns its old
            // value, so later signals return here.
            if (std::exchange(watch->ended, true)) return;
            // The watcher goes (not inside its own signal) before the handle it watches.
            QTimer::singleShot(0, &openers_, [this, watch, url, since, handle] {
                delete watch->notifier;
                // A failure counts only within kOpenFailureWindowMs of the start. A browser that
                // exits with an error after, say, 45 s says nothing.
                if (panel_.Os.OpeningFailed(handle) && since.elapsed() < kOpenFailureWindowMs)
                    CannotOpen(url);
            });
        });
    // A null notifier means the opening cannot be watched; the address was still handed over.
    if (!notifier) return;
    // Tied to openers_: a browser still open when the panel ends says nothing of failing.
    notifier->setParent(&openers_);
    // Ownership passes to openers_ through the parent; the raw pointer is kept only so the
    // callback can delete it early.
    watch->notifier = notifier.release();
}

void MenuActions::CannotOpen(const std::string& url) {
    // The address is placed on the clipboard before the balloon, so the user can paste it into a
    // browser by hand.
    QGuiApplication::clipboard()->setText(QString::fromStdString(url));
    panel_.Host.ShowBalloon(LanguageText(panel_, "open_failed_title"),
                            LanguageText(panel_, "open_failed") + "\n" + url, true);
}

void MenuActions::OpenFolder(const std::string& path) {
    panel_.Os.OpenDocument(
        path, UseProgram("sfilebrowser", "wfilebrowser") ? panel_.Var("wfilebrowser") : "");
}

void MenuActions::OpenWithEditor(const std::string& file) {
    if (!IsFile(file)) return;
    // The chosen editor wins over every other way of opening, even for files with the executable
    // bit.
    if (UseProgram("stext", "wtextred")) {
        panel_.Os.OpenDocument(file, panel_.Var("wtextred"));
        return;
    }
    // The desktop's opener by name: a document with the executable bit (every file on FAT and
    // NTFS media has it) is opened for editing, never run.
    const std::string opener = Found("xdg-open");
    // Falls through when xdg-open is missing or OpenDocument reports failure.
    if (!opener.empty() && panel_.Os.OpenDocument(file, opener)) return;
    // Without a desktop handler: the user's own editor in a terminal.
    const std::string editor = GetEnvValue(panel_, "VISUAL").empty()
                                   ? GetEnvValue(panel_, "EDITOR")
                                   : GetEnvValue(panel_, "VISUAL");
    std::string terminal = GetEnvValue(panel_, "TERMINAL");
    if (terminal.empty()) terminal = "x-terminal-emulator";
    // Nothing happens when no editor is named or the terminal is not on PATH. The `-e editor file`
    // form assumes the terminal accepts -e.
    if (editor.empty() || Found(QString::fromStdString(terminal)).empty()) return;
    panel_.Os.Launch({terminal, {"-e", editor, file}, panel_.RootDir, "", ""});
}

void MenuActions::OpenSite(const std::string& caption) {
    OpenUrl(SiteUrl(panel_, caption));
}

void MenuActions::OpenWebTool(const std::string& path) {
    OpenUrl(WebToolUrl(panel_, path));
}

void MenuActions::OpenConfig(ConfigKind kind) {
    for (const std::string& file : ConfigFiles(panel_, kind))
        OpenWithEditor(file);
}

void MenuActions::OpenHostsFile() {
    const std::string hosts = SettingText(panel_, "hostsfile");
    if (!IsFile(hosts)) return;
    // The hosts file belongs to the system: opened for editing, never by association.
    if (UseProgram("stext", "wtextred")) {
        panel_.Os.OpenDocument(hosts, panel_.Var("wtextred"));
    } else {
        OpenWithEditor(hosts);
    }
}

void MenuActions::OpenWebFolder() {
    std::error_code ec;
    if (fs::is_directory(panel_.WebDir, ec)) OpenFolder(panel_.WebDir);
}

void MenuActions::OpenMyComputer() {
    OpenFolder("/");
}

void MenuActions::OpenConsole() {
    QString terminal = QString::fromStdString(GetEnvValue(panel_, "TERMINAL"));
    // A $TERMINAL that is unset or not on PATH falls back to x-terminal-emulator. If that is
    // missing too, no console opens.
    if (terminal.isEmpty() || Found(terminal).empty()) terminal = "x-terminal-emulator";
    if (Found(terminal).empty()) return;
    QProcess console;
    console.setProgram(terminal);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // PATH is replaced outright by ModulePath's value, not prefixed to the inherited one.
    env.insert("PATH", QString::fromStdString(ModulePath(panel_)));
    console.setProcessEnvironment(env);
    // PanelState 2 opens the console in progdir; every other state uses the root folder.
    console.setWorkingDirectory(QString::fromStdString(
        panel_.PanelState == 2 ? SettingText(panel_, "progdir") : panel_.RootDir));
    // Detached, so the terminal outlives this stack-local QProcess and the panel itself.
    console.startDetached();
}

void MenuActions::CopyDatabasePassword() {
    const std::optional<std::string> password = DatabasePassword(panel_);
    // An empty optional means there is no password to copy; the clipboard is left untouched.
    if (!password) {
        panel_.Host.ShowBalloon(LanguageText(panel_, "db_password_title"),
                                LanguageText(panel_, "db_password_none"), true);
        return;
    }
    QGuiApplication::clipboard()->setText(QString::fromStdString(*password));
    panel_.Host.ShowBalloon(LanguageText(panel_, "db_password_title"),
                            LanguageText(panel_, "db_password_copied"), false);
}

std::string MenuActions::Calculator() {
    // The names are tried in this order, and the first one on PATH wins.
    for (const char* name :
         {"gnome-calculator", "kcalc", "galculator", "mate-calc", "qalculate-gtk", "xcalc"}) {
        std::string path = Found(name);
        if (!path.empty()) return path;
    }
    return {};
}

void MenuActions::OpenCalculator() {
    const std::string calculator = Calculator();
    if (!calculator.empty()) panel_.Os.Launch({calculator, {}, panel_.RootDir, "", ""});
}

}  // namespace vantorel::ui
