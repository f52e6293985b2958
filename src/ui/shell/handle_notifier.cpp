/*
 * Wraps a platform handle in the Qt notifier for this system and connects its `activated` signal
 * to `onReady`. The caller owns the returned object, and the callback stops once it is destroyed.
 */
#include "ui/shell/handle_notifier.h"

#include <type_traits>

#ifdef Q_OS_WIN
#include <QWinEventNotifier>
#else
#include <QSocketNotifier>
#endif

namespace vantorel::ui {

std::unique_ptr<QObject> NotifyWhenReady(std::intptr_t handle, std::function<void()> onReady) {
    // -1 stands for no handle, and nothing is watched.
    if (handle == -1) return nullptr;
        // Qt's notifier for what this system's handles are.
#ifdef Q_OS_WIN
    auto notifier = std::make_unique<QWinEventNotifier>(reinterpret_cast<HANDLE>(handle));
#else
    auto notifier =
        std::make_unique<QSocketNotifier>(static_cast<qintptr>(handle), QSocketNotifier::Read);
#endif
    // The decltype names the notifier's own class, so the same connect serves both systems; with
    // the notifier as context object the connection goes away with it.
    QObject::connect(notifier.get(), &std::remove_reference_t<decltype(*notifier)>::activated,
                     notifier.get(), std::move(onReady));
    // The unique_ptr to the concrete notifier converts to the QObject one.
    return notifier;
}

}  // namespace vantorel::ui
