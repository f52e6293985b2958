#pragma once

#include <string>
#include <vector>

#include "base/file_io.h"
#include "core/settings/panel.h"

namespace vantorel {

// The markers of this panel's own section of the hosts file. They carry ServicePrefix, so panels
// in several root folders can share one hosts file.
std::string HostsSectionStart(const Panel& panel);
std::string HostsSectionEnd(const Panel& panel);

// The address the hosts file gives every local name: the profile's `ip`, 127.0.0.1 for "*".
std::string HostsAddress(const Panel& panel);

// True for an alias that gets its own hosts line: a plain name (Latin letters, digits, dots,
// hyphens: never a wildcard), not address-like, and not already a host of its own.
bool IsHostsAlias(const Panel& panel, const std::string& alias);

// Both rewrite the hosts file named by `hostsfile`: Strip without any of this panel's sections,
// Write with a fresh section at its top. Every byte of the user's part stays as it was (line
// ends, byte-order mark, blank lines, spacing), except that Write comments out "::" localhost
// lines with a mark by which Strip gives them back as they were. A start marker without an end
// marker after it is removed alone. They do nothing, successfully, when the user keeps the hosts
// file (`selfhosts`), there are no domains, or nothing would change. A read-only or unreadable
// file is an error and stays untouched. The file is replaced atomically with its owner and mode;
// where it cannot be renamed over (a mount point), it is rewritten in place after a copy of the
// file as it was before this panel changed it is kept in userdata/hosts.backup. A panel that is
// not an administrator has the privileged helper rewrite the system's hosts file (once, with every
// name); where none is installed it says once which lines to add by hand.
// Strip also runs, for the stop, when there are no domains but the file holds a section of
// this panel's (the sites were removed while the stack ran).
IoResult StripHostsSection(Panel& panel);
IoResult WriteHostsSection(Panel& panel);

// `selfhosts` as the stop reads it: a value that is not a flag counts as off.
bool SelfHosts(const Panel& panel);
// `hostsfile`, or the system's hosts file when the settings could not be read.
std::string HostsFilePath(const Panel& panel);
// True when the hosts file holds a start marker of this panel's section.
bool HoldsHostsSection(const Panel& panel);

// The new content of a hosts file, exposed for tests and benchmarks: the old content without this
// panel's sections, with a fresh section on top when `withSection`.
std::string RewriteHostsContent(const Panel& panel, const std::string& content, bool withSection);

// Sets HostsWritable after a discovery, as the tray menu build does: only when the panel manages
// the hosts file and there are domains; a file without any write permission counts as read-only.
void UpdateHostsWritable(Panel& panel);
bool IsHostsFileWritable(const std::string& path);
// True when the panel can change the hosts file: itself, or for the system's file through the
// privileged helper when that is installed for this user.
bool CanWriteHostsFile(const Panel& panel, const std::string& path);
// True when not even administrator rights may write the file: nobody has a write permission on
// it, or it lies on a read-only file system.
bool HostsFileLocked(const Panel& panel, const std::string& path);
// Why a hosts file that even administrator rights cannot write is so, as the end of a sentence.
std::string HostsFileProblem(const std::string& path);

// Makes the system resolver forget cached names when the hosts section (or the DNS server)
// may have changed what they resolve to.
void ApplyDnsFlushRule(Panel& panel);

}  // namespace vantorel
