#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

namespace vantorel::ui {

// Hands the memory of freed windows back to the system: the allocator would keep it for the
// next window, and a panel that sits in the tray for days needs none.
void ReturnFreedMemory();

// Frees a window once it is hidden (closed, Escape, its own buttons, a reload hiding it), after
// `closing` took what is to be kept of it. A window the desktop minimised stays. The pointer to
// it is cleared at once rather than when the deferred delete runs, so a window opened again in the
// same turn of the event loop (a reload) is a new one. Owned by the window.
class FreeWhenHidden : public QObject {
  public:
    template <class Window>
    explicit FreeWhenHidden(QPointer<Window>& slot, std::function<void(QWidget&)> closing = {})
        : FreeWhenHidden(*slot, std::move(closing), [&slot] { slot.clear(); }) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    FreeWhenHidden(QWidget& window, std::function<void(QWidget&)> closing,
                   std::function<void()> clear);

    std::function<void(QWidget&)> closing_;
    std::function<void()> clear_;
};

}  // namespace vantorel::ui
