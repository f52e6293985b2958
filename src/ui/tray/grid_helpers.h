#pragma once

#include <QTableWidget>

namespace vantorel::ui {

// Widens a column to its widest text (header included) plus the grid line and 10 pixels, but
// to at least `minimum`.
void AutoSizeGridColumn(QTableWidget& grid, int column, int minimum);

// Reorders the rows by the text of one column, case-insensitively in the user's locale; rows
// whose cells are equal keep an order by their whole text. Rows move whole.
void SortStringGrid(QTableWidget& grid, int column);

}  // namespace vantorel::ui
