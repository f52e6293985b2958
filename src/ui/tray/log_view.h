#pragma once

#include <QAbstractScrollArea>
#include <QStringList>
#include <QTimer>
#include <memory>

#include "core/desk/log_tail.h"

namespace vantorel::ui {

// A read-only view of a log's tail that reads, decodes and lays out only the lines on screen, so
// a tail of many megabytes opens at once, end first. Whole lines are selected (click, shift+click,
// drag, the arrow keys) and copied; a search marks the text it found. A line cut at the right
// edge ends in an ellipsis, and its tooltip holds all of it.
class LogView : public QAbstractScrollArea {
    Q_OBJECT

  public:
    explicit LogView(QWidget* parent = nullptr);

    // Shows a tail (nothing for null) from its end; the rest of its index is built while the
    // event loop idles.
    void Show(std::unique_ptr<LogTail> tail);
    // Takes in what was written since; false when the tail must be opened afresh.
    bool Grow();

    int LineCount() const;
    QString Line(int line) const;
    // Every line of the tail, one per row (the whole index is built first).
    QString Text();
    // The row of the caret and what is selected: rows [first, last], or the found text.
    int CurrentLine() const { return current_; }
    QString SelectedText() const;
    void SelectLines(int first, int last);
    void ScrollToEnd();

    // Finds `text` after the caret or the found text (`down`) or before it; false when it is not
    // there. The found text is selected and scrolled into view.
    bool Find(const QString& text, Qt::CaseSensitivity cs, bool down);
    struct Found {
        int line = -1;
        int column = 0;
        int length = 0;
    };
    Found LastFound() const { return found_; }
    // The whole line under `at` (a point of the viewport) when the view does not show all of it;
    // empty otherwise. Very long lines are cut after kTipCharacters.
    QString LineTip(const QPoint& at) const;
    static constexpr int kTipCharacters = 4000;

  signals:
    // A row was double-clicked.
    void lineActivated(const QString& line);

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    int RowHeight() const;
    int RowsShown() const;
    int LineAt(int y) const;
    // The lines [first, first + count) through a small cache of what was last shown.
    QStringList Fetch(int first, int count) const;
    void IndexStep();
    void IndexAll();
    void Shift(std::ptrdiff_t lines);
    void UpdateScrollBars();
    void MoveCaret(int line, bool extend);
    void EnsureVisible(int line);

    std::unique_ptr<LogTail> tail_;
    QTimer indexer_;
    int anchor_ = -1;   // the selected rows are [min, max] of anchor_ and current_
    int current_ = -1;  // the caret's row
    Found found_;       // the found text, when the selection is one
    int contentWidth_ = 0;
    mutable int cacheFirst_ = 0;
    mutable QStringList cache_;
};

}  // namespace vantorel::ui
