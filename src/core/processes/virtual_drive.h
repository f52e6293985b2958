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

}  // namespace vantorel
