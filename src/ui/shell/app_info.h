#pragma once

#include <QString>

namespace vantorel::ui {

// The panel's title as the desktop shows it.
inline QString ApplicationTitle() { return QStringLiteral("Vantorel"); }

}  // namespace vantorel::ui
