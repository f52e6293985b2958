#pragma once

#include <string>
#include <string_view>

namespace vantorel {

// The name of the system's text encoding (the locale's on Linux, the ANSI code page on Windows),
// read from the environment's settings rather than the process's current locale.
std::string SystemEncoding();

// The Windows ANSI code page ("CP1252") in which text written by Windows programs comes: the
// system's own on Windows; elsewhere the one Windows gives the locale's language, since a file
// made on a Windows machine (a shell link's ANSI strings) was most likely made in that language.
std::string WindowsCodePage();

// Converts bytes in the named encoding to UTF-8; an empty name means the system's encoding. What
// cannot be converted becomes U+FFFD, so a damaged log still shows the rest of its lines. An
// encoding the system does not know gives the bytes with every non-ASCII byte marked that way.
std::string ConvertToUtf8(std::string_view bytes, const std::string& encoding);

}  // namespace vantorel
