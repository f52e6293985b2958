/*
 * Draws a LogTail's lines as fixed-height rows on a scroll area, with one vertical scroll step per
 * line. Rows come through Fetch, which keeps a cached window of decoded lines three requests tall.
 * The tail's index starts small and is extended by a zero-interval timer. Each extension reports
 * how far existing row numbers move, and Shift moves the caret, selection, found text, cache and
 * scroll position by that amount. The selection is either whole rows between anchor_ and current_
 * or the span in found_; setting one clears the other.
 */
#include "ui/tray/log_view.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>

namespace vantorel::ui {

namespace {

// What the first look at a tail indexes: enough lines for any window, read at once.
constexpr std::uint64_t kFirstIndexBytes = 256 * 1024;
// What each idle step of the index adds; small enough that the window stays responsive.
constexpr std::uint64_t kIndexStepBytes = 1024 * 1024;
// Lines taken at once by a search.
constexpr int kSearchBlock = 4096;
constexpr int kMargin = 4;

}  // namespace

LogView::LogView(QWidget* parent) : QAbstractScrollArea(parent) {
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    // A zero interval fires the timer whenever the event loop has nothing else to do, so indexing
    // runs in idle steps between user input.
    indexer_.setInterval(0);
    connect(&indexer_, &QTimer::timeout, this, &LogView::IndexStep);
}

void LogView::Show(std::unique_ptr<LogTail> tail) {
    tail_ = std::move(tail);
    // Opens with only about kFirstIndexBytes indexed, enough to show the end at once; IndexStep
    // adds the rest.
    if (tail_) tail_->Open(kFirstIndexBytes);
    cache_.clear();
    found_ = {};
    anchor_ = -1;
    contentWidth_ = 0;
    horizontalScrollBar()->setValue(0);
    // The caret lands on the last line and the view on the last page.
    ScrollToEnd();
    if (tail_ && !tail_->Indexed())
        indexer_.start();
    else
        indexer_.stop();
}

bool LogView::Grow() {
    if (!tail_) return true;
    const LogTail::Growth growth = tail_->Grow();
    // Reload returns false so the caller opens a fresh tail; None leaves everything untouched.
    if (growth == LogTail::Growth::Reload) return false;
    if (growth == LogTail::Growth::None) return true;
    QScrollBar* bar = verticalScrollBar();
    // Measured before the range grows, so a view pinned to the bottom keeps following new lines
    // while a view scrolled up stays where it is.
    const bool atEnd = bar->value() == bar->maximum();
    // The line count changed, so the cached window is dropped whole.
    cache_.clear();
    UpdateScrollBars();
    if (atEnd) bar->setValue(bar->maximum());
    viewport()->update();
    return true;
}

int LogView::LineCount() const {
    return tail_ ? static_cast<int>(tail_->LineCount()) : 0;
}

QString LogView::Line(int line) const {
    const QStringList lines = Fetch(line, 1);
    return lines.isEmpty() ? QString() : lines.front();
}

QString LogView::Text() {
    // Indexes the whole tail first, so LineCount covers all of it and not only the part indexed so
    // far.
    IndexAll();
    QStringList lines;
    if (tail_) {
        for (std::string& line : tail_->Lines(0, tail_->LineCount()))
            lines << QString::fromStdString(line);
    }
    return lines.join('\n');
}

QStringList LogView::Fetch(int first, int count) const {
    const int total = LineCount();
    first = std::max(first, 0);
    // Clipped to the lines there are: with 10 lines, Fetch(8, 5) reads 2, and a start at or past
    // the end yields nothing.
    count = std::min(count, total - first);
    if (count <= 0) return {};
    // The cache is refilled only when the wanted range does not lie wholly inside it.
    if (first < cacheFirst_ || first + count > cacheFirst_ + cache_.size()) {
        // A page above and below as well, so scrolling by lines reads nothing.
        const int from = std::max(0, first - count);
        cache_.clear();
        for (std::string& line :
             tail_->Lines(static_cast<std::size_t>(from), static_cast<std::size_t>(count) * 3))
            cache_ << QString::fromStdString(line);
        cacheFirst_ = from;
    }
    return cache_.mid(first - cacheFirst_, count);
}

void LogView::IndexStep() {
    if (!tail_ || tail_->Indexed()) {
        indexer_.stop();
        return;
    }
    // IndexMore returns how far existing row numbers move as more of the file is indexed; Shift
    // applies that to every stored row.
    Shift(tail_->IndexMore(kIndexStepBytes));
    if (tail_->Indexed()) indexer_.stop();
}

void LogView::IndexAll() {
    // Runs the idle steps back to back; on a large tail this blocks the window until the whole
    // file is indexed.
    while (tail_ && !tail_->Indexed())
        IndexStep();
}

void LogView::Shift(std::ptrdiff_t lines) {
    if (lines == 0) return;
    const int by = static_cast<int>(lines);
    const auto move = [&](int& line) {
        // Unset rows (-1) stay unset; the others move by the shift but never below row 0.
        if (line >= 0) line = std::max(0, line + by);
    };
    move(anchor_);
    move(current_);
    move(found_.line);
    // When rows move down, the cached strings still match and only their start row moves; a move
    // up drops the cache.
    if (by > 0)
        cacheFirst_ += by;
    else
        cache_.clear();
    QScrollBar* bar = verticalScrollBar();
    const int top = bar->value();
    UpdateScrollBars();
    // Keeps the same text at the top, since the scroll value is the top row and moves with the
    // rows.
    bar->setValue(top + by);
}

int LogView::RowHeight() const {
    // At least 1, so the divisions by row height elsewhere never divide by zero.
    return std::max(1, fontMetrics().lineSpacing());
}

int LogView::RowsShown() const {
    // At least one row even in a viewport shorter than a line, so page keys always move the caret.
    return std::max(1, viewport()->height() / RowHeight());
}

int LogView::LineAt(int y) const {
    // A point below the last line maps to the last line; with no lines the result is 0.
    return std::clamp(verticalScrollBar()->value() + y / RowHeight(), 0,
                      std::max(0, LineCount() - 1));
}

void LogView::UpdateScrollBars() {
    QScrollBar* bar = verticalScrollBar();
    // The range ends where the last page starts: 100 lines with 20 rows shown give 0 to 80, so
    // each scroll value is the top row.
    bar->setRange(0, std::max(0, LineCount() - RowsShown()));
    bar->setPageStep(RowsShown());
    bar->setSingleStep(1);
    QScrollBar* across = horizontalScrollBar();
    across->setRange(0, std::max(0, contentWidth_ - viewport()->width()));
    across->setPageStep(viewport()->width());
    across->setSingleStep(fontMetrics().averageCharWidth() * 2);
}

void LogView::ScrollToEnd() {
    UpdateScrollBars();
    current_ = LineCount() - 1;
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    horizontalScrollBar()->setValue(0);
    viewport()->update();
}

void LogView::SelectLines(int first, int last) {
    found_ = {};
    // Both ends are clamped into the lines. first becomes the anchor and last the caret, so first
    // may be the larger one.
    anchor_ = std::clamp(first, 0, LineCount() - 1);
    current_ = std::clamp(last, 0, LineCount() - 1);
    EnsureVisible(current_);
    viewport()->update();
}

QString LogView::SelectedText() const {
    // Found text takes precedence. Otherwise the rows from the lower to the higher of anchor_ and
    // current_ are joined by newlines.
    if (found_.line >= 0) return Line(found_.line).mid(found_.column, found_.length);
    if (anchor_ < 0 || !tail_) return {};
    QStringList lines;
    const auto first = static_cast<std::size_t>(std::min(anchor_, current_));
    // anchor_ 7 and current_ 4 give first 4 and count 4.
    const auto count = static_cast<std::size_t>(std::abs(anchor_ - current_) + 1);
    for (std::string& line : tail_->Lines(first, count))
        lines << QString::fromStdString(line);
    return lines.join('\n');
}

void LogView::MoveCaret(int line, bool extend) {
    if (LineCount() == 0) return;
    line = std::clamp(line, 0, LineCount() - 1);
    found_ = {};
    // A new anchor is taken when not extending, or when extending with none set yet. In that case
    // the old caret becomes the anchor, or the target line if there was no caret.
    if (!extend || anchor_ < 0) anchor_ = extend && current_ >= 0 ? current_ : line;
    current_ = line;
    EnsureVisible(line);
    viewport()->update();
}

void LogView::EnsureVisible(int line) {
    QScrollBar* bar = verticalScrollBar();
    // Scrolls the least distance: a row above the view becomes the top row, and one below it
    // becomes the bottom row.
    if (line < bar->value())
        bar->setValue(line);
    else if (line >= bar->value() + RowsShown())
        bar->setValue(line - RowsShown() + 1);
}

bool LogView::Find(const QString& text, Qt::CaseSensitivity cs, bool down) {
    if (text.isEmpty() || LineCount() == 0) return false;
    // A search needs the whole file indexed, and total is read only after that.
    IndexAll();
    const int total = LineCount();
    int line = std::max(current_, 0);
    int column = 0;
    // Continues from the found text: down starts just past it and up from its start, so the same
    // hit is not found again.
    if (found_.line >= 0) {
        line = found_.line;
        column = down ? found_.column + found_.length : found_.column;
    }
    int at = -1;
    int hit = -1;
    if (down) {
        // Reads kSearchBlock lines at a time through Fetch. Only the start line is searched from
        // column; the others are searched from 0.
        for (int first = line; first < total && at < 0; first += kSearchBlock) {
            const QStringList lines = Fetch(first, kSearchBlock);
            for (int k = 0; k < lines.size() && at < 0; ++k) {
                at = static_cast<int>(lines[k].indexOf(text, first + k == line ? column : 0, cs));
                // hit is set on every line tried, but the loops stop as soon as at is a match, so
                // hit then names the matching line.
                hit = first + k;
            }
        }
    } else {
        for (int last = line; last >= 0 && at < 0; last -= kSearchBlock) {
            const int first = std::max(0, last - kSearchBlock + 1);
            const QStringList lines = Fetch(first, last - first + 1);
            for (int k = static_cast<int>(lines.size()) - 1; k >= 0 && at < 0; --k) {
                hit = first + k;
                if (hit != line) {
                    at = static_cast<int>(lines[k].lastIndexOf(text, -1, cs));
                } else if (column >= text.size()) {
                    at = static_cast<int>(lines[k].lastIndexOf(text, column - text.size(), cs));
                }
            }
        }
    }
    if (at < 0) return false;
    found_ = {hit, at, static_cast<int>(text.size())};
    // anchor_ -1 ends any row selection, so the found span is the selection.
    anchor_ = -1;
    current_ = hit;
    EnsureVisible(hit);
    // The found text in view across as well.
    const QString shown = Line(hit);
    const QFontMetrics metrics = fontMetrics();
    const int from = kMargin + metrics.horizontalAdvance(shown.left(at));
    const int to = from + metrics.horizontalAdvance(shown.mid(at, text.size()));
    // Widens the horizontal range before scrolling, as the hit may lie beyond what painting has
    // measured so far.
    contentWidth_ = std::max(contentWidth_, metrics.horizontalAdvance(shown) + 2 * kMargin);
    UpdateScrollBars();
    QScrollBar* across = horizontalScrollBar();
    if (from < across->value() || to > across->value() + viewport()->width())
        across->setValue(from - viewport()->width() / 3);
    viewport()->update();
    return true;
}

void LogView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const QFontMetrics metrics = fontMetrics();
    const int rowHeight = RowHeight();
    const int top = verticalScrollBar()->value();
    // Two rows more than fit, for a partly shown row at the bottom.
    const QStringList lines = Fetch(top, viewport()->height() / rowHeight + 2);
    const int x = kMargin - horizontalScrollBar()->value();
    // low and high are used only when anchor_ is set.
    const int low = std::min(anchor_, current_);
    const int high = std::max(anchor_, current_);
    const QPalette& colours = palette();
    int widest = contentWidth_;
    for (int k = 0; k < lines.size(); ++k) {
        const int line = top + k;
        const QString& text = lines[k];
        const QRect row(0, k * rowHeight, viewport()->width(), rowHeight);
        const int baseline = row.top() + metrics.ascent();
        const bool selected = anchor_ >= 0 && line >= low && line <= high;
        if (selected) painter.fillRect(row, colours.highlight());
        painter.setPen(colours.color(selected ? QPalette::HighlightedText : QPalette::Text));
        // Room is measured from where the line starts, so scrolling right (x negative) gives the
        // text more room before it is elided.
        const int room = viewport()->width() - kMargin - x;
        const int width = metrics.horizontalAdvance(text);
        painter.drawText(x, baseline,
                         width > room ? metrics.elidedText(text, Qt::ElideRight, room) : text);
        // The found span is painted over the row in the highlight colours, starting at the width
        // of the text before it.
        if (line == found_.line) {
            const QString match = text.mid(found_.column, found_.length);
            const int from = x + metrics.horizontalAdvance(text.left(found_.column));
            painter.fillRect(QRect(from, row.top(), metrics.horizontalAdvance(match), rowHeight),
                             colours.highlight());
            painter.setPen(colours.color(QPalette::HighlightedText));
            painter.drawText(from, baseline, match);
        }
        // The caret is a thin vertical line at the start of its row. It shows only with focus and
        // when neither rows nor found text are selected.
        if (line == current_ && hasFocus() && !selected && found_.line < 0) {
            painter.setPen(colours.color(QPalette::Text));
            painter.drawLine(x, row.top() + 1, x, row.bottom() - 1);
        }
        // Measured from the full text, not the elided one, so the horizontal range covers whole
        // lines.
        widest = std::max(widest, width + 2 * kMargin);
    }
    // Lines only get measured when shown: the width across grows as wider ones are seen.
    if (widest > contentWidth_) {
        contentWidth_ = widest;
        UpdateScrollBars();
    }
}

QString LogView::LineTip(const QPoint& at) const {
    // Points outside the viewport's height and rows past the last line give no tip.
    if (at.y() < 0 || at.y() >= viewport()->height()) return {};
    const int line = verticalScrollBar()->value() + at.y() / RowHeight();
    if (line >= LineCount()) return {};
    const QString text = Line(line);
    const int x = kMargin - horizontalScrollBar()->value();
    // No tip when the whole line is visible: it starts at or right of the left edge and ends
    // before the right margin.
    if (x >= 0 && x + fontMetrics().horizontalAdvance(text) <= viewport()->width() - kMargin)
        return {};
    if (text.size() <= kTipCharacters) return text;
    // A cut line ends in a single ellipsis character after kTipCharacters characters.
    return text.left(kTipCharacters) + QChar(0x2026);
}

bool LogView::viewportEvent(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QAbstractScrollArea::viewportEvent(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    const QString tip = LineTip(help->pos());
    if (tip.isEmpty()) {
        QToolTip::hideText();
        // Hiding and ignoring leaves no tooltip from an earlier row over a row that fits.
        event->ignore();
        return true;
    }
    // As rich text, so the tooltip wraps the line instead of running off the screen.
    QToolTip::showText(
        help->globalPos(),
        QStringLiteral("<p style='white-space:pre-wrap'>%1</p>").arg(tip.toHtmlEscaped()),
        viewport());
    return true;
}

void LogView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    QScrollBar* bar = verticalScrollBar();
    // A resize changes the rows shown and so the range's maximum; a view at the bottom stays
    // there.
    const bool atEnd = bar->value() == bar->maximum();
    UpdateScrollBars();
    if (atEnd) bar->setValue(bar->maximum());
}

void LogView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    // Row height and character width follow the font, so the ranges and steps are recomputed.
    if (event->type() == QEvent::FontChange) UpdateScrollBars();
}

void LogView::mousePressEvent(QMouseEvent* event) {
    const int line = LineAt(event->position().toPoint().y());
    const bool inSelection =
        anchor_ >= 0 && line >= std::min(anchor_, current_) && line <= std::max(anchor_, current_);
    // A right click inside the row selection or on the found line keeps it for the context menu's
    // Copy. Any other left or right click moves the caret first, and Shift extends from the
    // anchor.
    if (event->button() == Qt::LeftButton ||
        (event->button() == Qt::RightButton && !inSelection && found_.line != line))
        MoveCaret(line, event->modifiers() & Qt::ShiftModifier);
    QAbstractScrollArea::mousePressEvent(event);
}

void LogView::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) {
        const int y = event->position().toPoint().y();
        // Dragging past the edges scrolls a row at a time.
        const int line = y < 0                       ? verticalScrollBar()->value() - 1
                         : y >= viewport()->height() ? verticalScrollBar()->value() + RowsShown()
                                                     : LineAt(y);
        // Always extends, so a drag grows the selection from the row where the press set the
        // anchor.
        MoveCaret(line, true);
    }
    QAbstractScrollArea::mouseMoveEvent(event);
}

void LogView::mouseDoubleClickEvent(QMouseEvent* event) {
    // Emits the row's text; a click below the last line gives the last line.
    if (event->button() == Qt::LeftButton && LineCount() > 0)
        emit lineActivated(Line(LineAt(event->position().toPoint().y())));
    QAbstractScrollArea::mouseDoubleClickEvent(event);
}

void LogView::keyPressEvent(QKeyEvent* event) {
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    // With no caret yet, the keys move from row 0.
    const int line = std::max(current_, 0);
    if (event->matches(QKeySequence::Copy)) {
        QApplication::clipboard()->setText(SelectedText());
    } else if (event->matches(QKeySequence::SelectAll)) {
        // Select all and Home index the whole file first, so row 0 is the file's first line and
        // not just the first line indexed so far.
        IndexAll();
        SelectLines(0, LineCount() - 1);
    } else if (event->key() == Qt::Key_Up) {
        MoveCaret(line - 1, extend);
    } else if (event->key() == Qt::Key_Down) {
        MoveCaret(line + 1, extend);
    } else if (event->key() == Qt::Key_PageUp) {
        MoveCaret(line - RowsShown(), extend);
    } else if (event->key() == Qt::Key_PageDown) {
        MoveCaret(line + RowsShown(), extend);
    } else if (event->key() == Qt::Key_Home) {
        IndexAll();
        MoveCaret(0, extend);
    } else if (event->key() == Qt::Key_End) {
        MoveCaret(LineCount() - 1, extend);
    } else if (event->key() == Qt::Key_Left) {
        // Left and right scroll across by one step of two average character widths and leave the
        // caret where it is.
        horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    } else if (event->key() == Qt::Key_Right) {
        horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    } else {
        QAbstractScrollArea::keyPressEvent(event);
    }
}

void LogView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* copy = menu.addAction(tr("Copy"), this,
                                   [this] { QApplication::clipboard()->setText(SelectedText()); });
    copy->setShortcut(QKeySequence::Copy);
    // Copy is enabled only when rows or found text are selected.
    copy->setEnabled(anchor_ >= 0 || found_.line >= 0);
    menu.addAction(tr("Select all"), this,
                   [this] {
                       IndexAll();
                       SelectLines(0, LineCount() - 1);
                   })
        ->setShortcut(QKeySequence::SelectAll);
    // exec runs its own event loop and returns when the menu closes.
    menu.exec(event->globalPos());
}

}  // namespace vantorel::ui
