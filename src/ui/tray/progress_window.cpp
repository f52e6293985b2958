/*
 * Drives a small, uncloseable progress window. Begin sets the caption and range and shows it
 * centred, Advance steps it, and Finish fills it and hides it. Begin and Advance pump the event
 * loop so the window repaints during long work on the same thread.
 */
#include "ui/tray/progress_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace vantorel::ui {

ProgressWindow::ProgressWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowMinimizeButtonHint) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(&bar_);
    bar_.setTextVisible(false);
    bar_.setFixedHeight(17);
    // 33 px high fits the 17 px bar plus the 8 px margins above and below.
    resize(500, 33);
}

void ProgressWindow::Begin(const QString& caption, int maximum, int position) {
    setWindowTitle(caption);
    bar_.setRange(0, maximum);
    bar_.setValue(position);
    // In the middle of the screen, where the eye is, rather than wherever the desktop puts it.
    if (!isVisible()) {
        if (QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }
    show();
    raise();
    activateWindow();
    // Lets the window paint before the caller's blocking work begins.
    QCoreApplication::processEvents();
}

void ProgressWindow::Advance() {
    // Steps beyond the maximum are dropped, so extra calls leave the bar full.
    if (bar_.value() < bar_.maximum()) bar_.setValue(bar_.value() + 1);
    QCoreApplication::processEvents();
}

void ProgressWindow::Finish() {
    if (!isVisible()) return;
    bar_.setValue(bar_.maximum());
    // repaint() draws the full bar synchronously before hide() removes the window.
    repaint();
    hide();
}

void ProgressWindow::closeEvent(QCloseEvent* event) {
    // Ignoring the event leaves the title bar's close without effect.
    event->ignore();
}

}  // namespace vantorel::ui
