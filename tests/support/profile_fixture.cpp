/*
 * Points the fixture's panel at its copied root and loads the English texts through ChangeLang.
 */
#include "support/profile_fixture.h"

#include "core/settings/settings_load.h"

namespace vantorel::test {

ProfileFixture::ProfileFixture() {
    panel.RootDir = root.Dir();
    panel.LangName = "English";
    ChangeLang(panel);
}

}  // namespace vantorel::test
