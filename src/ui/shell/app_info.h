#pragma once

#include <QString>

namespace vantorel::ui {

// The panel's title as the desktop shows it.
inline QString ApplicationTitle() {
    return QStringLiteral("Vantorel");
}

// The project's web site with a trailing slash, for the about box's link and the menu's
// donation item (its page "donate/"). The project has no public site yet: empty shows neither.
inline constexpr const char* kProjectSite = "";

inline QString ProjectSite() {
    return QString::fromLatin1(kProjectSite);
}

}  // namespace vantorel::ui
