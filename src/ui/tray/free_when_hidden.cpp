/*
 * Ties a window's lifetime to its being hidden. The filter runs the caller's callbacks and
 * schedules deletion when the program hides the window, and the window's destruction queues a
 * memory trim.
 */
#include "ui/tray/free_when_hidden.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <QEvent>
#include <QTimer>

namespace vantorel::ui {

void ReturnFreedMemory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

FreeWhenHidden::FreeWhenHidden(QWidget& window, std::function<void(QWidget&)> closing,
                               std::function<void()> clear)
    : QObject(&window), closing_(std::move(closing)), clear_(std::move(clear)) {
    window.installEventFilter(this);
    connect(&window, &QObject::destroyed, [] { QTimer::singleShot(0, ReturnFreedMemory); });
}

bool FreeWhenHidden::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Hide && !event->spontaneous()) {
        auto& window = static_cast<QWidget&>(*watched);
        // The filter is removed first, so hides that arrive before the deferred delete cannot run
        // the callbacks twice.
        window.removeEventFilter(this);
        if (closing_) closing_(window);
        clear_();
        window.deleteLater();
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace vantorel::ui
