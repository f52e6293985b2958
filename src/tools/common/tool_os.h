#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace vantorel::tools {

// The operating-system calls of the module programs (sendmail, cron), one file per system.

std::tm LocalTime(std::time_t seconds);
std::tm UtcTime(std::time_t seconds);
std::uint32_t ProcessId();

// The folder of the running program: the module's build folder, where the panel writes its
// configuration. Empty when the system does not tell.
std::string ProgramFolder();

// Appends `bytes` with a single write to a file opened for appending (made when missing), so
// lines of programs writing at the same time never interleave. False when not written whole.
bool AppendToFile(const std::string& path, std::string_view bytes);

// Writes `bytes` into a new file of this name. False with the system's reason in `error` (and a
// hint what to do, for a full disk) when the name is taken or the file cannot be written whole;
// `created` then tells whether the file could be made at all. Nothing is left behind on failure.
bool WriteNewFile(const std::string& path, std::string_view bytes, bool* created,
                  std::string* error);
// Gives the file `from` the name `to` unless that name is taken (then false with `taken` set);
// false with the reason in `error` when the system refuses.
bool RenameNoReplace(const std::string& from, const std::string& to, bool* taken,
                     std::string* error);
void RemoveFile(const std::string& path);

// Standard input and output carry bytes as they are (Windows would turn CR LF into LF and stop
// at Ctrl+Z in text mode).
void BinaryStandardStreams();

// libcurl, opened when first needed (linking it would load its libraries into every run): the
// system's on Linux, the one beside the program on Windows (libcurl-x64.dll of curl for
// Windows). nullptr with the reason and what to do in `error`.
void* OpenCurlLibrary(std::string* error);
void* LibrarySymbol(void* library, const char* name);

// From now on a request to end the program (a kill, Ctrl+C, a hang-up, a console's close) is
// noted for EndRequested instead of ending it at once.
void NoteEndRequests();
bool EndRequested();
// Sleeps until the next whole second, or less when an end request comes.
void SleepToNextSecond();

}  // namespace vantorel::tools
