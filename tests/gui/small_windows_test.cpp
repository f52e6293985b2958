/*
 * Checks small tray windows and helpers directly: grid sorting and column sizing, the progress
 * window's cap and its refusal to close, the link label's colour states, and Escape handling. The
 * Escape test first loads settings and language into a panel fixture, because the converter and
 * log viewer are built from that panel.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "core/settings/language.h"
#include "core/settings/settings_load.h"
#include "support/test_root.h"
#include "ui/tray/about_box.h"
#include "ui/tray/grid_helpers.h"
#include "ui/tray/idn_converter.h"
#include "ui/tray/link_label.h"
#include "ui/tray/log_viewer.h"
#include "ui/tray/progress_window.h"

namespace vantorel::ui {
namespace {

// Joins each row's first two cells as "a|b", so a whole grid compares as one vector. It expects an
// item in columns 0 and 1 of every row.
std::vector<QString> Rows(const QTableWidget& grid) {
    std::vector<QString> rows;
    for (int r = 0; r < grid.rowCount(); ++r)
        rows.push_back(grid.item(r, 0)->text() + "|" + grid.item(r, 1)->text());
    return rows;
}

TEST(GridHelpersTest, SortMovesWholeRowsAndBreaksTiesByTheWholeRow) {
    QTableWidget grid(4, 2);
    const char* cells[4][2] = {{"b@x.test", "2"}, {"A", "9"}, {"a", "1"}, {"b@x.test", "1"}};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 2; ++c)
            grid.setItem(r, c, new QTableWidgetItem(QString::fromUtf8(cells[r][c])));
    }
    SortStringGrid(grid, 0);
    EXPECT_EQ(Rows(grid), (std::vector<QString>{"a|1", "A|9", "b@x.test|1", "b@x.test|2"}));
    // Sorting an empty grid must not fail, and the grid stays empty.
    QTableWidget empty(0, 2);
    SortStringGrid(empty, 1);
    EXPECT_EQ(empty.rowCount(), 0);
}

TEST(GridHelpersTest, ColumnFitsItsWidestTextButNotBelowTheMinimum) {
    QTableWidget grid(1, 1);
    grid.setItem(0, 0, new QTableWidgetItem("a rather long cell text"));
    // The minimum of 20 is below the text width, so the column follows the text. The second call's
    // minimum lies above the fitted width, so the minimum wins exactly.
    AutoSizeGridColumn(grid, 0, 20);
    const int fitted = grid.columnWidth(0);
    EXPECT_GT(fitted, QFontMetrics(grid.font()).horizontalAdvance("a rather long cell text"));
    AutoSizeGridColumn(grid, 0, fitted + 100);
    EXPECT_EQ(grid.columnWidth(0), fitted + 100);
}

TEST(SmallWindowsTest, ProgressWindowRefusesToCloseAndStopsAtItsMaximum) {
    ProgressWindow progress;
    // With a maximum of 2, the third Advance checks that the value stops at 2 instead of reaching
    // 3.
    progress.Begin("Working", 2);
    progress.Advance();
    progress.Advance();
    progress.Advance();
    EXPECT_EQ(progress.Bar().value(), 2);
    // close() returns false while the work runs, and the window stays shown; only Finish hides it.
    EXPECT_FALSE(progress.close());
    EXPECT_TRUE(progress.isVisible());
    progress.Finish();
    EXPECT_FALSE(progress.isVisible());
}

TEST(SmallWindowsTest, LinkWithoutUrlOnlyChangesColour) {
    LinkLabel link;
    link.setText("site");
    // The size gives the label an area, so the press at its centre lands inside it. The colour is
    // blue at rest, red while pressed and purple after release, and each press-release pair emits
    // one click.
    link.resize(80, 20);
    int clicks = 0;
    QObject::connect(&link, &LinkLabel::clicked, [&] { ++clicks; });
    EXPECT_EQ(link.CurrentColor(), QColor(0, 0, 255));
    QTest::mousePress(&link, Qt::LeftButton);
    EXPECT_EQ(link.CurrentColor(), QColor(255, 0, 0));
    QTest::mouseRelease(&link, Qt::LeftButton);
    EXPECT_EQ(link.CurrentColor(), QColor(128, 0, 128));
    EXPECT_EQ(clicks, 1);
}

// Escape closes every small window as it closes a dialog, also from the field that has the focus.
TEST(SmallWindowsTest, EscapeClosesEverySmallWindow) {
    test::PanelFixture f;
    LoadSettings(f.panel);
    LoadLanguage(f.panel);
    AboutBox about;
    IdnConverter converter(f.panel);
    LogViewer viewer(f.panel);
    for (QWidget* window : std::initializer_list<QWidget*>{&about, &converter, &viewer}) {
        window->show();
        QTest::keyClick(window, Qt::Key_Escape);
        EXPECT_FALSE(window->isVisible()) << window->metaObject()->className();
    }
    // Escape sent to the input field, which holds the focus, must still close the whole converter
    // window.
    converter.ShowConverter();
    QTest::keyClick(converter.Input(), Qt::Key_Escape);
    EXPECT_FALSE(converter.isVisible());
}

}  // namespace
}  // namespace vantorel::ui
