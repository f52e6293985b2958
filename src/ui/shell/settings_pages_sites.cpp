/*
 * Builds the links, domains, aliases and cron pages, each an entry row over a grid that AddGrid
 * binds to one of the form's lists. Adds go through the core editors (AddLink, AddDomain,
 * AddAlias, AddCronJob) and then Added. A double-click copies a row back into the inputs and
 * removes it, so an edit is done by adding the row again. The domains page feeds the aliases page:
 * a new site is appended to form_.aliasTargets and form_.aliasNames, and every callback in
 * aliasListLoaders_ is run, which refreshes the alias combos and the PHP column at once.
 */
#include "ui/shell/settings_dialog.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/desk/links.h"
#include "core/settings/cron_field.h"
#include "core/settings/side_list_editors.h"
#include "core/settings/text.h"
#include "core/settings/variables.h"
#include "core/sites/idn.h"
#include "ui/shell/settings_widgets.h"
#include "ui/shell/site_php_column.h"

namespace vantorel::ui {

// Each link has a name, a category and a target. The site icons the menu uses are fetched for new
// targets and can be rebuilt on demand.
void SettingsDialog::BuildLinksPage() {
    QWidget* page = AddPage("sv153");
    auto* layout = new QVBoxLayout(page);
    QLineEdit* name = LineEdit("Edit27");
    QLineEdit* category = LineEdit("Edit1");
    QLineEdit* target = LineEdit("Edit24");
    auto* pick = Picker("Button13");
    auto* add = Button("Button16", Text("sv58"));
    auto* remove = Button("BitBtn7", Text("sv141"));
    // The reload button shows only an icon, so its tooltip and accessible name carry its meaning.
    auto* reload = Button("BitBtn2", QString());
    reload->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    reload->setToolTip(Text("sv252"));
    reload->setAccessibleName(Text("sv252"));
    auto* entries = new QFormLayout;
    entries->addRow(Text("sv150"), Row({name, new QLabel(Text("sv149")), category}));
    entries->addRow(Text("sv148"), Row({target, pick, add, remove, reload}));
    layout->addLayout(entries);
    QTableWidget* grid = AddGrid(page, "StringGrid3", &SettingsForm::links, SideListKind::Links,
                                 {"sv150", "sv149", "sv148"});
    layout->addWidget(grid, 1);
    connect(add, &QPushButton::clicked, this, [=, this] {
        // The icon address is worked out from the trimmed target before the add, because the
        // target field is cleared once the link is accepted.
        const std::string address = LinkTarget(panel_, Trim(S(target->text())));
        if (!Added(AddLink(panel_, form_.links, S(name->text()), S(category->text()),
                           S(target->text())),
                   grid)) {
            return;
        }
        for (QLineEdit* e : {name, category, target})
            e->clear();
        // The new link shows its site's icon at once, as the menu will.
        if (LinkNeedsIcon(panel_, address) && FetchLinkIcons({address}))
            ShowRows(GridOf(grid), SelectedRow(grid));
    });
    connect(reload, &QPushButton::clicked, this, [this, grid] {
        // Only a successful rebuild of the icon cache redraws the grid, passing the currently
        // selected row.
        if (RebuildIconCache()) ShowRows(GridOf(grid), SelectedRow(grid));
    });
    connect(remove, &QPushButton::clicked, this, [this, grid] { RemoveRow(grid); });
    // Any column opens the row for editing. The three inputs take the name, category and target in
    // the grid's column order before the row is removed.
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
        // This folder picker passes true to PickedFolder, where the FTP page passes false.
        if (!chosen.isEmpty()) target->setText(Q(PickedFolder(panel_, S(chosen), true)));
    });
}

// The page holds a mode choice, a folder preset, the site list with its PHP column, and two ways
// to remove a site.
void SettingsDialog::BuildDomainsPage() {
    QWidget* page = AddPage("sv204");
    auto* layout = new QVBoxLayout(page);
    auto* top = new QFormLayout;
    // The mode index drives follow below: 0 turns the site list off and 1 turns the folder preset
    // off.
    QComboBox* mode =
        AddIndexCombo(top, "ComboBox16", Text("sv259"),
                      {Text("sv226"), Text("sv225"), Text("sv258")}, &SettingsForm::crdomain);
    auto* folders = new QComboBox;
    folders->setObjectName("ComboBox20");
    // The combo is editable, so a folder typed outside the presets is kept as text rather than as
    // an index.
    folders->setEditable(true);
    folders->addItems(List(FolderPresets()));
    top->addRow(Text("sv260"), folders);
    // The preset text moves between form_.folders and the combo through this loader and saver
    // pair, not through a signal.
    loaders_.push_back([this, folders] { folders->setCurrentText(Q(form_.folders)); });
    savers_.push_back([this, folders] { form_.folders = S(folders->currentText()); });
    layout->addLayout(top);

    QLineEdit* domain = LineEdit("Edit25");
    QLineEdit* folder = LineEdit("Edit26", true);
    auto* pick = Picker("Button15");
    auto* add = Button("Button17", Text("sv58"));
    auto* remove = Button("BitBtn3", Text("sv141"));
    remove->setToolTip(Text("sv269"));
    // The second remove button also deletes the site's folder, and the two tooltips tell the
    // buttons apart.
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
    // Each site's PHP build beside the list, so the page is no taller than it was without it.
    auto* php = new SitePhpColumn(form_, Text("sv79"), page);
    auto* tables = new QHBoxLayout;
    tables->addWidget(grid, 3);
    tables->addWidget(php, 2);
    layout->addLayout(tables, 1);
    QWidget* removes = Row({remove, removeWithFolder});
    layout->addWidget(removes);
    // The PHP column is reloaded both with the page and after every added site, since its rows
    // come from form_.aliasTargets.
    loaders_.push_back([php] { php->Load(); });
    aliasListLoaders_.push_back([php] { php->Load(); });

    // Traced by index: 0 disables the entry row and the removes and disables and hides the grid,
    // while folders stays on. 1 turns all of those on and disables folders. 2 enables everything.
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
        // The trimmed name is written back, so the field shows exactly what is stored.
        const std::string name = Trim(S(domain->text()));
        domain->setText(Q(name));
        if (Added(AddDomain(panel_, form_.domains, name, S(folder->text())), grid)) {
            // An accepted site becomes an alias target and gives two alias names: site.test gives
            // site.test and *.site.test.
            form_.aliasTargets.push_back(name);
            form_.aliasNames.push_back(name);
            form_.aliasNames.push_back("*." + name);
            domain->clear();
            folder->clear();
            // Rerunning every alias-list loader brings the new site into the aliases page combos
            // and this page's PHP column without reopening the dialog.
            for (const auto& load : aliasListLoaders_)
                load();
        }
    });
    connect(remove, &QPushButton::clicked, this, [this, grid] { RemoveRow(grid); });
    connect(removeWithFolder, &QPushButton::clicked, this, [this, grid] {
        // The row goes only if it is selected and inside the list, has both a name and a folder,
        // the user says yes and the folder removal succeeds. A failed removal shows an error and
        // keeps the row.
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
    // Copies the name and folder back to the inputs and drops the row, to be added again after
    // editing.
    connect(grid, &QTableWidget::cellDoubleClicked, this, [=, this](int row, int) {
        if (row >= static_cast<int>(form_.domains.size())) return;
        domain->setText(Q(form_.domains[row][0]));
        folder->setText(Q(form_.domains[row][1]));
        grid->selectRow(row);
        RemoveRow(grid);
    });
    // The chooser opens in the web directory.
    connect(pick, &QPushButton::clicked, this, [=, this] {
        const QString chosen =
            QFileDialog::getExistingDirectory(this, Text("sv209"), Q(panel_.WebDir + "/"));
        if (chosen.isEmpty()) return;
        // PickedDomain may yield nothing, and then both fields stay as they are. Otherwise the
        // folder is set, and the suggested name fills the domain only if it is empty, so a typed
        // name is not replaced.
        if (auto picked = PickedDomain(panel_, S(chosen))) {
            folder->setText(Q(picked->folder));
            if (domain->text().isEmpty()) domain->setText(Q(picked->suggestedDomain));
        }
    });
}

// Builds the aliases page: an editable combo of alias names and a fixed combo of target sites,
// both filled from the form by load.
void SettingsDialog::BuildAliasesPage() {
    QWidget* page = AddPage("sv55");
    auto* layout = new QVBoxLayout(page);
    auto* alias = new QComboBox;
    alias->setObjectName("ComboBox2");
    alias->setEditable(true);
    // Not editable, so a target is always one of form_.aliasTargets.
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
        // Index -1 leaves the alias and target combos empty until the user picks.
        alias->setCurrentIndex(-1);
        // Internationalised names read as people write them, as in the menu; the item keeps the
        // name the lists store.
        target->clear();
        for (const std::string& name : form_.aliasTargets)
            target->addItem(Q(ContainsNoCase(name, "xn--") ? DomainToUnicode(name) : name),
                            Q(name));
        target->setCurrentIndex(-1);
    };
    // Runs with the dialog's loaders and again whenever the domains page adds a site.
    loaders_.push_back(load);
    aliasListLoaders_.push_back(load);
    // The alias text is trimmed in place. The target passed is the item's data, which is the
    // stored ASCII name and not the displayed Unicode form, together with whether any target
    // exists at all.
    connect(add, &QPushButton::clicked, this, [=, this] {
        alias->setEditText(alias->currentText().trimmed());
        if (Added(AddAlias(panel_, form_.aliases, S(alias->currentText()),
                           S(target->currentData().toString()), target->count() > 0),
                  grid)) {
            // After an accepted alias both combos are emptied for the next one.
            alias->setEditText(QString());
            target->setCurrentIndex(-1);
        }
    });
    connect(remove, &QPushButton::clicked, this, [this, grid] { RemoveRow(grid); });
    connect(grid, &QTableWidget::cellDoubleClicked, this, [=, this](int row, int) {
        if (row >= static_cast<int>(form_.aliases.size())) return;
        alias->setEditText(Q(form_.aliases[row][0]));
        // MatchFixedString compares case-insensitively, so a stored target that differs only in
        // case still finds its item. With no match the index becomes -1 and the target is left
        // empty.
        target->setCurrentIndex(
            target->findData(Q(form_.aliases[row][1]), Qt::UserRole, Qt::MatchFixedString));
        grid->selectRow(row);
        RemoveRow(grid);
    });
}

// Builds the cron page: five schedule fields, a command, and a grid of jobs whose first column
// holds the whole schedule.
void SettingsDialog::BuildCronPage() {
    QWidget* page = AddPage("sv215");
    auto* layout = new QVBoxLayout(page);
    // The fields in the order of a schedule, each named in the language with the values it takes
    // beside it.
    const std::pair<const char*, const char*> fields[] = {{"Edit32", "Label53"},
                                                          {"Edit33", "Label54"},
                                                          {"Edit37", "Label58"},
                                                          {"Edit34", "Label55"},
                                                          {"Edit35", "Label56"}};
    // Filled in the loop below; the add and double-click handlers index it in the same field
    // order.
    std::array<QLineEdit*, 5> schedule{};
    auto* times = new QGroupBox(Text("sv221"));
    auto* fieldGrid = new QGridLayout(times);
    for (std::size_t i = 0; i < schedule.size(); ++i) {
        const CronFieldRange& range = kCronFields[i];
        // The hint is low-high from kCronFields: a field whose range is 1 to 12 would show "1-12"
        // both as its placeholder and beside the edit.
        const QString values = QString("%1-%2").arg(range.low).arg(range.high);
        auto* label = new QLabel(Text(range.labelKey));
        label->setObjectName(fields[i].second);
        schedule[i] = LineEdit(fields[i].first);
        schedule[i]->setPlaceholderText(values);
        // Wide enough for a step or a short list ("*/15", "1-5,7"), not more.
        schedule[i]->setMaximumWidth(schedule[i]->fontMetrics().horizontalAdvance("*/15,45") + 16);
        // The buddy lets the label's mnemonic move focus to its field.
        label->setBuddy(schedule[i]);
        const int column = static_cast<int>(i);
        fieldGrid->addWidget(label, 0, column);
        fieldGrid->addWidget(Row({schedule[i], new QLabel(values)}), 1, column);
    }
    // A stretch in the column after the last field keeps the five fields packed to the left.
    fieldGrid->setColumnStretch(static_cast<int>(schedule.size()), 1);
    layout->addWidget(times);
    QLineEdit* command = LineEdit("Edit36");
    auto* add = Button("Button6", Text("sv58"));
    auto* remove = Button("BitBtn5", Text("sv141"));
    auto* commandLabel = new QLabel(Text("sv148"));
    commandLabel->setObjectName("Label57");
    commandLabel->setBuddy(command);
    auto* commandRow = new QHBoxLayout;
    commandRow->addWidget(commandLabel);
    commandRow->addWidget(command, 1);
    commandRow->addWidget(add);
    commandRow->addWidget(remove);
    layout->addLayout(commandRow);
    QTableWidget* grid =
        AddGrid(page, "StringGrid5", &SettingsForm::cron, SideListKind::Cron, {"sv221", "sv148"});
    layout->addWidget(grid, 1);
    // Each field and the command are trimmed in place before being read, so what is stored matches
    // what stays on screen after a refusal.
    connect(add, &QPushButton::clicked, this, [=, this] {
        CronSchedule parts;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            schedule[i]->setText(schedule[i]->text().trimmed());
            parts[i] = S(schedule[i]->text());
        }
        command->setText(command->text().trimmed());
        if (Added(AddCronJob(panel_, form_.cron, parts, S(command->text())), grid)) {
            // Only an accepted job clears the inputs.
            for (QLineEdit* e : schedule)
                e->clear();
            command->clear();
        }
    });
    connect(remove, &QPushButton::clicked, this, [this, grid] { RemoveRow(grid); });
    connect(grid, &QTableWidget::cellDoubleClicked, this, [=, this](int row, int) {
        if (row >= static_cast<int>(form_.cron.size())) return;
        // If SplitCronSchedule cannot split the schedule, the fields stay as they were, but the
        // command is still copied and the row still removed.
        if (auto parts = SplitCronSchedule(form_.cron[row][0])) {
            for (std::size_t i = 0; i < parts->size(); ++i)
                schedule[i]->setText(Q((*parts)[i]));
        }
        command->setText(Q(form_.cron[row][1]));
        grid->selectRow(row);
        RemoveRow(grid);
    });
}

}  // namespace vantorel::ui
