#pragma once

#include "core/settings/panel.h"

class QWidget;

namespace vantorel::ui {

// The tray's items for the root folder's certificate authority: puts it into (or takes it out
// of) the system store and the user's browsers, as `vantorelctl ssl trust|untrust` does, and shows
// what was done where. Nothing is trusted unless the user asks for it here.
void TrustLocalAuthority(Panel& panel, bool trust);

}  // namespace vantorel::ui
