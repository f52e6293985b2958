#pragma once

#include <string>
#include <system_error>

// Who may open a file: the one thing about files that std::filesystem cannot say on Windows,
// where permission bits are only a read-only flag. Built into the base library, whose safe writes
// need it.

namespace vantorel {

// Closes a file or folder to everybody but the user the panel runs as, for secrets (passwords,
// keys): the group's and others' permission bits removed on Linux; on Windows an access list
// with that user alone, the entries inherited from the folder above dropped.
std::error_code MakeOwnerOnly(const std::string& path);

// Gives `to` the access `from` has, so a file rewritten through a new one stays as closed as it
// was.
std::error_code CopyAccess(const std::string& from, const std::string& to);

}  // namespace vantorel
