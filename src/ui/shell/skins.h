#pragma once

#include <QString>
#include <QStringList>

namespace vantorel::ui {

// The skins the settings dialog offers: "Windows" (the desktop's own look) and the eleven
// named ones, sorted.
QStringList SkinNames();

// Applies a skin to the whole application: the Fusion style in a palette of the skin's colours.
// "Windows" and "system" (and an unknown name) give the desktop's own style back. The icon
// variant follows UsesDarkIcons.
void ApplySkin(const QString& skin);

}  // namespace vantorel::ui
