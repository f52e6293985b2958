#pragma once

#include <QObject>
#include <string>
#include <vector>

#include "core/settings/panel.h"

namespace vantorel::ui {

// The configuration templates a menu item opens, by the module they configure.
enum class ConfigKind { Http, Php, Redis, MySql, PostgreSql, MongoDb, Dns };

// Empty when the web server listens on port 80, else ":" and the port.
std::string PortSuffix(const Panel& panel);
// A web tool's address: "http://" + WebHost + port suffix + path.
std::string WebToolUrl(const Panel& panel, const std::string& path);
// The address a site item opens: the caption trimmed, in its ASCII (xn--) form when it has one;
// https on `httpsport` when the site has a certificate.
std::string SiteUrl(const Panel& panel, const std::string& caption);
// The templates under userdata/config/ behind a configuration item, in the order they open.
std::vector<std::string> ConfigFiles(const Panel& panel, ConfigKind kind);

// What the tray menu's items do with files, folders and addresses: hand them to the user's
// chosen program when the settings name one that exists, else to the desktop's own handler.
// A missing file or folder makes an action do nothing; an address no browser opened is put on
// the clipboard and a balloon says so.
class MenuActions {
  public:
    explicit MenuActions(Panel& panel) : panel_(panel) {}

    // Watches the browser (or the desktop's opener) that was handed the address for a while: one
    // that cannot start, or ends at once with an error (no browser set up, one that refuses to
    // run as root), leaves the address on the clipboard and says so.
    void OpenUrl(const std::string& url);
    void OpenFolder(const std::string& path);
    // A document (never run, whatever its modes): the chosen editor, the desktop's opener, or
    // $VISUAL/$EDITOR in a terminal.
    void OpenWithEditor(const std::string& file);

    void OpenSite(const std::string& caption);
    void OpenWebTool(const std::string& path);
    void OpenConfig(ConfigKind kind);
    void OpenHostsFile();
    void OpenWebFolder();
    void OpenMyComputer();
    // A terminal in the stack's folder (the root folder while stopped) whose PATH leads to the
    // module builds first, so `php`, `mysql` and friends are the panel's.
    void OpenConsole();
    // The database superusers' password on the clipboard, where the web tools' login asks for
    // it; a balloon says so, or that no start has made one yet.
    void CopyDatabasePassword();
    // The first desktop calculator found on PATH; empty when there is none.
    static std::string Calculator();
    void OpenCalculator();

  private:
    bool UseProgram(const char* flagKey, const char* programKey) const;
    void CannotOpen(const std::string& url);

    Panel& panel_;
    // The openers still watched; they go with the actions.
    QObject openers_;
};

}  // namespace vantorel::ui
