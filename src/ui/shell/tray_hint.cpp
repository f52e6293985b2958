#include "ui/shell/tray_hint.h"

#include "core/settings/text.h"
#include "core/settings/variables.h"

namespace vantorel::ui {

std::string TrayHintWithState(const Panel& panel, const std::string& hint, StackLook look,
                              StackLook before) {
    const char* key = "sv651";  // stopped
    if (look == StackLook::Running) key = "sv1051";
    if (look == StackLook::Busy) key = before == StackLook::Running ? "sv70" : "sv71";
    std::string state = Trim(LanguageText(panel, key));
    // "..., please wait..." reads as a state once the dots are gone.
    while (!state.empty() && state.back() == '.')
        state.pop_back();
    return hint + panel.Os.Constants().lineEnd + state;
}

}  // namespace vantorel::ui
