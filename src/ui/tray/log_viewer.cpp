/*
 * Builds the log window as one LogView per tab, with the mail tab split above a list of caught
 * mail files. OpenLogs empties every view, applies each tab's visibility and loads only the active
 * tab. Other tabs load on their first selection through ActiveTabChanged, and loaded_ records
 * which views hold a tail. While the stack is not stopped, a file system watcher follows the
 * visible tabs' files and two folders, and FollowFile grows or reloads the matching views.
 * filling_ keeps tab changes the code makes itself from loading tabs, and encoding changes from
 * reloading.
 */
#include "ui/tray/log_viewer.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "base/file_io.h"
#include "core/settings/text.h"
#include "core/settings/variables.h"
#include "platform/text_codec.h"
#include "ui/shell/screen_fit.h"

namespace vantorel::ui {

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

bool ShowsEncodingBox(int tab) {
    // The tabs that show the encoding choice; on the others it is hidden but still passed to every
    // tail.
    return tab == 6 || tab == 8 || tab == kMailLogTab;
}

}  // namespace

LogViewer::LogViewer(Panel& panel, QWidget* parent)
    : QWidget(parent, Qt::Window), panel_(panel), systemEncoding_(SystemEncoding()) {
    tabs_ = new QTabWidget(this);
    // The tab bar's key presses go through eventFilter, which skips hidden and disabled tabs.
    tabs_->tabBar()->installEventFilter(this);
    QFont memoFont(QStringLiteral("Verdana"));
    memoFont.setStyleHint(QFont::SansSerif);
    // One point smaller than the window's font, but never below 7 points.
    memoFont.setPointSizeF(std::max(7.0, font().pointSizeF() - 1));
    for (int tab = 0; tab < kLogTabCount; ++tab) {
        auto* view = new LogView;
        view->setFont(memoFont);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        // Keeps a found text marked while the search dialog has the focus.
        QPalette colours = view->palette();
        colours.setColor(QPalette::Inactive, QPalette::Highlight,
                         colours.color(QPalette::Active, QPalette::Highlight));
        colours.setColor(QPalette::Inactive, QPalette::HighlightedText,
                         colours.color(QPalette::Active, QPalette::HighlightedText));
        view->setPalette(colours);
        // Every tab gets a view even if it is hidden, so views_ stays indexed by tab number.
        views_[static_cast<std::size_t>(tab)] = view;
        if (tab != kMailLogTab) {
            tabs_->addTab(view, QString());
            continue;
        }
        // The mail tab also lists the messages caught while mail goes nowhere.
        auto* split = new QSplitter(Qt::Vertical);
        mails_ = new QListWidget;
        split->addWidget(view);
        split->addWidget(mails_);
        split->setStretchFactor(0, 3);
        split->setStretchFactor(1, 1);
        tabs_->addTab(split, QString());
        // A double-clicked log line opens the mail it names; an activated list item opens that
        // file from the caught mail folder.
        connect(view, &LogView::lineActivated, this, &LogViewer::OpenMailOfLine);
        connect(mails_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
            openEmail_(panel_.Path("userdata/temp/email/" + item->text().toStdString()));
        });
    }

    clear_ = new QPushButton(this);
    clearAll_ = new QPushButton(this);
    encoding_ = new QComboBox(this);
    // The text of the chosen item is what LoadTab passes on as the encoding.
    for (const std::string& choice : LogEncodingChoices())
        encoding_->addItem(Q(choice));
    refresh_ = new QPushButton(this);
    close_ = new QPushButton(this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(clear_);
    buttons->addWidget(clearAll_);
    buttons->addStretch();
    buttons->addWidget(encoding_);
    buttons->addWidget(refresh_);
    buttons->addWidget(close_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    layout->addLayout(buttons);

    connect(close_, &QPushButton::clicked, this, &QWidget::hide);
    connect(refresh_, &QPushButton::clicked, this, &LogViewer::OpenLogs);
    // Clear deletes only the current tab's files and Clear all every log file; both then reopen
    // the logs.
    connect(clear_, &QPushButton::clicked, this,
            [this] { DeleteFiles(LogFilesOfTab(panel_, tabs_->currentIndex())); });
    connect(clearAll_, &QPushButton::clicked, this, [this] { DeleteFiles(AllLogFiles(panel_)); });
    // Changing the encoding reloads the logs unless filling_ is set.
    connect(encoding_, &QComboBox::currentIndexChanged, this, [this] {
        if (!filling_) OpenLogs();
    });
    connect(tabs_, &QTabWidget::currentChanged, this, [this] {
        if (!filling_) ActiveTabChanged();
    });
    // Ctrl+F and F3 both open the search dialog, or search again when it is already shown.
    for (const QKeySequence& keys :
         {QKeySequence(Qt::CTRL | Qt::Key_F), QKeySequence(Qt::Key_F3)}) {
        connect(new QShortcut(keys, this), &QShortcut::activated, this, &LogViewer::Search);
    }
    connect(new QShortcut(QKeySequence(Qt::Key_F5), this), &QShortcut::activated, this,
            &LogViewer::OpenLogs);

    watcher_ = new QFileSystemWatcher(this);
    connect(watcher_, &QFileSystemWatcher::fileChanged, this, &LogViewer::FollowFile);
    // A folder change may mean a new log or mail file, so new paths are watched and the mail list
    // is rebuilt.
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, [this] {
        WatchVisibleTabs();
        FillMailList();
    });

    // Opens a mail file with the desktop's default program until SetEmailOpener replaces this.
    openEmail_ = [this](const std::string& path) { panel_.Os.OpenDocument(path, ""); };
    // Fills logTabs_, which the rest of the class indexes by tab.
    Retranslate();
    // A useful share of the screen, never less than the designed size where the screen has it;
    // the window is only hidden when closed, so a size the user gives it stays for the run.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        FitOnScreen(*this, (screen->availableGeometry().size() * 0.6).expandedTo(QSize(584, 382)));
}

bool LogViewer::eventFilter(QObject* watched, QEvent* event) {
    QTabBar* bar = tabs_->tabBar();
    if (watched != bar || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    int step = 0;
    if (key == Qt::Key_Right || key == Qt::Key_Down) step = 1;
    if (key == Qt::Key_Left || key == Qt::Key_Up) step = -1;
    // Other keys return false, so the tab bar handles them itself.
    if (step == 0) return false;
    // Walks in the key's direction to the next visible, enabled tab. At either end the current tab
    // stays, and the key is consumed either way.
    for (int i = bar->currentIndex() + step; i >= 0 && i < bar->count(); i += step) {
        if (bar->isTabVisible(i) && bar->isTabEnabled(i)) {
            bar->setCurrentIndex(i);
            break;
        }
    }
    return true;
}

void LogViewer::Retranslate() {
    const auto text = [this](const char* key) { return Q(LanguageText(panel_, key)); };
    setWindowTitle(text("sv24"));
    close_->setText(text("sv36"));
    refresh_->setText(text("sv25"));
    clear_->setText(text("sv26"));
    clearAll_->setText(text("sv27"));
    // Rebuilt on every call, so captions, files and visibility follow the current settings each
    // time the logs are opened.
    logTabs_ = LogTabs(panel_);
    for (const LogTab& tab : logTabs_)
        tabs_->setTabText(tab.index, Q(tab.caption));
}

void LogViewer::SetEmailOpener(std::function<void(const std::string&)> open) {
    openEmail_ = std::move(open);
}

void LogViewer::OpenLogsOn(int tab) {
    // filling_ stops the tab change from loading that tab on its own, since OpenLogs loads the
    // active tab next.
    filling_ = true;
    tabs_->setCurrentIndex(tab);
    filling_ = false;
    OpenLogs();
}

void LogViewer::OpenLogs() {
    Retranslate();
    for (std::size_t tab = 0; tab < views_.size(); ++tab) {
        // Every view is emptied and marked unloaded, so a tab shown later reads its file afresh.
        views_[tab]->Show(nullptr);
        loaded_[tab] = false;
    }
    filling_ = true;
    int active = tabs_->currentIndex();
    // A missing or hidden current tab falls back to the main log tab.
    if (active < 0 || !logTabs_[static_cast<std::size_t>(active)].visible) {
        tabs_->setCurrentIndex(kMainLogTab);
        active = kMainLogTab;
    }
    for (const LogTab& tab : logTabs_)
        tabs_->setTabVisible(tab.index, tab.visible);
    filling_ = false;
    // The other tabs read their files when they are first shown: a window with many large logs
    // opens as fast as one with a single log.
    LoadTab(active);
    FillMailList();
    if (following_) WatchVisibleTabs();

    // Restored from minimized before showing, so raise and activateWindow can bring it forward.
    if (isMinimized()) showNormal();
    show();
    encoding_->setVisible(ShowsEncodingBox(active));
    raise();
    activateWindow();
}

void LogViewer::LoadTab(int index) {
    const LogTab& tab = logTabs_[static_cast<std::size_t>(index)];
    // Each call builds a new tail from LogTailBytes and the current encoding choice, replacing the
    // view's previous one.
    loaded_[static_cast<std::size_t>(index)] = true;
    View(index)->Show(std::make_unique<LogTail>(tab, LogTailBytes(panel_),
                                                encoding_->currentText().toStdString(),
                                                systemEncoding_, &ConvertToUtf8));
}

void LogViewer::FollowFile(const QString& path) {
    const std::string file = path.toStdString();
    // Editors and log rotation replace the file: the watcher then loses it.
    if (FileExists(file) && !watcher_->files().contains(path)) watcher_->addPath(path);
    for (const LogTab& tab : logTabs_) {
        // Only tabs showing this file that are visible and already loaded are followed; unloaded
        // tabs read the file when first selected.
        if (tab.file != file || !tab.visible || !loaded_[static_cast<std::size_t>(tab.index)])
            continue;
        // Cleared, replaced, or grown past the tail: read it afresh.
        if (!View(tab.index)->Grow()) LoadTab(tab.index);
    }
}

void LogViewer::WatchVisibleTabs() {
    if (!following_) return;
    // The two folders are watched too, so that new log and mail files are noticed.
    QStringList wanted{Q(panel_.Path("userdata/logs")), Q(panel_.Path("userdata/temp/email"))};
    for (const LogTab& tab : logTabs_) {
        if (tab.visible) wanted << Q(tab.file);
    }
    QStringList add;
    for (const QString& path : wanted) {
        const std::string file = path.toStdString();
        // Paths that don't exist yet can't be watched; the folder watch adds them once they
        // appear.
        if (FileExists(file) || FolderExists(file)) {
            // Already watched paths are left out, so addPaths and FollowFile get only new ones.
            if (!watcher_->files().contains(path) && !watcher_->directories().contains(path))
                add << path;
        }
    }
    if (!add.isEmpty()) watcher_->addPaths(add);
    // A log that appeared since the tab was read is shown from its start.
    for (const QString& path : add)
        FollowFile(path);
}

void LogViewer::ShowStackLook(StackLook look) {
    // Deleting logs is allowed only while the stack is stopped; following runs in every other
    // state.
    clear_->setEnabled(look == StackLook::Stopped);
    clearAll_->setEnabled(look == StackLook::Stopped);
    following_ = look != StackLook::Stopped;
    if (following_) {
        WatchVisibleTabs();
        return;
    }
    // Stopping removes every watched path, files and folders alike.
    const QStringList watched = watcher_->files() + watcher_->directories();
    if (!watched.isEmpty()) watcher_->removePaths(watched);
}

void LogViewer::ActiveTabChanged() {
    const int active = tabs_->currentIndex();
    if (active < 0) return;
    // Only the first selection of a tab reads its file; later ones keep what the view holds.
    if (!loaded_[static_cast<std::size_t>(active)] && !logTabs_.empty()) LoadTab(active);
    encoding_->setVisible(ShowsEncodingBox(active));
}

void LogViewer::DeleteFiles(const std::vector<std::string>& files) {
    for (const std::string& file : files)
        DeleteFile(file);
    OpenLogs();
}

void LogViewer::FillMailList() {
    mails_->clear();
    for (const std::string& name : CaughtMails(panel_))
        mails_->addItem(Q(name));
    // The list hides when empty, leaving the whole mail tab to the log.
    mails_->setVisible(mails_->count() > 0);
}

void LogViewer::OpenMailOfLine(const QString& line) {
    // When the email setting parses as true, a double click opens nothing; a missing or unparsable
    // setting counts as false.
    if (ParseBool(SettingText(panel_, "email")).value_or(false)) return;
    const std::string name = MailFileOfLine(line.toStdString());
    // Lines that name no mail file are ignored.
    if (!name.empty()) openEmail_(panel_.Path("userdata/temp/email/" + name));
}

void LogViewer::Search() {
    // Pressing Ctrl+F or F3 again while the dialog is up searches again with its current settings.
    if (searchDialog_ && searchDialog_->isVisible()) {
        FindText(searchText_->text(), searchCase_->isChecked(), searchDown_->isChecked());
        return;
    }
    if (!searchDialog_) {
        // Built once and kept as a tool window owned by the viewer, searching down by default.
        searchDialog_ = new QDialog(this, Qt::Tool);
        searchText_ = new QLineEdit;
        searchCase_ = new QCheckBox(tr("Match case"));
        searchDown_ = new QRadioButton(tr("Down"));
        auto* up = new QRadioButton(tr("Up"));
        searchDown_->setChecked(true);
        auto* find = new QPushButton(tr("Find next"));
        find->setDefault(true);
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(tr("Find:")));
        row->addWidget(searchText_);
        row->addWidget(find);
        auto* options = new QHBoxLayout;
        options->addWidget(searchCase_);
        options->addStretch();
        options->addWidget(up);
        options->addWidget(searchDown_);
        auto* layout = new QVBoxLayout(searchDialog_);
        layout->addLayout(row);
        layout->addLayout(options);
        connect(find, &QPushButton::clicked, this, [this] {
            FindText(searchText_->text(), searchCase_->isChecked(), searchDown_->isChecked());
        });
        // F3 also searches again while the dialog has the focus.
        connect(new QShortcut(QKeySequence(Qt::Key_F3), searchDialog_), &QShortcut::activated, this,
                &LogViewer::Search);
    }
    searchDialog_->setWindowTitle(windowTitle());
    const QPoint centre = geometry().center();
    // Put near the viewer's centre each time it is opened.
    searchDialog_->move(centre.x() - 200, centre.y() - 50);
    searchDialog_->show();
    searchDialog_->raise();
    searchText_->setFocus();
}

bool LogViewer::FindText(const QString& text, bool matchCase, bool down) {
    if (text.isEmpty()) return false;
    if (View(tabs_->currentIndex())
            ->Find(text, matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive, down))
        return true;
    // Only one not-found message at a time: notFoundShown_ stays set until the box closes, and
    // misses in the meantime just return false.
    if (notFoundShown_) return false;
    notFoundShown_ = true;
    auto* box = new QMessageBox(QMessageBox::Information, Q(panel_.Title),
                                Q(LanguageText(panel_, "sv268")) + " \"" + text + "\"",
                                QMessageBox::Ok, this);
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QDialog::finished, this, [this] { notFoundShown_ = false; });
    // open returns at once; the box is window-modal and deletes itself when closed.
    box->open();
    return false;
}

void LogViewer::closeEvent(QCloseEvent* event) {
    // Closing only hides, so the tabs, the watcher and the window's size are kept for the next
    // OpenLogs.
    event->ignore();
    hide();
}

void LogViewer::keyPressEvent(QKeyEvent* event) {
    // Only Escape without modifiers hides; with modifiers the key goes to QWidget.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        hide();
        return;
    }
    QWidget::keyPressEvent(event);
}

void LogViewer::hideEvent(QHideEvent* event) {
    // The search dialog hides together with the viewer.
    if (searchDialog_) searchDialog_->hide();
    QWidget::hideEvent(event);
}

}  // namespace vantorel::ui
