#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>

namespace vantorel::ui {

// Runs `onReady` on the event loop whenever a handle of the platform layer becomes ready (a
// socket to read from on POSIX systems, a signalled event on Windows); nullptr for the handle
// -1, which the platform gives when it has none.
std::unique_ptr<QObject> NotifyWhenReady(std::intptr_t handle, std::function<void()> onReady);

}  // namespace vantorel::ui
