/*
 * Shows one row per entry of form_.aliasTargets: the site's Unicode name beside a combo of the PHP
 * builds in form_.php.items. Load rebuilds every row from the form, and each combo writes its
 * choice straight back through SetSitePhpChoice.
 */
#include "ui/shell/site_php_column.h"

#include <QComboBox>
#include <QHeaderView>

#include "core/sites/idn.h"

namespace vantorel::ui {

SitePhpColumn::SitePhpColumn(SettingsForm& form, const QString& siteHeader, QWidget* parent)
    : QTableWidget(parent), form_(form) {
    setObjectName("SitePhpGrid");
    setColumnCount(2);
    setHorizontalHeaderLabels({siteHeader, "PHP"});
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::NoSelection);
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->hide();
}

void SitePhpColumn::Load() {
    clearContents();
    setRowCount(static_cast<int>(form_.aliasTargets.size()));
    QStringList builds;
    for (const std::string& build : form_.php.items)
        builds << QString::fromStdString(build);
    for (int row = 0; row < rowCount(); ++row) {
        // The site is copied, not referenced, because the lambda outlives this loop and
        // aliasTargets may grow and reallocate.
        const std::string site = form_.aliasTargets[static_cast<std::size_t>(row)];
        // Shown as the menu shows it; the list keeps the name in ASCII.
        setItem(row, 0, new QTableWidgetItem(QString::fromStdString(DomainToUnicode(site))));
        auto* choice = new QComboBox;
        choice->addItems(builds);
        const QString current = QString::fromStdString(SitePhpChoice(form_, site));
        // A build named in the list but gone from modules/php still shows what the list says.
        if (choice->findText(current) < 0) choice->addItem(current);
        // The current build is set before the signal is connected, so filling the combo does not
        // write a choice back.
        choice->setCurrentText(current);
        connect(choice, &QComboBox::currentTextChanged, this, [this, site](const QString& build) {
            SetSitePhpChoice(form_, site, build.toStdString());
        });
        setCellWidget(row, 1, choice);
    }
    resizeColumnsToContents();
    horizontalHeader()->setStretchLastSection(true);
}

}  // namespace vantorel::ui
