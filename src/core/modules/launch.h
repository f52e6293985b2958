#pragma once

#include <string>

#include "core/settings/panel.h"

namespace vantorel {

// Starts the chosen modules one after another in the fixed order, each detached from the panel
// so it keeps running after a `vantorelctl start` returns. Nothing waits for them here; the
// launch check does.
void LaunchModules(Panel& panel);

// The user that PostgreSQL's programs run as: they refuse root, so a panel running as root hands
// them to the root folder's owner, or to "postgres" when root owns the folder too. Empty when
// the panel is no administrator (they run as the panel's own user).
std::string PostgresUser(const Panel& panel);

}  // namespace vantorel
