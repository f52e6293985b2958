/*
 * Builds the dialog's controls and binds each one to a single SettingsForm field through a member
 * pointer. Each Add helper creates a control and queues two lambdas: a loader that copies the
 * field into the control (loaders_) and a saver that copies the control back (savers_). Fill runs
 * the loaders once form_ is read, and Form runs the savers. Grids are read-only tables over a
 * vector of ListRow in form_. ShowRows redraws a table from those rows, while Added and RemoveRow
 * change the rows and then redraw.
 */
#include "ui/shell/settings_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableWidget>
#include <algorithm>

#include "core/settings/text.h"
#include "core/settings/variables.h"
#include "ui/shell/screen_fit.h"
#include "ui/shell/settings_widgets.h"

namespace vantorel::ui {

// The page goes into the tabs wrapped in a scroll area, and its caption goes into pageList_ at the
// same position. List row and tab index therefore always match, which the constructor's two-way
// connects rely on.
QWidget* SettingsDialog::AddPage(const char* captionKey) {
    auto* page = new QWidget;
    // For example, the caption key "sv52" gives the object name "Page_sv52".
    page->setObjectName(QString("Page_") + captionKey);
    pages_->addTab(ScrollingPage(page), Text(captionKey));
    pageList_->addItem(Text(captionKey).trimmed());
    return page;
}

QLineEdit* SettingsDialog::AddEdit(QFormLayout* form, const char* name, const QString& label,
                                   std::string SettingsForm::*field) {
    QLineEdit* edit = LineEdit(name);
    form->addRow(label, edit);
    // Both lambdas read form_ when they are called, not when they are made, so a loader shows
    // valid data only after Fill has replaced form_.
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
    // With a side widget, the combo and that widget share one form row; without one, the combo
    // stands alone.
    form->addRow(label, beside ? Row({combo, beside}) : combo);
    loaders_.push_back([this, combo, field] {
        const BuildChoice& choice = form_.*field;
        // The items are rebuilt on every load because the list of builds comes from form_ and not
        // from the constructor. Hint i becomes the tooltip of item i, and empty hints are skipped.
        combo->clear();
        combo->addItems(List(choice.items));
        for (std::size_t i = 0; i < choice.hints.size(); ++i) {
            if (!choice.hints[i].empty())
                combo->setItemData(static_cast<int>(i), Q(choice.hints[i]), Qt::ToolTipRole);
        }
        // The index is set only after the items exist, otherwise there would be nothing to select.
        combo->setCurrentIndex(choice.index);
    });
    // Only the index goes back into the form; the items and hints stay as the core gave them.
    savers_.push_back([this, combo, field] { (form_.*field).index = combo->currentIndex(); });
    // Only a check box beside the combo gets the enabling rule. A label (as for PHP and Redis) or
    // a null side widget makes qobject_cast return null.
    if (auto* logSwitch = qobject_cast<QCheckBox*>(beside)) {
        auto follow = [this, combo, field, logSwitch] {
            // For an optional module, index 0 disables the log switch and any later index enables
            // it. For a module that is not optional, the switch is always enabled.
            logSwitch->setEnabled(!(form_.*field).optional || combo->currentIndex() > 0);
        };
        // It runs on each change of the combo and is also kept in enablers_, so ApplyEnabling sets
        // the right state after Fill even when loading left the index unchanged.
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
    // Cells are never edited in place; rows change only in form_ and are then shown again by
    // ShowRows.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->hide();
    // GridOf later finds this entry by its table pointer, and ShowRows uses the member pointer to
    // reach the rows in form_.
    grids_.push_back({table, rows, kind});
    return table;
}

// Rebuilds every cell from form_. A select of -1 (the default) selects nothing; otherwise that row
// is selected, scrolled to and focused.
void SettingsDialog::ShowRows(const Grid& grid, int select) {
    const std::vector<ListRow>& rows = form_.*grid.rows;
    QTableWidget* table = grid.table;
    // Painting is held off while every cell is replaced, then turned back on once.
    table->setUpdatesEnabled(false);
    table->clearContents();
    table->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        for (int c = 0; c < table->columnCount(); ++c) {
            // Short rows are padded: a two-entry row in a four-column table gets empty cells 2 and
            // 3. Entries beyond the column count are not shown.
            const std::string text = c < static_cast<int>(rows[r].size()) ? rows[r][c] : "";
            auto* item = new QTableWidgetItem;
            // FTP user rows show column 0 as a check mark, checked only for the text ":". Their
            // other columns go through FtpCellText.
            if (grid.kind != SideListKind::FtpUsers) {
                item->setText(Q(text));
            } else if (c == 0) {
                item->setCheckState(text == ":" ? Qt::Checked : Qt::Unchecked);
            } else {
                item->setText(Q(FtpCellText(c, text)));
            }
            table->setItem(r, c, item);
        }
        // Link rows get their site icon on the first cell; LinkIcon gives a null icon when none is
        // cached.
        if (grid.kind == SideListKind::Links) table->item(r, 0)->setIcon(LinkIcon(rows[r]));
    }
    // Columns as wide as their texts, but never narrower than an empty list shows them: a short
    // row added must not shrink the list to its content.
    table->resizeColumnsToContents();
    const int least = table->horizontalHeader()->defaultSectionSize();
    // The last column is skipped because it stretches to fill the rest of the width.
    for (int c = 0; c + 1 < table->columnCount(); ++c)
        table->setColumnWidth(c, std::max(table->columnWidth(c), least));
    table->horizontalHeader()->setStretchLastSection(true);
    table->setUpdatesEnabled(true);
    // An out-of-range select, such as -1 or the row count, only redraws.
    if (select >= 0 && select < table->rowCount()) {
        table->selectRow(select);
        table->scrollToItem(table->item(select, 0));
        table->setFocus();
    }
}

std::string SettingsDialog::FtpCellText(int column, const std::string& text) const {
    switch (column) {
        case 2:  // a password is not for onlookers; the row's double click brings it back
            // The text "-" is shown as it is; any other text, the empty one included, shows as six
            // bullets.
            return text == "-" ? text : "\u2022\u2022\u2022\u2022\u2022\u2022";
        case 3:
            // The stored "ro" shows text sv124, and any other value shows sv125.
            return LanguageText(panel_, text == "ro" ? "sv124" : "sv125");
        case 4:
            // Every %sitedir%, in any letter case, is replaced by the panel's web folder.
            return ReplaceAllNoCase(text, "%sitedir%", panel_.WebDir);
        default:
            return text;
    }
}

void SettingsDialog::RefreshGrids() {
    for (const Grid& grid : grids_)
        ShowRows(grid);
}

bool SettingsDialog::Added(const AddOutcome& outcome, QTableWidget* table) {
    // A refusal shows its message and returns false. Any other outcome that is not Added also
    // returns false, but without a box.
    if (outcome.kind == AddOutcome::Refused) ShowError(outcome.message);
    if (outcome.kind != AddOutcome::Added) return false;
    // The grid is redrawn with the added row selected and scrolled into view.
    ShowRows(GridOf(table), static_cast<int>(outcome.row));
    return true;
}

int SettingsDialog::SelectedRow(QTableWidget* table) const {
    const QList<QTableWidgetItem*> items = table->selectedItems();
    // With whole-row single selection, any selected item's row is the selected row; -1 when
    // nothing is selected.
    return items.isEmpty() ? -1 : items.front()->row();
}

const SettingsDialog::Grid& SettingsDialog::GridOf(QTableWidget* table) const {
    // The table must be one that AddGrid registered.
    return *std::find_if(grids_.begin(), grids_.end(),
                         [table](const Grid& grid) { return grid.table == table; });
}

void SettingsDialog::RemoveRow(QTableWidget* table) {
    const Grid& grid = GridOf(table);
    std::vector<ListRow>& rows = form_.*grid.rows;
    const int row = SelectedRow(table);
    // With no selection, or a row past the end of the list, nothing is removed.
    if (row < 0 || row >= static_cast<int>(rows.size())) return;
    rows.erase(rows.begin() + row);
    ShowRows(grid);
}

}  // namespace vantorel::ui
