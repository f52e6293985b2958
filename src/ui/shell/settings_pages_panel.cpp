/*
 * Builds the first five settings pages: general (profiles and panel options), server (drive,
 * paths, address, web folder and ports), modules (builds with their log switches), menu (menu
 * options and three program paths) and charsets. Each control is bound to a SettingsForm field
 * either by the dialog's Add helpers or by a hand-written loader and saver pair. Rules that switch
 * controls on and off go into enablers_, so they run after every load as well as on user changes.
 * The profile buttons call the dialog's profile actions and join busyButtons_, so they are off
 * while the stack starts or stops.
 */
#include "ui/shell/settings_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/settings/side_list_editors.h"
#include "core/settings/text.h"
#include "core/settings/variables.h"
#include "ui/shell/qt_translations.h"
#include "ui/shell/settings_widgets.h"

namespace vantorel::ui {

void SettingsDialog::BuildGeneralPage() {
    QWidget* page = AddPage("sv52");
    auto* layout = new QHBoxLayout(page);

    // The spaces keep the group title clear of the frame line.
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
    // The profiles always show sorted, whatever order form_.profiles has.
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
    // A double click switches just as the switch button does.
    connect(profiles_, &QListWidget::itemDoubleClicked, this, &SettingsDialog::SwitchProfile);
    busyButtons_.insert(busyButtons_.end(), {create, switchButton, remove});
    // Rebuilds the list on each load and selects the profile named exactly as form_.profile, or
    // none if it is absent. The new-profile name is cleared too.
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
    // The wait value is a text field, shown and saved as typed.
    AddEdit(form, "Edit48", Text("sv254"), &SettingsForm::wait);
    form->addRow(AddCheck(panelGroup, "CheckBox10", "sv110", &SettingsForm::checkupdate));
    form->addRow(AddCheck(panelGroup, "CheckBox7", "sv183", &SettingsForm::clearlogs));
    form->addRow(AddCheck(panelGroup, "CheckBox21", "sv230", &SettingsForm::admin));
    auto* skin = new QComboBox;
    skin->setObjectName("ComboBox22");
    // Both combos start empty; the loader below fills them on each Fill.
    form->addRow(Text("sv117"), skin);
    auto* lang = new QComboBox;
    lang->setObjectName("ComboBoxEx1");
    form->addRow(Text("sv181"), lang);
    loaders_.push_back([this, skin, lang] {
        // "Windows" is the name the settings keep for the desktop's own look; here it is shown
        // as what it is.
        skin->clear();
        for (const std::string& name : form_.skins)
            skin->addItem(name == "Windows" ? Text("skin_system") : Q(name), Q(name));
        // A name no skin has gives the desktop's look, as applying it does.
        const int chosen = skin->findData(Q(form_.skin));
        // If "Windows" is missing as well, index -1 leaves nothing chosen.
        skin->setCurrentIndex(chosen >= 0 ? chosen : skin->findData("Windows"));
        // Each language by its own name; the item keeps the file's name for the save.
        lang->clear();
        for (const std::string& file : form_.languages)
            lang->addItem(NativeLanguageName(file), Q(file));
        // A language not in the list leaves nothing chosen, and the saver then stores an empty
        // name.
        lang->setCurrentIndex(lang->findData(Q(form_.lang)));
    });
    savers_.push_back([this, skin, lang] {
        // The data, not the visible caption, is what goes back into the form.
        form_.skin = S(skin->currentData().toString());
        form_.lang = S(lang->currentData().toString());
    });
    layout->addWidget(panelGroup);
}

void SettingsDialog::BuildServerPage() {
    QWidget* page = AddPage("sv89");
    auto* layout = new QHBoxLayout(page);
    auto* form = new QFormLayout;
#ifdef _WIN32
    const char* driveKey = "sv182";
#else
    // No drive letters here: the "drive" is a symbolic link to the root folder, named after the
    // letter, which the servers take instead of a path they cannot handle.
    const char* driveKey = "vdisk_link";
#endif
    // Three choices stored as an index in crdisk; index 0 turns off the letter combo below.
    QComboBox* drive =
        AddIndexCombo(form, "ComboBox14", Text(driveKey),
                      {Text("sv82"), Text("sv83"), Text("sv84")}, &SettingsForm::crdisk);
    auto* letter = new QComboBox;
    letter->setObjectName("ComboBox11");
    // The empty label puts the letter combo straight under the drive choice.
    form->addRow(QString(), letter);
    loaders_.push_back([this, letter] {
        letter->clear();
        letter->addItems(List(form_.driveLetters));
        // A stored letter not in the list leaves the selection as it is.
        letter->setCurrentText(Q(form_.vdisk));
    });
    savers_.push_back([this, letter] { form_.vdisk = S(letter->currentText()); });
    // Index 0 disables the letter; indexes 1 and 2 enable it.
    auto followDrive = [drive, letter] { letter->setEnabled(drive->currentIndex() != 0); };
    connect(drive, &QComboBox::currentIndexChanged, this, followDrive);
#ifndef _WIN32
    // The label AddIndexCombo created for the drive row, so it can carry the same tooltip.
    auto* driveLabel = form->labelForField(drive);
    auto explain = [this, drive, letter, driveLabel] {
        QString hint = Text("vdisk_hint");
        // The link path is added only once a letter is chosen.
        if (!letter->currentText().isEmpty())
            hint += "\n" + Q(panel_.Os.DriveLinkPath(S(letter->currentText())));
        for (QWidget* w : {static_cast<QWidget*>(drive), static_cast<QWidget*>(letter), driveLabel})
            w->setToolTip(hint);
    };
    connect(letter, &QComboBox::currentIndexChanged, this, explain);
    // Kept in enablers_ so the tooltip is also right after Fill, not only after a user change.
    enablers_.push_back(explain);
#endif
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
    // Editable, so an address not in the list can be typed; the saver reads the text.
    address->setEditable(true);
    form->addRow(Text("sv61"), address);
    loaders_.push_back([this, address] {
        address->clear();
        for (const auto& [ip, hint] : form_.addresses) {
            address->addItem(Q(ip));
            // count() - 1 is the item just added, so each address gets its own hint.
            address->setItemData(address->count() - 1, Q(hint), Qt::ToolTipRole);
        }
        // On an editable combo this sets the text even when the address is not in the list.
        address->setCurrentText(Q(form_.ip));
    });
    savers_.push_back([this, address] { form_.ip = S(address->currentText()); });
    QLineEdit* web = LineEdit("Edit21", true);
    auto* pick = Picker("Button18");
    form->addRow(Text("sv81"), Row({web, pick}));
    loaders_.push_back([this, web] { web->setText(Q(form_.webdir)); });
    savers_.push_back([this, web] { form_.webdir = S(web->text()); });
    connect(pick, &QPushButton::clicked, this, [this, web] {
        // The chooser starts in the root folder; cancelling returns an empty string and changes
        // nothing.
        const QString chosen =
            QFileDialog::getExistingDirectory(this, Text("sv222"), Q(panel_.RootDir + "/"));
        if (chosen.isEmpty()) return;
        // When PickedWebFolder gives no folder, the edit keeps its text.
        if (auto folder = PickedWebFolder(panel_, S(chosen))) web->setText(Q(*folder));
    });
    // The form takes three parts of the width and the port group two.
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
    // Maps each edit name to its setting key; both arrays are read by the same index i, so they
    // must stay in the same order.
    const std::pair<const char*, const char*> keys[] = {
        {"Edit20", "httpport"},       {"Edit28", "httpsport"},    {"Edit31", "ftpport"},
        {"Edit51", "sftpport"},       {"Edit38", "phpport"},      {"Edit44", "httpbackport"},
        {"Edit29", "mysqlport"},      {"Edit49", "redisport"},    {"Edit50", "mongodbport"},
        {"Edit30", "postgresqlport"}, {"Edit18", "memcacheport"},
    };
    for (std::size_t i = 0; i < std::size(shown); ++i) {
        QLineEdit* edit = LineEdit(shown[i].second);
        // Wide enough for seven zeros plus 12 pixels of margin.
        edit->setMaximumWidth(edit->fontMetrics().horizontalAdvance("0000000") + 12);
        portForm->addRow(shown[i].first, edit);
        // The slot is the key's position in kPortKeys: a key at position k binds the edit to
        // form_.ports[k]. Every key here must appear in kPortKeys.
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
    // Every log switch has the same caption; only its name and field differ.
    auto log = [&](const char* name, bool SettingsForm::*field) {
        return AddCheck(page, name, "sv121", field);
    };
    // The check box is made first and handed over as the side widget, so AddBuildCombo ties its
    // enabling to the build choice.
    AddBuildCombo(form, "ComboBox3", Text("sv184"), &SettingsForm::http,
                  log("CheckBox1", &SettingsForm::http_log));
    // PHP and Redis have no log switch: their logs are always written.
    auto* phpLogOn = new QLabel(Text("sv281"));
    phpLogOn->setObjectName("Label86");
    phpLogOn->setEnabled(false);
    AddBuildCombo(form, "ComboBox4", Text("sv185"), &SettingsForm::php, phpLogOn);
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
    // Six check boxes bound to bool fields, added in this order.
    for (auto [name, key, field] : {std::tuple{"CheckBox9", "sv128", &SettingsForm::hdomains},
                                    {"CheckBox12", "sv114", &SettingsForm::showswitch},
                                    {"CheckBox11", "sv113", &SettingsForm::balloon},
                                    {"CheckBox19", "sv199", &SettingsForm::showfvr},
                                    {"CheckBox18", "sv200", &SettingsForm::showprogs},
                                    {"CheckBox17", "sv198", &SettingsForm::favorite}}) {
        form->addRow(AddCheck(page, name, key, field));
    }
    // Names of a program's five controls, plus its switch field and its path field.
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
        // Bound by hand because the edit shares a row with its picker instead of going through
        // AddEdit.
        loaders_.push_back([this, edit, field = p.path] { edit->setText(Q(form_.*field)); });
        savers_.push_back([this, edit, field = p.path] { form_.*field = S(edit->text()); });
        form->addRow(box);
        form->addRow(label, Row({edit, pick}));
        // The label, edit and picker are enabled only while the switch is checked.
        auto follow = [box, label, edit, pick] {
            for (QWidget* w : {static_cast<QWidget*>(label), static_cast<QWidget*>(edit),
                               static_cast<QWidget*>(pick)}) {
                w->setEnabled(box->isChecked());
            }
        };
        // Unchecking empties the path, so the saver then stores an empty path.
        connect(box, &QCheckBox::toggled, this, [follow, edit](bool on) {
            if (!on) edit->clear();
            follow();
        });
        // Also run after Fill, so loaded switches set the enabling without a toggle.
        enablers_.push_back(follow);
        connect(pick, &QPushButton::clicked, this, [this, edit] {
            const QString chosen = QFileDialog::getOpenFileName(this, Text("sv177"), QString(),
                                                                Text("sv178") + " (*)");
            // The chosen file goes through PickedProgram before it is shown; cancelling leaves the
            // edit as it was.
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
    // The first item is sv171, so stored index 0 means that item and index k ≥ 1 means entry k - 1
    // of HttpCharsets().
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
    // The collations are fixed when the page is built; the loader only selects one.
    collation->addItems(List(MysqlCollations()));
    mysqlForm->addRow(Text("sv170"), collation);
    // A name not in the list leaves the current selection unchanged.
    loaders_.push_back([this, collation] { collation->setCurrentText(Q(form_.mysqlcharset)); });
    savers_.push_back([this, collation] { form_.mysqlcharset = S(collation->currentText()); });
    auto* mysqlNote = new QLabel(Text("sv192"));
    mysqlNote->setObjectName("Label13");
    mysqlNote->setWordWrap(true);
    mysqlForm->addRow(mysqlNote);
    layout->addWidget(mysql);
    layout->addStretch();
}

}  // namespace vantorel::ui
