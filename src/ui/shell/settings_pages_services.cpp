/*
 * Builds the FTP, mail, advanced and autostart pages of the settings dialog. Plain fields are
 * bound to SettingsForm members through the AddEdit, AddCheck and AddIndexCombo helpers. The FTP
 * and autostart pages edit lists: input widgets feed an add button, which hands the values to a
 * core editor working on the form's list, and the grid or list is then redrawn from that list. A
 * double-click moves an FTP row back into the inputs and removes it, so an edit is a change
 * followed by a new add. Callbacks pushed onto loaders_ and enablers_ let the dialog refresh a
 * page's contents or enabled state outside its signals.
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
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/settings/side_list_editors.h"
#include "core/settings/text.h"
#include "core/settings/variables.h"
#include "ui/shell/settings_widgets.h"

namespace vantorel::ui {

// The top form binds the ftp check box and two timeouts, and the entry row below it builds one
// FtpUserEntry at a time into form_.ftpusers, which the grid shows.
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
    // The add handler reads index 1 as read-write, so a new user starts with read-write rights.
    rights->setCurrentIndex(1);
    auto* on = new QCheckBox(Text("sv286"));
    on->setObjectName("CheckBox30");
    // Read-only: the folder comes from the picker or from a double-clicked row, not from typing.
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

    // The entry is taken from the inputs as they stand. The inputs are cleared only when Added
    // accepts the result of AddFtpUser, so a refused entry stays on screen to be corrected.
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
    // A single click on column 0, headed like the on check box, flips that user in the list and
    // redraws the grid from it. Clicks on rows beyond the list are ignored.
    connect(grid, &QTableWidget::cellClicked, this, [this, grid](int row, int column) {
        if (column != 0 || row >= static_cast<int>(form_.ftpusers.size())) return;
        ToggleFtpUser(form_.ftpusers[row]);
        ShowRows(GridOf(grid), row);
    });
    // Column 0 is left out, so double-clicking the toggle column does not also pull the row out
    // for editing.
    connect(grid, &QTableWidget::cellDoubleClicked, this, [=, this](int row, int column) {
        if (column == 0 || row >= static_cast<int>(form_.ftpusers.size())) return;
        FtpUserEntry entry = FtpUserFromRow(form_.ftpusers[row]);
        user->setText(Q(entry.user));
        password->setText(Q(entry.password));
        folder->setText(Q(entry.folder));
        rights->setCurrentIndex(entry.readWrite ? 1 : 0);
        on->setChecked(entry.on);
        // RemoveRow takes only the grid, so the row is selected first to make it the one removed.
        grid->selectRow(row);
        RemoveRow(grid);
    });
    connect(pick, &QPushButton::clicked, this, [this, folder] {
        const QString chosen = QFileDialog::getExistingDirectory(this, Text("sv193"));
        // A cancelled dialog returns an empty string and leaves the folder as it was.
        if (!chosen.isEmpty()) folder->setText(Q(PickedFolder(panel_, S(chosen), false)));
    });
}

void SettingsDialog::BuildMailPage() {
    QWidget* page = AddPage("sv34");
    auto* form = new QFormLayout(page);
    // Index 0 of delivery is the save-to-file choice, which the follow lambda below treats as
    // needing no server.
    QComboBox* delivery = AddIndexCombo(form, "ComboBox9", Text("sv42"),
                                        {Text("sv50"), Text("sv51")}, &SettingsForm::email);
    form->addRow(AddCheck(page, "CheckBox29", "sv280", &SettingsForm::debugmail));
    // Every widget collected in smtp is switched on and off together by the delivery choice.
    std::vector<QWidget*> smtp{
        AddEdit(form, "Edit7", Text("sv40"), &SettingsForm::smtp_server),
        AddEdit(form, "Edit9", Text("sv44"), &SettingsForm::smtp_port),
        AddEdit(form, "Edit8", Text("sv39"), &SettingsForm::force_sender),
        AddEdit(form, "Edit12", Text("sv43"), &SettingsForm::auth_username),
        AddEdit(form, "Edit11", Text("sv46"), &SettingsForm::auth_password),
        AddIndexCombo(form, "ComboBox10", Text("sv47"), {Text("sv48"), Text("sv49"), "SSL", "TLS"},
                      &SettingsForm::smtp_ssl),
    };
    // Entry 4 is the authentication password edit, so its text stays hidden except while it is
    // being edited.
    static_cast<QLineEdit*>(smtp[4])->setEchoMode(QLineEdit::PasswordEchoOnEdit);
    // The size is read once, so the loop walks only the six fields and appends their six labels.
    // That leaves twelve entries before the POP3 group makes thirteen.
    for (std::size_t i = 0, fields = smtp.size(); i < fields; ++i)
        smtp.push_back(form->labelForField(smtp[i]));
    auto* pop = new QGroupBox(Text("sv38"));
    pop->setObjectName("GroupBox8");
    auto* popForm = new QFormLayout(pop);
    AddEdit(popForm, "Edit15", Text("sv41"), &SettingsForm::pop3_server);
    AddEdit(popForm, "Edit14", Text("sv43"), &SettingsForm::pop3_username);
    AddEdit(popForm, "Edit13", Text("sv46"), &SettingsForm::pop3_password)
        ->setEchoMode(QLineEdit::PasswordEchoOnEdit);
    form->addRow(pop);
    // The whole POP3 group follows the same switch as the SMTP fields.
    smtp.push_back(pop);
    // Messages saved to files never reach a server: its fields are off meanwhile.
    auto follow = [delivery, smtp] {
        for (QWidget* widget : smtp)
            widget->setEnabled(delivery->currentIndex() != 0);
    };
    connect(delivery, &QComboBox::currentIndexChanged, this, follow);
    // Kept in enablers_ as well, so the enabled state can be applied without waiting for an index
    // change.
    enablers_.push_back(follow);
}

// Two columns: the tuning fields on the left take three parts of the width and the remote-access
// group on the right takes two.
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
    // The remote password is hidden unless it is being edited.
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
    // The label joins two text entries into one.
    AddEdit(form, "Edit10", Text("sv240") + Text("sv136"), &SettingsForm::autowait);
    QLineEdit* program = LineEdit("Edit39", true);
    auto* pick = Picker("Button20");
    auto* add = Button("Button19", Text("sv58"));
    auto* remove = Button("BitBtn6", Text("sv141"));
    form->addRow(Text("sv176"), Row({program, pick, add, remove}));
    layout->addLayout(form);
    auto* list = new QListWidget;
    list->setObjectName("ListBox2");
    // Extended selection lets one press of remove drop several programs.
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    layout->addWidget(list, 1);
    // Rebuilds the list from form_.autostartList, one item per row showing its first column. This
    // keeps list index i naming autostartList[i], which remove relies on.
    auto show = [this, list] {
        list->clear();
        for (const ListRow& row : form_.autostartList)
            list->addItem(Q(row[0]));
    };
    // Registered as a loader, so the list is rebuilt from the form whenever the dialog runs its
    // loaders.
    loaders_.push_back(show);
    connect(add, &QPushButton::clicked, this, [=, this] {
        // The list is redrawn whatever AddAutostart made of the path, and the input is cleared
        // either way.
        AddAutostart(form_.autostartList, S(program->text()));
        program->clear();
        show();
    });
    connect(remove, &QPushButton::clicked, this, [=, this] {
        // Keeps every unselected row in order: with three programs and the second selected, kept
        // holds the first and the third.
        std::vector<ListRow> kept;
        for (int i = 0; i < list->count(); ++i) {
            if (!list->item(i)->isSelected()) kept.push_back(form_.autostartList[i]);
        }
        form_.autostartList = kept;
        show();
        // After a removal the first remaining program is made current, if any remain.
        if (list->count() > 0) list->setCurrentRow(0);
    });
    connect(pick, &QPushButton::clicked, this, [this, program] {
        const QString chosen =
            QFileDialog::getOpenFileName(this, Text("sv177"), QString(), Text("sv178") + " (*)");
        // PickedProgram turns the chosen file into the text placed in the field; a cancelled
        // dialog changes nothing.
        if (!chosen.isEmpty()) program->setText(Q(PickedProgram(panel_, S(chosen))));
    });
}

}  // namespace vantorel::ui
