#pragma once

#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <string>

#include "core/desk/log_tabs.h"
#include "core/settings/host.h"
#include "core/settings/panel.h"
#include "ui/tray/log_view.h"

class QCheckBox;
class QComboBox;
class QDialog;
class QFileSystemWatcher;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace vantorel::ui {

// The log viewer: one tab per log, each showing the tail of its file. Closing it only hides it.
// Beyond what is asked of it, a tab follows its file while the stack runs: a file watcher appends
// what a module writes, so the user sees a failing module's last words without pressing Refresh.
class LogViewer : public QWidget {
    Q_OBJECT

  public:
    explicit LogViewer(Panel& panel, QWidget* parent = nullptr);

    // Reloads the tabs for the current settings and shows the window (`openlogs`).
    void OpenLogs();
    // Selects a tab first: the start's failure opens the panel's own log this way.
    void OpenLogsOn(int tab);
    // Clear and Clear all are refused while a start or stop runs and while the stack runs; the
    // tabs follow their files while it runs.
    void ShowStackLook(StackLook look);
    // Sets the captions from the language texts (after a language change).
    void Retranslate();
    // How an email file the mail tab names is opened (the Email action of the menu); by default
    // with the desktop's handler.
    void SetEmailOpener(std::function<void(const std::string& path)> open);

    // For the tests and the window's own keys.
    QTabWidget* Tabs() const { return tabs_; }
    LogView* View(int tab) const { return views_[static_cast<std::size_t>(tab)]; }
    QComboBox* EncodingBox() const { return encoding_; }
    QListWidget* MailList() const { return mails_; }
    QPushButton* ClearButton() const { return clear_; }
    QPushButton* ClearAllButton() const { return clearAll_; }
    bool Following() const { return following_; }
    // Starts or continues a search (Ctrl+F, F3).
    void Search();
    QDialog* SearchDialog() const { return searchDialog_; }
    // Searches the active tab for `text`; false when it is not there (the box is then shown).
    bool FindText(const QString& text, bool matchCase, bool down);
    // The line the user double-clicked in the mail tab.
    void OpenMailOfLine(const QString& line);

  protected:
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // Escape closes it, as it closes a dialog.
    void keyPressEvent(QKeyEvent* event) override;
    // The arrow keys on the tab bar step to the next tab that is shown: Qt's own step lands on
    // hidden ones and draws fragments of their labels.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void LoadTab(int tab);
    void FollowFile(const QString& path);
    void WatchVisibleTabs();
    void ActiveTabChanged();
    void DeleteFiles(const std::vector<std::string>& files);
    void FillMailList();

    Panel& panel_;
    std::vector<LogTab> logTabs_;
    std::array<bool, kLogTabCount> loaded_{};
    std::array<LogView*, kLogTabCount> views_{};
    QTabWidget* tabs_ = nullptr;
    QListWidget* mails_ = nullptr;
    QComboBox* encoding_ = nullptr;
    QPushButton* close_ = nullptr;
    QPushButton* refresh_ = nullptr;
    QPushButton* clear_ = nullptr;
    QPushButton* clearAll_ = nullptr;
    QFileSystemWatcher* watcher_ = nullptr;
    bool following_ = false;
    bool filling_ = false;  // tab changes made by OpenLogs itself are not the user's
    std::string systemEncoding_;
    std::function<void(const std::string&)> openEmail_;

    QDialog* searchDialog_ = nullptr;
    QLineEdit* searchText_ = nullptr;
    QCheckBox* searchCase_ = nullptr;
    QRadioButton* searchDown_ = nullptr;
    bool notFoundShown_ = false;
};

}  // namespace vantorel::ui
