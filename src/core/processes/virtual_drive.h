#pragma once

#include "core/processes/process_control.h"
#include "core/settings/panel.h"

namespace vantorel {

// True when the modules see the root folder through the virtual drive: `crdisk` 1 with a root
// folder that needs it, or any other non-zero `crdisk`. Missing or broken settings mean no.
bool VirtualDriveInUse(const Panel& panel);

// Maps `vdisk` to RootDir and makes sure the root folder shows through it. Refuses the start
// when the letter is taken or the mapping does not work.
StartCheck MountVirtualDrive(Panel& panel);

// Removes the mapping of `vdisk` when it stands for RootDir; a letter mapped to anything else is
// left alone.
void UnmountVirtualDrive(Panel& panel);

// Makes sure the users the servers run as can reach the root folder: through its access path
// when a folder above it is closed to them. Refuses the start, saying which user cannot enter
// which folder and what to do, when the root folder itself is closed or the path cannot be made.
StartCheck OpenAccessPath(Panel& panel);

// Removes the access path of RootDir, if there is one (whatever the settings say now).
void CloseAccessPath(Panel& panel);

}  // namespace vantorel
