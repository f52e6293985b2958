#pragma once

#include <QString>

namespace vantorel::ui {

// The panel's title as the desktop shows it.
inline QString ApplicationTitle() {
    return QStringLiteral("Vantorel");
}

// The project's web site (about box, donation page), with a trailing slash.
inline QString ProjectSite() {
    return QStringLiteral("https://vantorel.org/");
}

}  // namespace vantorel::ui
