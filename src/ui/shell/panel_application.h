#pragma once

#include <QApplication>
#include <functional>
#include <string>

namespace vantorel::ui {

// The tray panel's application object. Every event (a menu item, a timer, a window's button, a
// request of the remote page or the local channel) is delivered through notify(), so it is the
// one boundary no exception crosses: one that escaped would end the panel with the stack still
// running. It goes to the failure handler (the panel logs it and shows a balloon) and the panel
// goes on.
class PanelApplication : public QApplication {
  public:
    PanelApplication(int& argc, char** argv) : QApplication(argc, argv) {}

    bool notify(QObject* receiver, QEvent* event) override;
    void SetFailureHandler(std::function<void(const std::string&)> handler) {
        onFailure_ = std::move(handler);
    }

  private:
    std::function<void(const std::string&)> onFailure_;
};

}  // namespace vantorel::ui
