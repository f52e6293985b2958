#pragma once

// The real tray panel run as a program by the GUI tests, on the offscreen platform.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include "support/test_root.h"

namespace vantorel::ui {

inline const QString kPanel = QStringLiteral(VANTOREL_BINARY_DIR "/Vantorel");

inline QProcessEnvironment Offscreen() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
}

// A copy of the panel given one command on the root folder: its exit code (-1 when it did not
// end by itself) and what it printed.
struct Copy {
    int code;
    QString output;
};

inline Copy RunCopy(const vantorel::test::TempRoot& root, const QString& command) {
    QProcess copy;
    copy.setProcessEnvironment(Offscreen());
    copy.setProcessChannelMode(QProcess::MergedChannels);
    copy.start(kPanel, {command, "--root", QString::fromStdString(root.Dir())});
    copy.waitForFinished(120000);
    return {copy.exitStatus() == QProcess::NormalExit ? copy.exitCode() : -1,
            QString::fromUtf8(copy.readAll())};
}

}  // namespace vantorel::ui
