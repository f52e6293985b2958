// The one Qt application of the end-to-end program: made offscreen on first use and kept to the
// end of the process, so tests that need widgets and tests that need only an event loop can run
// in any order in one process.
#pragma once

#include <QApplication>

namespace vantorel::test {

inline QApplication& E2eApplication() {
    static QApplication* app = [] {
        if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) {
            return existing;
        }
        static int argc = 1;
        static char name[] = "e2e_tests";
        static char* argv[] = {name, nullptr};
        qputenv("QT_QPA_PLATFORM", "offscreen");
        auto* made = new QApplication(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        return made;
    }();
    return *app;
}

}  // namespace vantorel::test
