#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/settings/panel.h"

namespace vantorel {

// Why the panel cannot start: shown in an error box (or on standard error) before it ends.
struct StartupFailure {
    std::string caption;
    std::string text;
};

// The values fixed at start-up from the executable, the arguments and the clock: RootDir (the
// executable's folder, or `rootOverride`), the title, ExeHash, ServicePrefix, DebugTrace,
// VirtualDiskNeeded, SystemPath, RunCopyDir, OwnPid and IsAdmin.
void InitStartupValues(Panel& panel, const std::vector<std::string>& args,
                       const std::optional<std::string>& rootOverride = std::nullopt);

// The title shown everywhere: the executable's name less its suffix, "x86" and "x64".
std::string TitleFromExecutable(const Panel& panel, const std::string& exePath);

// True when the root folder holds a character the modules cannot take in their paths.
bool NeedsVirtualDisk(const std::string& rootDir);

// init.ini must exist; its panel keys are then read into the globals, and the files holding
// passwords made private.
std::optional<StartupFailure> ReadPanelIni(Panel& panel);

// init.ini and the profiles' settings and FTP users hold passwords: one readable by others (as
// shipped, or from an older panel) becomes its owner's alone. Every rewrite keeps that mode.
void MakeSecretsPrivate(const Panel& panel);

// A missing install identifier is made from the tick count and saved in init.ini.
void EnsureInstallKey(Panel& panel);

// The current profile and the language file must exist.
std::optional<StartupFailure> CheckProfileAndLanguage(Panel& panel);

}  // namespace vantorel
