/*
 * Builds the dialog's frame and connects it to the core. A page list on the left drives a tab
 * widget whose tab bar is hidden. The Build*Page methods add the pages and register their loaders,
 * savers and enablers. Fill reads a fresh SettingsForm from the panel, runs every loader, redraws
 * the grids and applies enabling; Form runs every saver and returns form_. Open fills only when
 * the dialog is hidden, so an open dialog keeps the user's unsaved edits, and the profile actions
 * pass names from the list to core functions.
 */
#include "ui/shell/settings_dialog.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/settings/variables.h"
#include "ui/shell/screen_fit.h"
#include "ui/shell/settings_widgets.h"

namespace vantorel::ui {

SettingsDialog::SettingsDialog(Panel& panel, StackControl& stack, QWidget* parent)
    : QDialog(parent), panel_(panel), stack_(stack) {
    setObjectName("Form7");
    setWindowTitle(Text("sv19").trimmed() + " [" + Text("sv142") + ": " + Q(panel_.ProfileName) +
                   "]");
    setWindowFlag(Qt::WindowMinimizeButtonHint);

    auto* layout = new QVBoxLayout(this);
    // Thirteen captions do not fit in one row of tabs: the pages are listed down the left side
    // instead, in the same order, and the tab bar stays hidden.
    auto* body = new QHBoxLayout;
    pageList_ = new QListWidget;
    pageList_->setObjectName("PageList");
    pages_ = new QTabWidget;
    pages_->setObjectName("PageControl1");
    pages_->tabBar()->hide();
    body->addWidget(pageList_);
    body->addWidget(pages_, 1);
    layout->addLayout(body, 1);
    // List and tabs follow each other both ways. Each signal fires only on a real change, so the
    // pair does not loop.
    connect(pageList_, &QListWidget::currentRowChanged, pages_, &QTabWidget::setCurrentIndex);
    connect(pages_, &QTabWidget::currentChanged, pageList_,
            [this](int index) { pageList_->setCurrentRow(index); });
    // The call order is the page order. Each AddPage appends to the list and the tabs alike, so
    // both keep the same indices.
    BuildGeneralPage();
    BuildServerPage();
    BuildModulesPage();
    BuildMenuPage();
    BuildCharsetPage();
    BuildFtpPage();
    BuildMailPage();
    BuildLinksPage();
    BuildDomainsPage();
    BuildAliasesPage();
    BuildCronPage();
    BuildAdvancedPage();
    BuildAutostartPage();
    // The first page is chosen only once every page exists.
    pageList_->setCurrentRow(0);
    pageList_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    // The width is the widest caption plus the frames and room for a vertical scroll bar, so the
    // list keeps its width if a scroll bar appears.
    pageList_->setFixedWidth(pageList_->sizeHintForColumn(0) + 4 * pageList_->frameWidth() +
                             pageList_->verticalScrollBar()->sizeHint().width());

    auto* reset = Button("Button7", Text("sv179"));
    auto* save = Button("Button2", Text("sv37"));
    auto* close = Button("Button1", Text("sv36"));
    connect(reset, &QPushButton::clicked, this, &SettingsDialog::Reset);
    connect(save, &QPushButton::clicked, this, &SettingsDialog::Save);
    // Close only hides the dialog; its controls and form_ stay as they are until the next Fill.
    connect(close, &QPushButton::clicked, this, &QDialog::hide);
    // SetBusy disables these two buttons; the profile buttons join the list in BuildGeneralPage.
    busyButtons_.push_back(reset);
    busyButtons_.push_back(save);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(reset);
    bottom->addStretch();
    bottom->addWidget(save);
    bottom->addWidget(close);
    layout->addLayout(bottom);
}

QString SettingsDialog::Text(const char* key) const {
    return Q(LanguageText(panel_, key));
}

void SettingsDialog::ShowError(const std::string& text) {
    QMessageBox box(QMessageBox::Critical, Q(panel_.Title) + Text("sv187"), Q(text),
                    QMessageBox::Ok, this);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.setObjectName("ErrorBox");
    box.exec();
}

void SettingsDialog::Fill() {
    // form_ is replaced as a whole before any loader runs, since every loader reads it.
    form_ = FillSettingsForm(panel_, panel_.MenuDomains);
    for (const auto& load : loaders_)
        load();
    // Grids are drawn after the loaders, and enabling comes last so it follows the values just
    // loaded.
    RefreshGrids();
    ApplyEnabling();
}

void SettingsDialog::Open() {
    if (!isVisible()) {
        Fill();
        // The designed client size scaled with the screen's text size, or more where the texts
        // of the language need it, but never more than the screen.
        const double scale = logicalDpiX() / 96.0;
        FitOnScreen(*this, sizeHint().expandedTo(QSize(static_cast<int>(584 * scale),
                                                       static_cast<int>(382 * scale))));
    }
    show();
    // A minimized dialog is restored, and it is then raised and activated so it comes to the
    // front.
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
}

SettingsForm SettingsDialog::Form() {
    // Copies every control into form_ first, so form_ itself is also updated before the copy is
    // returned.
    for (const auto& save : savers_)
        save();
    return form_;
}

void SettingsDialog::ApplyEnabling() {
    for (const auto& enable : enablers_)
        enable();
}

void SettingsDialog::SetBusy(bool busy) {
    for (QPushButton* button : busyButtons_)
        button->setEnabled(!busy);
}

void SettingsDialog::Save() {
    // A box is shown only when SaveAndReload returns an error.
    if (auto error = SaveAndReload(panel_, stack_, Form())) ShowError(error->message);
}

void SettingsDialog::Reset() {
    ResetToDefaults(panel_, stack_);
}

void SettingsDialog::CreateProfile() {
    // The current controls are collected first and go along with the new name.
    const SettingsForm form = Form();
    const std::string name = S(newProfile_->text());
    vantorel::CreateProfile(panel_, stack_, name, &form);
}

void SettingsDialog::SwitchProfile() {
    if (QListWidgetItem* item = profiles_->currentItem()) {
        // Without a current item, nothing is switched.
        vantorel::SwitchProfile(panel_, stack_, S(item->text()), SwitchFrom::Dialog);
    }
}

void SettingsDialog::DeleteProfile() {
    QListWidgetItem* item = profiles_->currentItem();
    // Only a successful delete rebuilds the list from ListProfiles and reselects the active
    // profile.
    if (!item || !vantorel::DeleteProfile(panel_, S(item->text()))) return;
    profiles_->clear();
    profiles_->addItems(List(ListProfiles(panel_)));
    const auto current = profiles_->findItems(Q(panel_.ProfileName), Qt::MatchExactly);
    if (!current.isEmpty()) profiles_->setCurrentItem(current.front());
}

}  // namespace vantorel::ui
