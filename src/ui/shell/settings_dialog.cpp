#include "ui/shell/settings_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/settings/side_list_editors.h"
#include "core/settings/text.h"
#include "core/settings/variables.h"

namespace vantorel::ui {

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

std::string S(const QString& text) {
    return text.toStdString();
}

QStringList List(const std::vector<std::string>& items) {
    QStringList out;
    for (const std::string& item : items)
        out << Q(item);
    return out;
}

QLineEdit* LineEdit(const char* name, bool readOnly = false) {
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    edit->setReadOnly(readOnly);
    return edit;
}

QPushButton* Button(const char* name, const QString& text) {
    auto* button = new QPushButton(text);
    button->setObjectName(name);
    return button;
}

// The "..." button beside a path field: as narrow as its style allows.
QPushButton* Picker(const char* name) {
    QPushButton* button = Button(name, "...");
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

// A row of widgets for a form line.
QWidget* Row(std::initializer_list<QWidget*> widgets) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget* widget : widgets)
        layout->addWidget(widget);
    return row;
}

}  // namespace

SettingsDialog::SettingsDialog(Panel& panel, StackControl& stack, QWidget* parent)
    : QDialog(parent), panel_(panel), stack_(stack) {
    setObjectName("Form7");
    setWindowTitle(Q(panel_.Title) + " - " + Text("sv19").trimmed());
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
    connect(pageList_, &QListWidget::currentRowChanged, pages_, &QTabWidget::setCurrentIndex);
    connect(pages_, &QTabWidget::currentChanged, pageList_,
            [this](int index) { pageList_->setCurrentRow(index); });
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
    pageList_->setCurrentRow(0);
    pageList_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    pageList_->setFixedWidth(pageList_->sizeHintForColumn(0) + 4 * pageList_->frameWidth() +
                             pageList_->verticalScrollBar()->sizeHint().width());

    auto* reset = Button("Button7", Text("sv179"));
    auto* save = Button("Button2", Text("sv37"));
    auto* close = Button("Button1", Text("sv36"));
    connect(reset, &QPushButton::clicked, this, &SettingsDialog::Reset);
    connect(save, &QPushButton::clicked, this, &SettingsDialog::Save);
    connect(close, &QPushButton::clicked, this, &QDialog::hide);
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

QWidget* SettingsDialog::AddPage(const char* captionKey) {
    auto* page = new QWidget;
    page->setObjectName(QString("Page_") + captionKey);
    pages_->addTab(page, Text(captionKey));
    pageList_->addItem(Text(captionKey).trimmed());
    return page;
}

QLineEdit* SettingsDialog::AddEdit(QFormLayout* form, const char* name, const QString& label,
                                   std::string SettingsForm::*field) {
    QLineEdit* edit = LineEdit(name);
    form->addRow(label, edit);
    loaders_.push_back([this, edit, field] { edit->setText(Q(form_.*field)); });
    savers_.push_back([this, edit, field] { form_.*field = S(edit->text()); });
    return edit;
}

QCheckBox* SettingsDialog::AddCheck(QWidget* parent, const char* name, const char* captionKey,
                                    bool SettingsForm::*field) {
    auto* box = new QCheckBox(Text(captionKey), parent);
    box->setObjectName(name);
    loaders_.push_back([this, box, field] { box->setChecked(form_.*field); });
    savers_.push_back([this, box, field] { form_.*field = box->isChecked(); });
    return box;
}

QComboBox* SettingsDialog::AddIndexCombo(QFormLayout* form, const char* name, const QString& label,
                                         const QStringList& items, int SettingsForm::*field) {
    auto* combo = new QComboBox;
    combo->setObjectName(name);
    combo->addItems(items);
    form->addRow(label, combo);
    loaders_.push_back([this, combo, field] { combo->setCurrentIndex(form_.*field); });
    savers_.push_back([this, combo, field] { form_.*field = combo->currentIndex(); });
    return combo;
}

QComboBox* SettingsDialog::AddBuildCombo(QFormLayout* form, const char* name, const QString& label,
                                         BuildChoice SettingsForm::*field, QWidget* beside) {
    auto* combo = new QComboBox;
    combo->setObjectName(name);
    form->addRow(label, beside ? Row({combo, beside}) : combo);
    loaders_.push_back([this, combo, field] {
        const BuildChoice& choice = form_.*field;
        combo->clear();
        combo->addItems(List(choice.items));
        for (std::size_t i = 0; i < choice.hints.size(); ++i) {
            if (!choice.hints[i].empty())
                combo->setItemData(static_cast<int>(i), Q(choice.hints[i]), Qt::ToolTipRole);
        }
        combo->setCurrentIndex(choice.index);
    });
    savers_.push_back([this, combo, field] { (form_.*field).index = combo->currentIndex(); });
    if (auto* logSwitch = qobject_cast<QCheckBox*>(beside)) {
        auto follow = [this, combo, field, logSwitch] {
            logSwitch->setEnabled(!(form_.*field).optional || combo->currentIndex() > 0);
        };
        connect(combo, &QComboBox::currentIndexChanged, this, follow);
        enablers_.push_back(follow);
    }
    return combo;
}

QTableWidget* SettingsDialog::AddGrid(QWidget* page, const char* name, Rows rows, SideListKind kind,
                                      std::initializer_list<const char*> headerKeys) {
    auto* table = new QTableWidget(page);
    table->setObjectName(name);
    QStringList headers;
    for (const char* key : headerKeys)
        headers << Text(key);
    table->setColumnCount(static_cast<int>(headers.size()));
    table->setHorizontalHeaderLabels(headers);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->hide();
    grids_.push_back({table, rows, kind});
    return table;
}

void SettingsDialog::ShowRows(const Grid& grid, int select) {
    const std::vector<ListRow>& rows = form_.*grid.rows;
    QTableWidget* table = grid.table;
    table->setUpdatesEnabled(false);
    table->clearContents();
    table->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        for (int c = 0; c < table->columnCount(); ++c) {
            const std::string text = c < static_cast<int>(rows[r].size()) ? rows[r][c] : "";
            auto* item = new QTableWidgetItem;
            if (grid.kind == SideListKind::FtpUsers && c == 0) {
                item->setCheckState(text == ":" ? Qt::Checked : Qt::Unchecked);
            } else {
                item->setText(Q(text));
            }
            table->setItem(r, c, item);
        }
    }
    table->resizeColumnsToContents();
    table->horizontalHeader()->setStretchLastSection(true);
    table->setUpdatesEnabled(true);
    if (select >= 0 && select < table->rowCount()) {
        table->selectRow(select);
        table->scrollToItem(table->item(select, 0));
        table->setFocus();
    }
}

void SettingsDialog::RefreshGrids() {
    for (const Grid& grid : grids_)
        ShowRows(grid);
}

bool SettingsDialog::Added(const AddOutcome& outcome, QTableWidget* table) {
    if (outcome.kind == AddOutcome::Refused) ShowError(outcome.message);
    if (outcome.kind != AddOutcome::Added) return false;
    ShowRows(GridOf(table), static_cast<int>(outcome.row));
    return true;
}

int SettingsDialog::SelectedRow(QTableWidget* table) const {
    const QList<QTableWidgetItem*> items = table->selectedItems();
    return items.isEmpty() ? -1 : items.front()->row();
}

const SettingsDialog::Grid& SettingsDialog::GridOf(QTableWidget* table) const {
    return *std::find_if(grids_.begin(), grids_.end(),
                         [table](const Grid& grid) { return grid.table == table; });
}

void SettingsDialog::RemoveRow(QTableWidget* table) {
    const Grid& grid = GridOf(table);
    std::vector<ListRow>& rows = form_.*grid.rows;
    const int row = SelectedRow(table);
    if (row < 0 || row >= static_cast<int>(rows.size())) return;
    rows.erase(rows.begin() + row);
    ShowRows(grid);
}

void SettingsDialog::Fill() {
    form_ = FillSettingsForm(panel_, panel_.MenuDomains);
    for (const auto& load : loaders_)
        load();
    RefreshGrids();
    ApplyEnabling();
}

void SettingsDialog::Open() {
    if (!isVisible()) {
        Fill();
        // The designed client size scaled with the screen's text size, or more where the texts
        // of the language need it, but never more than the screen.
        const double scale = logicalDpiX() / 96.0;
        const QRect screen = this->screen()->availableGeometry();
        const QSize wanted = sizeHint().expandedTo(
            QSize(static_cast<int>(584 * scale), static_cast<int>(382 * scale)));
        resize(wanted.boundedTo(screen.size()));
        move(screen.center() - rect().center());
    }
    show();
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
}

SettingsForm SettingsDialog::Form() {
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
    if (auto error = SaveAndReload(panel_, stack_, Form())) ShowError(error->message);
}

void SettingsDialog::Reset() {
    ResetToDefaults(panel_, stack_);
}

void SettingsDialog::CreateProfile() {
    const SettingsForm form = Form();
    const std::string name = S(newProfile_->text());
    vantorel::CreateProfile(panel_, stack_, name, &form);
}

void SettingsDialog::SwitchProfile() {
    if (QListWidgetItem* item = profiles_->currentItem()) {
        vantorel::SwitchProfile(panel_, stack_, S(item->text()), SwitchFrom::Dialog);
    }
}

void SettingsDialog::DeleteProfile() {
    QListWidgetItem* item = profiles_->currentItem();
    if (!item || !vantorel::DeleteProfile(panel_, S(item->text()))) return;
    profiles_->clear();
    profiles_->addItems(List(ListProfiles(panel_)));
    const auto current = profiles_->findItems(Q(panel_.ProfileName), Qt::MatchExactly);
    if (!current.isEmpty()) profiles_->setCurrentItem(current.front());
}

void SettingsDialog::BuildGeneralPage() {
    QWidget* page = AddPage("sv52");
    auto* layout = new QHBoxLayout(page);

    auto* group = new QGroupBox(" " + Text("sv137") + " ");
    group->setObjectName("GroupBox4");
    auto* profiles = new QVBoxLayout(group);
    auto* label = new QLabel(Text("sv138"));
    label->setObjectName("Label45");
    label->setWordWrap(true);
    newProfile_ = LineEdit("Edit22");
    auto* create = Button("Button8", Text("sv139"));
    profiles_ = new QListWidget;
    profiles_->setObjectName("ListBox1");
    profiles_->setSortingEnabled(true);
    auto* switchButton = Button("Button9", Text("sv140"));
    auto* remove = Button("Button10", Text("sv141"));
    profiles->addWidget(label);
    profiles->addWidget(Row({newProfile_, create}));
    profiles->addWidget(profiles_);
    profiles->addWidget(Row({switchButton, remove}));
    connect(create, &QPushButton::clicked, this, &SettingsDialog::CreateProfile);
    connect(switchButton, &QPushButton::clicked, this, &SettingsDialog::SwitchProfile);
    connect(remove, &QPushButton::clicked, this, &SettingsDialog::DeleteProfile);
    connect(profiles_, &QListWidget::itemDoubleClicked, this, &SettingsDialog::SwitchProfile);
    busyButtons_.insert(busyButtons_.end(), {create, switchButton, remove});
    loaders_.push_back([this] {
        profiles_->clear();
        profiles_->addItems(List(form_.profiles));
        const auto current = profiles_->findItems(Q(form_.profile), Qt::MatchExactly);
        if (!current.isEmpty()) profiles_->setCurrentItem(current.front());
        newProfile_->clear();
    });
    layout->addWidget(group);

    auto* panelGroup = new QGroupBox(Text("sv256"));
    panelGroup->setObjectName("GroupBox7");
    auto* form = new QFormLayout(panelGroup);
    form->addRow(AddCheck(panelGroup, "CheckBox6", "sv180", &SettingsForm::autostart));
    form->addRow(AddCheck(panelGroup, "CheckBox24", "sv255", &SettingsForm::autorun));
    AddEdit(form, "Edit48", Text("sv254"), &SettingsForm::wait);
    form->addRow(AddCheck(panelGroup, "CheckBox10", "sv110", &SettingsForm::checkupdate));
    form->addRow(AddCheck(panelGroup, "CheckBox7", "sv183", &SettingsForm::clearlogs));
    form->addRow(AddCheck(panelGroup, "CheckBox21", "sv230", &SettingsForm::admin));
    auto* skin = new QComboBox;
    skin->setObjectName("ComboBox22");
    form->addRow(Text("sv117"), skin);
    auto* lang = new QComboBox;
    lang->setObjectName("ComboBoxEx1");
    form->addRow(Text("sv181"), lang);
    loaders_.push_back([this, skin, lang] {
        skin->clear();
        skin->addItems(List(form_.skins));
        skin->setCurrentText(Q(form_.skin));
        lang->clear();
        lang->addItems(List(form_.languages));
        lang->setCurrentText(Q(form_.lang));
    });
    savers_.push_back([this, skin, lang] {
        form_.skin = S(skin->currentText());
        form_.lang = S(lang->currentText());
    });
    layout->addWidget(panelGroup);
}

void SettingsDialog::BuildServerPage() {
    QWidget* page = AddPage("sv89");
    auto* layout = new QHBoxLayout(page);
    auto* form = new QFormLayout;
    QComboBox* drive =
        AddIndexCombo(form, "ComboBox14", Text("sv182"), {Text("sv82"), Text("sv83"), Text("sv84")},
                      &SettingsForm::crdisk);
    auto* letter = new QComboBox;
    letter->setObjectName("ComboBox11");
    form->addRow(QString(), letter);
    loaders_.push_back([this, letter] {
        letter->clear();
        letter->addItems(List(form_.driveLetters));
        letter->setCurrentText(Q(form_.vdisk));
    });
    savers_.push_back([this, letter] { form_.vdisk = S(letter->currentText()); });
    auto followDrive = [drive, letter] { letter->setEnabled(drive->currentIndex() != 0); };
    connect(drive, &QComboBox::currentIndexChanged, this, followDrive);
    enablers_.push_back(followDrive);
    AddIndexCombo(form, "ComboBox15", Text("sv80"),
                  {Text("sv85"), Text("sv86"), Text("sv87"), Text("sv88")}, &SettingsForm::crpath);
    form->addRow(AddCheck(page, "CheckBox8", "sv135", &SettingsForm::debugmode));
    form->addRow(AddCheck(page, "CheckBox16", "sv45", &SettingsForm::astart));
    form->addRow(AddCheck(page, "CheckBox23", "sv257", &SettingsForm::selfhosts));
    form->addRow(AddCheck(page, "CheckBox22", "sv232", &SettingsForm::localOnly));
    form->addRow(AddCheck(page, "HttpsCheck", "https_switch", &SettingsForm::https));
    auto* address = new QComboBox;
    address->setObjectName("ComboBox19");
    address->setEditable(true);
    form->addRow(Text("sv61"), address);
    loaders_.push_back([this, address] {
        address->clear();
        for (const auto& [ip, hint] : form_.addresses) {
            address->addItem(Q(ip));
            address->setItemData(address->count() - 1, Q(hint), Qt::ToolTipRole);
        }
        address->setCurrentText(Q(form_.ip));
    });
    savers_.push_back([this, address] { form_.ip = S(address->currentText()); });
    QLineEdit* web = LineEdit("Edit21", true);
    auto* pick = Picker("Button18");
    form->addRow(Text("sv81"), Row({web, pick}));
    loaders_.push_back([this, web] { web->setText(Q(form_.webdir)); });
    savers_.push_back([this, web] { form_.webdir = S(web->text()); });
    connect(pick, &QPushButton::clicked, this, [this, web] {
        const QString chosen =
            QFileDialog::getExistingDirectory(this, Text("sv222"), Q(panel_.RootDir + "/"));
        if (chosen.isEmpty()) return;
        if (auto folder = PickedWebFolder(panel_, S(chosen))) web->setText(Q(*folder));
    });
    layout->addLayout(form, 3);

    auto* ports = new QGroupBox(Text("sv201"));
    ports->setObjectName("GroupBox5");
    auto* portForm = new QFormLayout(ports);
    // Captions fixed in the window, in the order the group shows them.
    const std::pair<const char*, const char*> shown[] = {
        {"HTTP", "Edit20"},    {"HTTPS", "Edit28"},    {"FTP", "Edit31"},      {"FTPS", "Edit51"},
        {"PHP", "Edit38"},     {"Backend", "Edit44"},  {"MySQL", "Edit29"},    {"Redis", "Edit49"},
        {"MongoDB", "Edit50"}, {"Postgres", "Edit30"}, {"Memcache", "Edit18"},
    };
    const std::pair<const char*, const char*> keys[] = {
        {"Edit20", "httpport"},       {"Edit28", "httpsport"},    {"Edit31", "ftpport"},
        {"Edit51", "sftpport"},       {"Edit38", "phpport"},      {"Edit44", "httpbackport"},
        {"Edit29", "mysqlport"},      {"Edit49", "redisport"},    {"Edit50", "mongodbport"},
        {"Edit30", "postgresqlport"}, {"Edit18", "memcacheport"},
    };
    for (std::size_t i = 0; i < std::size(shown); ++i) {
        QLineEdit* edit = LineEdit(shown[i].second);
        edit->setMaximumWidth(edit->fontMetrics().horizontalAdvance("0000000") + 12);
        portForm->addRow(shown[i].first, edit);
        const auto slot = static_cast<std::size_t>(
            std::find(kPortKeys.begin(), kPortKeys.end(), std::string_view(keys[i].second)) -
            kPortKeys.begin());
        loaders_.push_back([this, edit, slot] { edit->setText(Q(form_.ports[slot])); });
        savers_.push_back([this, edit, slot] { form_.ports[slot] = S(edit->text()); });
    }
    layout->addWidget(ports, 2);
}

void SettingsDialog::BuildModulesPage() {
    QWidget* page = AddPage("sv53");
    auto* layout = new QVBoxLayout(page);
    auto* form = new QFormLayout;
    auto log = [&](const char* name, bool SettingsForm::*field) {
        return AddCheck(page, name, "sv121", field);
    };
    AddBuildCombo(form, "ComboBox3", Text("sv184"), &SettingsForm::http,
                  log("CheckBox1", &SettingsForm::http_log));
    AddBuildCombo(form, "ComboBox4", Text("sv185"), &SettingsForm::php, nullptr);
    AddBuildCombo(form, "ComboBox12", "MySQL / MariaDB", &SettingsForm::mysql,
                  log("CheckBox25", &SettingsForm::mysql_log));
    AddBuildCombo(form, "ComboBox5", "PostgreSQL", &SettingsForm::postgresql,
                  log("CheckBox3", &SettingsForm::postgresql_log));
    AddBuildCombo(form, "ComboBox13", "MongoDB", &SettingsForm::mongodb,
                  log("CheckBox26", &SettingsForm::mongodb_log));
    AddBuildCombo(form, "ComboBox17", "Memcached", &SettingsForm::memcached,
                  log("CheckBox27", &SettingsForm::memcache_log));
    auto* alwaysOn = new QLabel(Text("sv281"));
    alwaysOn->setObjectName("Label85");
    alwaysOn->setEnabled(false);
    AddBuildCombo(form, "ComboBox21", "Redis", &SettingsForm::redis, alwaysOn);
    AddBuildCombo(form, "ComboBox18", "DNS", &SettingsForm::dns,
                  log("CheckBox28", &SettingsForm::dns_log));
    layout->addLayout(form);
    auto* tip = new QGroupBox(Text("sv119"));
    tip->setObjectName("GroupBox1");
    auto* note = new QLabel(Text("sv188"), tip);
    note->setObjectName("Label9");
    note->setWordWrap(true);
    (new QVBoxLayout(tip))->addWidget(note);
    layout->addWidget(tip);
    layout->addStretch();
}

void SettingsDialog::BuildMenuPage() {
    QWidget* page = AddPage("sv56");
    auto* form = new QFormLayout(page);
    for (auto [name, key, field] : {std::tuple{"CheckBox9", "sv128", &SettingsForm::hdomains},
                                    {"CheckBox12", "sv114", &SettingsForm::showswitch},
                                    {"CheckBox11", "sv113", &SettingsForm::balloon},
                                    {"CheckBox19", "sv199", &SettingsForm::showfvr},
                                    {"CheckBox18", "sv200", &SettingsForm::showprogs},
                                    {"CheckBox17", "sv198", &SettingsForm::favorite}}) {
        form->addRow(AddCheck(page, name, key, field));
    }
    struct Program {
        const char *check, *captionKey, *label, *edit, *picker;
        bool SettingsForm::*on;
        std::string SettingsForm::*path;
    };
    const Program programs[] = {
        {"CheckBox13", "sv173", "Label35", "Edit16", "Button4", &SettingsForm::sbrowser,
         &SettingsForm::browser},
        {"CheckBox14", "sv174", "Label36", "Edit17", "Button5", &SettingsForm::stext,
         &SettingsForm::textred},
        {"CheckBox15", "sv115", "Label14", "Edit4", "Button14", &SettingsForm::sfilebrowser,
         &SettingsForm::filebrowser},
    };
    for (const Program& p : programs) {
        QCheckBox* box = AddCheck(page, p.check, p.captionKey, p.on);
        auto* label = new QLabel(Text("sv176"));
        label->setObjectName(p.label);
        QLineEdit* edit = LineEdit(p.edit, true);
        auto* pick = Picker(p.picker);
        loaders_.push_back([this, edit, field = p.path] { edit->setText(Q(form_.*field)); });
        savers_.push_back([this, edit, field = p.path] { form_.*field = S(edit->text()); });
        form->addRow(box);
        form->addRow(label, Row({edit, pick}));
        auto follow = [box, label, edit, pick] {
            for (QWidget* w : {static_cast<QWidget*>(label), static_cast<QWidget*>(edit),
                               static_cast<QWidget*>(pick)}) {
                w->setEnabled(box->isChecked());
            }
        };
        connect(box, &QCheckBox::toggled, this, [follow, edit](bool on) {
            if (!on) edit->clear();
            follow();
        });
        enablers_.push_back(follow);
        connect(pick, &QPushButton::clicked, this, [this, edit] {
            const QString chosen = QFileDialog::getOpenFileName(this, Text("sv177"), QString(),
                                                                Text("sv178") + " (*)");
            if (!chosen.isEmpty()) edit->setText(Q(PickedProgram(panel_, S(chosen))));
        });
    }
}

void SettingsDialog::BuildCharsetPage() {
    QWidget* page = AddPage("sv54");
    auto* layout = new QVBoxLayout(page);
    auto* http = new QGroupBox(Text("sv167"));
    http->setObjectName("GroupBox2");
    auto* httpForm = new QFormLayout(http);
    AddIndexCombo(httpForm, "ComboBox6", Text("sv169"),
                  QStringList{Text("sv171")} + List(HttpCharsets()), &SettingsForm::httpcharset);
    auto* httpNote = new QLabel(Text("sv191"));
    httpNote->setObjectName("Label12");
    httpNote->setWordWrap(true);
    httpForm->addRow(httpNote);
    layout->addWidget(http);
    auto* mysql = new QGroupBox(Text("sv168"));
    mysql->setObjectName("GroupBox3");
    auto* mysqlForm = new QFormLayout(mysql);
    auto* collation = new QComboBox;
    collation->setObjectName("ComboBox7");
    collation->addItems(List(MysqlCollations()));
    mysqlForm->addRow(Text("sv170"), collation);
    loaders_.push_back([this, collation] { collation->setCurrentText(Q(form_.mysqlcharset)); });
    savers_.push_back([this, collation] { form_.mysqlcharset = S(collation->currentText()); });
    auto* mysqlNote = new QLabel(Text("sv192"));
    mysqlNote->setObjectName("Label13");
    mysqlNote->setWordWrap(true);
    mysqlForm->addRow(mysqlNote);
    layout->addWidget(mysql);
    layout->addStretch();
}

void SettingsDialog::BuildFtpPage() {
    QWidget* page = AddPage("sv57");
    auto* layout = new QVBoxLayout(page);
    auto* form = new QFormLayout;
    form->addRow(AddCheck(page, "CheckBox4", "sv172", &SettingsForm::ftp));
    AddEdit(form, "Edit3", Text("sv126"), &SettingsForm::ftpconnecttimeout);
    AddEdit(form, "Edit2", Text("sv127"), &SettingsForm::ftpcommandtimeout);
    layout->addLayout(form);

    QLineEdit* user = LineEdit("Edit5");
    QLineEdit* password = LineEdit("Edit6");
    auto* rights = new QComboBox;
    rights->setObjectName("ComboBox8");
    rights->addItems({Text("sv124"), Text("sv125")});
    rights->setCurrentIndex(1);
    auto* on = new QCheckBox(Text("sv286"));
    on->setObjectName("CheckBox30");
    QLineEdit* folder = LineEdit("Edit23", true);
    auto* pick = Picker("Button12");
    auto* add = Button("Button11", Text("sv58"));
    auto* remove = Button("BitBtn1", Text("sv141"));
    auto* entries = new QFormLayout;
    entries->addRow(Text("sv43"), Row({user, new QLabel(Text("sv46")), password}));
    entries->addRow(Text("sv123"), Row({rights, on}));
    entries->addRow(Text("sv147"), Row({folder, pick, add, remove}));
    layout->addLayout(entries);
    QTableWidget* grid =
        AddGrid(page, "StringGrid2", &SettingsForm::ftpusers, SideListKind::FtpUsers,
                {"sv286", "sv43", "sv46", "sv123", "sv147"});
    layout->addWidget(grid, 1);

    connect(add, &QPushButton::clicked, this, [=, this] {
        FtpUserEntry entry{on->isChecked(), S(user->text()), S(password->text()),
                           rights->currentIndex() == 1, S(folder->text())};
        user->setText(user->text().trimmed());
        password->setText(password->text().trimmed());
        if (Added(AddFtpUser(panel_, form_.ftpusers, entry), grid)) {
            for (QLineEdit* e : {user, password, folder})
                e->clear();
            on->setChecked(false);
        }
    });
    connect(remove, &QPushButton::clicked, this, [this, grid] { RemoveRow(grid); });
    connect(grid, &QTableWidget::cellClicked, this, [this, grid](int row, int column) {
        if (column != 0 || row >= static_cast<int>(form_.ftpusers.size())) return;
        ToggleFtpUser(form_.ftpusers[row]);
        ShowRows(GridOf(grid), row);
    });
    connect(grid, &QTableWidget::cellDoubleClicked, this, [=, this](int row, int column) {
        if (column == 0 || row >= static_cast<int>(form_.ftpusers.size())) return;
        FtpUserEntry entry = FtpUserFromRow(form_.ftpusers[row]);
        user->setText(Q(entry.user));
        password->setText(Q(entry.password));
        folder->setText(Q(entry.folder));
        rights->setCurrentIndex(entry.readWrite ? 1 : 0);
        on->setChecked(entry.on);
        grid->selectRow(row);
        RemoveRow(grid);
    });
    connect(pick, &QPushButton::clicked, this, [this, folder] {
        const QString chosen = QFileDialog::getExistingDirectory(this, Text("sv193"));
        if (!chosen.isEmpty()) folder->setText(Q(PickedFolder(panel_, S(chosen), false)));
    });
}

void SettingsDialog::BuildMailPage() {
    QWidget* page = AddPage("sv34");
    auto* form = new QFormLayout(page);
    AddIndexCombo(form, "ComboBox9", Text("sv42"), {Text("sv50"), Text("sv51")},
                  &SettingsForm::email);
    form->addRow(AddCheck(page, "CheckBox29", "sv280", &SettingsForm::debugmail));
    AddEdit(form, "Edit7", Text("sv40"), &SettingsForm::smtp_server);
    AddEdit(form, "Edit9", Text("sv44"), &SettingsForm::smtp_port);
    AddEdit(form, "Edit8", Text("sv39"), &SettingsForm::force_sender);
    AddEdit(form, "Edit12", Text("sv43"), &SettingsForm::auth_username);
    AddEdit(form, "Edit11", Text("sv46"), &SettingsForm::auth_password)
        ->setEchoMode(QLineEdit::PasswordEchoOnEdit);
    AddIndexCombo(form, "ComboBox10", Text("sv47"), {Text("sv48"), Text("sv49"), "SSL", "TLS"},
                  &SettingsForm::smtp_ssl);
    auto* pop = new QGroupBox(Text("sv38"));
    pop->setObjectName("GroupBox8");
    auto* popForm = new QFormLayout(pop);
    AddEdit(popForm, "Edit15", Text("sv41"), &SettingsForm::pop3_server);
    AddEdit(popForm, "Edit14", Text("sv43"), &SettingsForm::pop3_username);
    AddEdit(popForm, "Edit13", Text("sv46"), &SettingsForm::pop3_password)
        ->setEchoMode(QLineEdit::PasswordEchoOnEdit);
    form->addRow(pop);
}

void SettingsDialog::BuildLinksPage() {
    QWidget* page = AddPage("sv153");
    auto* layout = new QVBoxLayout(page);
    QLineEdit* name = LineEdit("Edit27");
    QLineEdit* category = LineEdit("Edit1");
    QLineEdit* target = LineEdit("Edit24");
    auto* pick = Picker("Button13");
    auto* add = Button("Button16", Text("sv58"));
    auto* remove = Button("BitBtn7", Text("sv141"));
    auto* entries = new QFormLayout;
    entries->addRow(Text("sv150"), Row({name, new QLabel(Text("sv149")), category}));
    entries->addRow(Text("sv148"), Row({target, pick, add, remove}));
    layout->addLayout(entries);
    QTableWidget* grid = AddGrid(page, "StringGrid3", &SettingsForm::links, SideListKind::Links,
                                 {"sv150", "sv149", "sv148"});
    layout->addWidget(grid, 1);
    connect(add, &QPushButton::clicked, this, [=, this] {
        if (Added(AddLink(panel_, form_.links, S(name->text()), S(category->text()),
                          S(target->text())),
                  grid)) {
            for (QLineEdit* e : {name, category, target})
                e->clear();
        }
    });
    connect(remove, &QPushButton::clicked, this, [this, grid] { RemoveRow(grid); });
    connect(grid, &QTableWidget::cellDoubleClicked, this, [=, this](int row, int) {
        if (row >= static_cast<int>(form_.links.size())) return;
        const ListRow& r = form_.links[row];
        name->setText(Q(r[0]));
        category->setText(Q(r[1]));
        target->setText(Q(r[2]));
        grid->selectRow(row);
        RemoveRow(grid);
    });
    connect(pick, &QPushButton::clicked, this, [this, target] {
        const QString chosen = QFileDialog::getExistingDirectory(this, Text("sv166"));
        if (!chosen.isEmpty()) target->setText(Q(PickedFolder(panel_, S(chosen), true)));
    });
}

void SettingsDialog::BuildDomainsPage() {
    QWidget* page = AddPage("sv204");
    auto* layout = new QVBoxLayout(page);
    auto* top = new QFormLayout;
    QComboBox* mode =
        AddIndexCombo(top, "ComboBox16", Text("sv259"),
                      {Text("sv226"), Text("sv225"), Text("sv258")}, &SettingsForm::crdomain);
    auto* folders = new QComboBox;
    folders->setObjectName("ComboBox20");
    folders->setEditable(true);
    folders->addItems(List(FolderPresets()));
    top->addRow(Text("sv260"), folders);
    loaders_.push_back([this, folders] { folders->setCurrentText(Q(form_.folders)); });
    savers_.push_back([this, folders] { form_.folders = S(folders->currentText()); });
    layout->addLayout(top);

    QLineEdit* domain = LineEdit("Edit25");
    QLineEdit* folder = LineEdit("Edit26", true);
    auto* pick = Picker("Button15");
    auto* add = Button("Button17", Text("sv58"));
    auto* remove = Button("BitBtn3", Text("sv141"));
    remove->setToolTip(Text("sv269"));
    auto* removeWithFolder = Button("BitBtn4", Text("sv141") + " + " + Text("sv175"));
    removeWithFolder->setToolTip(Text("sv270"));
    auto* domainLabel = new QLabel(Text("sv79"));
    domainLabel->setObjectName("Label17");
    auto* folderLabel = new QLabel(Text("sv175"));
    folderLabel->setObjectName("Label38");
    QWidget* entries = Row({domainLabel, domain, folderLabel, folder, pick, add});
    layout->addWidget(entries);
    QTableWidget* grid = AddGrid(page, "StringGrid4", &SettingsForm::domains, SideListKind::Domains,
                                 {"sv79", "sv175"});
    layout->addWidget(grid, 1);
    QWidget* removes = Row({remove, removeWithFolder});
    layout->addWidget(removes);

    auto follow = [=] {
        const int index = mode->currentIndex();
        entries->setEnabled(index != 0);
        removes->setEnabled(index != 0);
        grid->setEnabled(index != 0);
        grid->setVisible(index != 0);
        folders->setEnabled(index != 1);
    };
    connect(mode, &QComboBox::currentIndexChanged, this, follow);
    enablers_.push_back(follow);

    connect(add, &QPushButton::clicked, this, [=, this] {
        const std::string name = Trim(S(domain->text()));
        domain->setText(Q(name));
        if (Added(AddDomain(panel_, form_.domains, name, S(folder->text())), grid)) {
            form_.aliasTargets.push_back(name);
            form_.aliasNames.push_back(name);
            form_.aliasNames.push_back("*." + name);
            domain->clear();
            folder->clear();
            for (const auto& load : aliasListLoaders_)
                load();
        }
    });
    connect(remove, &QPushButton::clicked, this, [this, grid] { RemoveRow(grid); });
    connect(removeWithFolder, &QPushButton::clicked, this, [this, grid] {
        const int row = SelectedRow(grid);
        if (row < 0 || row >= static_cast<int>(form_.domains.size())) return;
        const ListRow& r = form_.domains[row];
        if (Trim(r[0]).empty() || Trim(r[1]).empty()) return;
        if (!panel_.Host.Ask(panel_.Title, LanguageText(panel_, "sv203"))) return;
        if (!RemoveDomainFolder(panel_, r[1])) {
            ShowError(LanguageText(panel_, "sv210"));
            return;
        }
        RemoveRow(grid);
    });
    connect(grid, &QTableWidget::cellDoubleClicked, this, [=, this](int row, int) {
        if (row >= static_cast<int>(form_.domains.size())) return;
        domain->setText(Q(form_.domains[row][0]));
        folder->setText(Q(form_.domains[row][1]));
        grid->selectRow(row);
        RemoveRow(grid);
    });
    connect(pick, &QPushButton::clicked, this, [=, this] {
        const QString chosen =
            QFileDialog::getExistingDirectory(this, Text("sv209"), Q(panel_.WebDir + "/"));
        if (chosen.isEmpty()) return;
        if (auto picked = PickedDomain(panel_, S(chosen))) {
            folder->setText(Q(picked->folder));
            if (domain->text().isEmpty()) domain->setText(Q(picked->suggestedDomain));
        }
    });
}

void SettingsDialog::BuildAliasesPage() {
    QWidget* page = AddPage("sv55");
    auto* layout = new QVBoxLayout(page);
    auto* alias = new QComboBox;
    alias->setObjectName("ComboBox2");
    alias->setEditable(true);
    auto* target = new QComboBox;
    target->setObjectName("ComboBox1");
    auto* add = Button("Button3", Text("sv58"));
    auto* remove = Button("Mytbutton", Text("sv141"));
    auto* aliasLabel = new QLabel(Text("sv59"));
    aliasLabel->setObjectName("Label2");
    auto* targetLabel = new QLabel(Text("sv60"));
    targetLabel->setObjectName("Label3");
    layout->addWidget(Row({aliasLabel, alias, targetLabel, target, add, remove}));
    QTableWidget* grid = AddGrid(page, "StringGrid1", &SettingsForm::aliases, SideListKind::Aliases,
                                 {"sv59", "sv60"});
    layout->addWidget(grid, 1);
    auto load = [this, alias, target] {
        alias->clear();
        alias->addItems(List(form_.aliasNames));
        alias->setCurrentIndex(-1);
        target->clear();
        target->addItems(List(form_.aliasTargets));
        target->setCurrentIndex(-1);
    };
    loaders_.push_back(load);
    aliasListLoaders_.push_back(load);
    connect(add, &QPushButton::clicked, this, [=, this] {
        alias->setEditText(alias->currentText().trimmed());
        if (Added(AddAlias(panel_, form_.aliases, S(alias->currentText()), S(target->currentText()),
                           target->count() > 0),
                  grid)) {
            alias->setEditText(QString());
            target->setCurrentIndex(-1);
        }
    });
    connect(remove, &QPushButton::clicked, this, [this, grid] { RemoveRow(grid); });
    connect(grid, &QTableWidget::cellDoubleClicked, this, [=, this](int row, int) {
        if (row >= static_cast<int>(form_.aliases.size())) return;
        alias->setEditText(Q(form_.aliases[row][0]));
        target->setCurrentText(Q(form_.aliases[row][1]));
        grid->selectRow(row);
        RemoveRow(grid);
    });
}

void SettingsDialog::BuildCronPage() {
    QWidget* page = AddPage("sv215");
    auto* layout = new QVBoxLayout(page);
    const std::pair<const char*, const char*> fields[] = {{"Edit32", "0-59"},
                                                          {"Edit33", "0-23"},
                                                          {"Edit37", "1-31"},
                                                          {"Edit34", "1-12"},
                                                          {"Edit35", "1-7"}};
    std::array<QLineEdit*, 5> schedule{};
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(Text("sv221")));
    for (std::size_t i = 0; i < schedule.size(); ++i) {
        schedule[i] = LineEdit(fields[i].first);
        schedule[i]->setPlaceholderText(fields[i].second);
        schedule[i]->setToolTip(fields[i].second);
        // Wide enough for a step or a short list ("*/15", "1-5,7"), not more.
        schedule[i]->setMaximumWidth(schedule[i]->fontMetrics().horizontalAdvance("*/15,45") + 16);
        row->addWidget(schedule[i]);
    }
    row->addStretch();
    layout->addLayout(row);
    QLineEdit* command = LineEdit("Edit36");
    auto* add = Button("Button6", Text("sv58"));
    auto* remove = Button("BitBtn5", Text("sv141"));
    auto* commandRow = new QHBoxLayout;
    commandRow->addWidget(new QLabel(Text("sv148")));
    commandRow->addWidget(command, 1);
    commandRow->addWidget(add);
    commandRow->addWidget(remove);
    layout->addLayout(commandRow);
    QTableWidget* grid =
        AddGrid(page, "StringGrid5", &SettingsForm::cron, SideListKind::Cron, {"sv221", "sv148"});
    layout->addWidget(grid, 1);
    connect(add, &QPushButton::clicked, this, [=, this] {
        CronSchedule parts;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            schedule[i]->setText(schedule[i]->text().trimmed());
            parts[i] = S(schedule[i]->text());
        }
        command->setText(command->text().trimmed());
        if (Added(AddCronJob(panel_, form_.cron, parts, S(command->text())), grid)) {
            for (QLineEdit* e : schedule)
                e->clear();
            command->clear();
        }
    });
    connect(remove, &QPushButton::clicked, this, [this, grid] { RemoveRow(grid); });
    connect(grid, &QTableWidget::cellDoubleClicked, this, [=, this](int row, int) {
        if (row >= static_cast<int>(form_.cron.size())) return;
        if (auto parts = SplitCronSchedule(form_.cron[row][0])) {
            for (std::size_t i = 0; i < parts->size(); ++i)
                schedule[i]->setText(Q((*parts)[i]));
        }
        command->setText(Q(form_.cron[row][1]));
        grid->selectRow(row);
        RemoveRow(grid);
    });
}

void SettingsDialog::BuildAdvancedPage() {
    QWidget* page = AddPage("sv238");
    auto* layout = new QHBoxLayout(page);
    auto* form = new QFormLayout;
    AddEdit(form, "Edit40", Text("sv236"), &SettingsForm::emformat);
    AddEdit(form, "Edit43", Text("sv235"), &SettingsForm::maxmemcache);
    AddEdit(form, "Edit41", Text("sv233"), &SettingsForm::start);
    AddEdit(form, "Edit52", Text("sv277"), &SettingsForm::maxrequests);
    AddEdit(form, "Edit19", Text("sv77"), &SettingsForm::logreadsize);
    AddEdit(form, "Edit42", Text("sv234"), &SettingsForm::cgiprocess);
    form->addRow(AddCheck(page, "CheckBox2", "sv271", &SettingsForm::speed));
    layout->addLayout(form, 3);
    auto* remote = new QGroupBox(Text("sv237"));
    remote->setObjectName("GroupBox6");
    auto* remoteForm = new QFormLayout(remote);
    AddEdit(remoteForm, "Edit47", Text("sv241"), &SettingsForm::login);
    AddEdit(remoteForm, "Edit46", Text("sv46"), &SettingsForm::pass)
        ->setEchoMode(QLineEdit::PasswordEchoOnEdit);
    AddEdit(remoteForm, "Edit45", Text("sv44"), &SettingsForm::port);
    remoteForm->addRow(AddCheck(remote, "CheckBox5", "sv243", &SettingsForm::web));
    layout->addWidget(remote, 2);
}

void SettingsDialog::BuildAutostartPage() {
    QWidget* page = AddPage("sv240");
    auto* layout = new QVBoxLayout(page);
    auto* form = new QFormLayout;
    AddEdit(form, "Edit10", Text("sv240") + Text("sv136"), &SettingsForm::autowait);
    QLineEdit* program = LineEdit("Edit39", true);
    auto* pick = Picker("Button20");
    auto* add = Button("Button19", Text("sv58"));
    auto* remove = Button("BitBtn6", Text("sv141"));
    form->addRow(Text("sv176"), Row({program, pick, add, remove}));
    layout->addLayout(form);
    auto* list = new QListWidget;
    list->setObjectName("ListBox2");
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    layout->addWidget(list, 1);
    auto show = [this, list] {
        list->clear();
        for (const ListRow& row : form_.autostartList)
            list->addItem(Q(row[0]));
    };
    loaders_.push_back(show);
    connect(add, &QPushButton::clicked, this, [=, this] {
        AddAutostart(form_.autostartList, S(program->text()));
        program->clear();
        show();
    });
    connect(remove, &QPushButton::clicked, this, [=, this] {
        std::vector<ListRow> kept;
        for (int i = 0; i < list->count(); ++i) {
            if (!list->item(i)->isSelected()) kept.push_back(form_.autostartList[i]);
        }
        form_.autostartList = kept;
        show();
        if (list->count() > 0) list->setCurrentRow(0);
    });
    connect(pick, &QPushButton::clicked, this, [this, program] {
        const QString chosen =
            QFileDialog::getOpenFileName(this, Text("sv177"), QString(), Text("sv178") + " (*)");
        if (!chosen.isEmpty()) program->setText(Q(PickedProgram(panel_, S(chosen))));
    });
}

}  // namespace vantorel::ui
