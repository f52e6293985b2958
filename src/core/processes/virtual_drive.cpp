#include "core/processes/virtual_drive.h"

#include <filesystem>

#include "core/settings/settings_load.h"

namespace vantorel {

bool VirtualDriveInUse(const Panel& panel) {
    if (!panel.Settings.IsSet("crdisk") || !panel.Settings.IsSet("vdisk")) return false;
    try {
        return UsesVirtualDrive(panel);
    } catch (const std::exception&) {
        return false;
    }
}

StartCheck MountVirtualDrive(Panel& panel) {
    if (!VirtualDriveInUse(panel)) return StartCheck::GoOn;
    panel.Trace("  Начало процедуры подключения виртуального диска");
    const std::string letter = SettingText(panel, "vdisk");
    if (panel.Os.DriveTarget(letter)) {
        panel.Log("  " + LanguageText(panel, "sv91") + " " + letter + ": " +
                  LanguageText(panel, "sv92"));
        return StartCheck::Refused;
    }
    panel.Log("  " + LanguageText(panel, "sv93"));
    const std::string failed = "  " + LanguageText(panel, "sv94") + " " + letter + ": ";
    if (!panel.Os.DefineDrive(letter, panel.RootDir)) {
        panel.Log(failed);
        return StartCheck::Refused;
    }
    const char sep = panel.Os.Constants().pathSeparator;
    const std::string probe = panel.Os.DriveLinkPath(letter) + sep + "userdata" + sep + "init.ini";
    bool shown = false;
    for (int check = 0; check <= 20 && !shown; ++check) {
        std::error_code ec;
        shown = std::filesystem::exists(probe, ec);
        if (!shown) panel.SleepM(250);
    }
    if (!shown) {
        panel.Log(failed);
        panel.Os.RemoveDrive(letter, panel.RootDir);
        return StartCheck::Refused;
    }
    panel.Trace("  Конец процедуры");
    return StartCheck::GoOn;
}

void UnmountVirtualDrive(Panel& panel) {
    if (!VirtualDriveInUse(panel)) return;
    panel.Os.RemoveDrive(SettingText(panel, "vdisk"), panel.RootDir);
}

}  // namespace vantorel
