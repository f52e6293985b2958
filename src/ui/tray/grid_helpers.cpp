/*
 * Two helpers for QTableWidget grids: one sets a column's width from its texts, and the other
 * sorts rows by taking every item out, ordering the rows and putting the same items back.
 */
#include "ui/tray/grid_helpers.h"

#include <QCollator>
#include <QFontMetrics>
#include <QHeaderView>
#include <algorithm>
#include <vector>

namespace vantorel::ui {

void AutoSizeGridColumn(QTableWidget& grid, int column, int minimum) {
    const QFontMetrics metrics(grid.font());
    int widest = 0;
    if (const QTableWidgetItem* header = grid.horizontalHeaderItem(column)) {
        widest = metrics.horizontalAdvance(header->text());
    }
    for (int row = 0; row < grid.rowCount(); ++row) {
        if (const QTableWidgetItem* cell = grid.item(row, column)) {
            widest = std::max(widest, metrics.horizontalAdvance(cell->text()));
        }
    }
    const int line = grid.showGrid() ? 1 : 0;
    // For a widest text of 80 px on a grid with lines, the width is 80 + 1 + 10 = 91, or the
    // minimum if that is larger.
    grid.setColumnWidth(column, std::max(widest + line + 10, minimum));
}

void SortStringGrid(QTableWidget& grid, int column) {
    struct Row {
        QString key;
        std::vector<QTableWidgetItem*> cells;
    };
    std::vector<Row> rows(static_cast<std::size_t>(grid.rowCount()));
    for (int r = 0; r < grid.rowCount(); ++r) {
        QStringList texts;
        Row& row = rows[static_cast<std::size_t>(r)];
        for (int c = 0; c < grid.columnCount(); ++c) {
            // takeItem detaches an item without deleting it, so the setItem calls below put back
            // the same objects.
            QTableWidgetItem* cell = grid.takeItem(r, c);
            texts << (cell ? cell->text() : QString());
            row.cells.push_back(cell);
        }
        // The whole row after the sort cell keeps equal cells in a stable, meaningful order.
        row.key = texts.value(column) + QLatin1Char('@') + texts.join(QLatin1Char('\n'));
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
        return collator.compare(a.key, b.key) < 0;
    });
    for (int r = 0; r < grid.rowCount(); ++r) {
        for (int c = 0; c < grid.columnCount(); ++c) {
            grid.setItem(r, c,
                         rows[static_cast<std::size_t>(r)].cells[static_cast<std::size_t>(c)]);
        }
    }
}

}  // namespace vantorel::ui
