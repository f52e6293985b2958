/*
 * Sets up and removes the two ways the servers reach the root folder: a drive letter mapped onto
 * it, and an access path used when a folder above it is closed to the users the servers run as.
 * MountVirtualDrive and OpenAccessPath run as start checks, and returning Refused stops the start.
 * UnmountVirtualDrive and CloseAccessPath undo them on the way down. Mapping and removal both name
 * their target through DriveTargetFolder, so removal finds the mount's target as long as the
 * settings it reads have not changed.
 */
#include "core/processes/virtual_drive.h"

#include <filesystem>

#include "core/modules/module_table.h"
#include "core/settings/settings_load.h"
#include "core/settings/text.h"
#include "core/settings/variables.h"

namespace vantorel {

namespace {

// The drive shows the root folder by a path the servers can follow: its access path when a
// folder above it is closed to them.
std::string DriveTargetFolder(const Panel& panel) {
    return UsesAccessPath(panel) ? panel.Os.AccessPath(panel.RootDir) : panel.RootDir;
}

}  // namespace

bool VirtualDriveInUse(const Panel& panel) {
    // Both settings must exist before UsesVirtualDrive reads them; a missing one means no drive
    // rather than an error.
    if (!panel.Settings.IsSet("crdisk") || !panel.Settings.IsSet("vdisk")) return false;
    try {
        return UsesVirtualDrive(panel);
    } catch (const std::exception&) {
        // A value UsesVirtualDrive cannot read counts as no drive, so neither the mount nor the
        // unmount acts on it.
        return false;
    }
}

StartCheck MountVirtualDrive(Panel& panel) {
    if (!VirtualDriveInUse(panel)) return StartCheck::GoOn;
    panel.Trace("  Начало процедуры подключения виртуального диска");
    const std::string letter = SettingText(panel, "vdisk");
    // A letter that already has a target is refused rather than remapped, so an existing mapping
    // of that letter is never replaced.
    if (panel.Os.DriveTarget(letter)) {
        panel.Log("  " + LanguageText(panel, "sv91") + " " + letter + ": " +
                  LanguageText(panel, "sv92"));
        return StartCheck::Refused;
    }
    panel.Log("  " + LanguageText(panel, "sv93"));
    const std::string failed = "  " + LanguageText(panel, "sv94") + " " + letter + ": ";
    if (!panel.Os.DefineDrive(letter, DriveTargetFolder(panel))) {
        panel.Log(failed);
        return StartCheck::Refused;
    }
    const char sep = panel.Os.Constants().pathSeparator;
    // The probe is a file inside the root folder, read through the drive's own link path, so
    // finding it shows the mapping can be followed and not merely that it was defined.
    const std::string probe = panel.Os.DriveLinkPath(letter) + sep + "userdata" + sep + "init.ini";
    bool shown = false;
    // Up to 21 checks with a 250 ms sleep after each miss, about 5.25 s in all before giving up;
    // the error_code overload keeps exists from throwing.
    for (int check = 0; check <= 20 && !shown; ++check) {
        std::error_code ec;
        shown = std::filesystem::exists(probe, ec);
        if (!shown) panel.SleepM(250);
    }
    if (!shown) {
        panel.Log(failed);
        // The half-made mapping is taken down again, so a later start finds the letter free.
        panel.Os.RemoveDrive(letter, DriveTargetFolder(panel));
        return StartCheck::Refused;
    }
    panel.Trace("  Конец процедуры");
    return StartCheck::GoOn;
}

void UnmountVirtualDrive(Panel& panel) {
    // Uses the same test as the mount, so a stop removes only what a start with these settings
    // would have made.
    if (!VirtualDriveInUse(panel)) return;
    panel.Os.RemoveDrive(SettingText(panel, "vdisk"), DriveTargetFolder(panel));
}

StartCheck OpenAccessPath(Panel& panel) {
    // A folder closed to a user that no chosen module runs as stops nothing.
    const bool web = HttpLayoutOf(SettingText(panel, "httpdriver")) != HttpLayout::None ||
                     IsChosen(panel, Module::MySql) || IsChosen(panel, Module::Redis) ||
                     IsChosen(panel, Module::Memcached) || IsChosen(panel, Module::MongoDb) ||
                     FtpReady(panel);
    const bool postgres = IsChosen(panel, Module::PostgreSql);
    const std::vector<std::string> users = ServiceUsers(panel);
    for (std::size_t i = 0; i < users.size(); ++i) {
        // The user at index 0 is checked when any web-side module is chosen; every later user is
        // checked only when PostgreSQL is chosen.
        if (!(i == 0 ? web : postgres)) continue;
        const std::string closed = panel.Os.FolderClosedTo(users[i], panel.RootDir);
        if (closed.empty()) continue;
        // An access path cannot get round a closed folder as long as the root folder itself. With
        // RootDir /srv/stack, a closed /srv (4 < 10) can be bypassed, but a closed /srv/stack
        // cannot. Without access paths, any closed folder refuses.
        if (!UsesAccessPath(panel) || closed.size() >= panel.RootDir.size()) {
            panel.Log("  " + Phrase(panel, "log_root_closed",
                                    "The servers run as {1}, who may not enter {2}: give that "
                                    "user the right to enter it (chmod o+x {2}), or give the "
                                    "root folder to the user the servers should run as",
                                    {users[i], closed}));
            return StartCheck::Refused;
        }
        panel.Trace("  " + closed + " is closed to " + users[i] +
                    ": the servers see the root folder as " + panel.Os.AccessPath(panel.RootDir));
    }
    // The access path is made once for all the users, and only after the loop has cleared each of
    // them.
    if (UsesAccessPath(panel) && !panel.Os.MountAccessPath(panel.RootDir, users)) {
        panel.Log(
            "  A folder above the root folder is closed to the users the servers run as, "
            "and the root folder could not be shown to them at " +
            panel.Os.AccessPath(panel.RootDir) +
            ": move the root folder to a folder they may enter");
        return StartCheck::Refused;
    }
    return StartCheck::GoOn;
}

void CloseAccessPath(Panel& panel) {
    // Only an admin unmounts. UsesAccessPath is not consulted here, so a path made under earlier
    // settings is removed as well.
    if (panel.IsAdmin) panel.Os.UnmountAccessPath(panel.RootDir);
}

}  // namespace vantorel
