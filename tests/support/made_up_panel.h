#pragma once

#include "core/settings/panel.h"
#include "support/fake_platform.h"
#include "support/test_root.h"

namespace vantorel::test {

// Readies a panel of the made-up machine on `root`: the English texts, every module but the
// HTTP server switched off, no FTP, and a logs folder so the main log is written at once (its
// retry would sleep too).
void PrepareMadeUpPanel(Panel& panel, const TempRoot& root, const FakePlatform& os);

}  // namespace vantorel::test
