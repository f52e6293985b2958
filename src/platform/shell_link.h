#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantorel {

// What a Windows shell link (.lnk) points to, read from the file's own binary format so that
// links found under progs/ work without the Windows shell.
struct ShellLink {
    std::string target;  // the local path (or network path) of the link's target
    std::string arguments;
    std::string workingDir;
};

// Reads the link's target from its LinkInfo structure (local base path and common path suffix,
// the Unicode forms where the link has them), and its arguments and working folder from its
// string data. Texts stored without their Unicode form are in the code page of the machine that
// wrote the link, `ansiCodePage` ("CP1251"). nullopt for anything that is not a shell link or has
// no target path (a link to a virtual folder known only by its item id list).
std::optional<ShellLink> ParseShellLink(std::string_view bytes, const std::string& ansiCodePage);

}  // namespace vantorel
