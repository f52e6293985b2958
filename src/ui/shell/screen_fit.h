#pragma once

#include <QSize>

class QScrollArea;
class QWidget;

namespace vantorel::ui {

// A page that scrolls when its window is smaller than the page, yet asks for the page's whole
// size: a window sized from its hint shows the page unscrolled wherever the screen has room, and
// fits a small screen (or a large text scale) by scrolling.
QScrollArea* ScrollingPage(QWidget* page);

// Resizes `window` to `wanted`, never beyond the available part of its screen (its frame
// included), and centres it there.
void FitOnScreen(QWidget& window, QSize wanted);

}  // namespace vantorel::ui
