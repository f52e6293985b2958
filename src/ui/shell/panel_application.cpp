/*
 * Runs each event through QApplication::notify, turns any exception into its message and passes
 * that to the failure handler, or to standard error when none is set.
 */
#include "ui/shell/panel_application.h"

#include <exception>
#include <iostream>

namespace vantorel::ui {

bool PanelApplication::notify(QObject* receiver, QEvent* event) {
    std::string failure;
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
        failure = "an unknown error";
    }
    if (onFailure_) {
        onFailure_(failure);
    } else {
        std::cerr << failure << "\n";
    }
    // False reports the failed event as not handled.
    return false;
}

}  // namespace vantorel::ui
