/*
 * Windows versions of the module programs' operating-system calls: names pass through Wide and
 * Utf8 to the wide Win32 functions, errors become text through ErrorText with a disk-space hint,
 * and each file handle is held by a Handle that closes it on return. End requests use one event:
 * the console handler sets it, EndRequested polls it and SleepToNextSecond waits on it.
 */
#include "tools/common/tool_os.h"

// windows.h (Winsock 2 before it) first: the headers after it need its types.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "platform/windows/wide.h"

namespace vantorel::tools {

namespace {

// Set by every end request; the sleep waits on it, so a request ends the sleep at once.
HANDLE EndEvent() {
    // Manual reset (TRUE) and unset at start (FALSE): once set it stays set, so every later poll
    // and wait sees the request.
    static const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return event;
}

// Returning TRUE marks the event handled, so the system's default handler, which ends the process,
// is not called for it.
BOOL WINAPI OnConsoleEvent(DWORD) {
    SetEvent(EndEvent());
    return TRUE;
}

std::string Why(DWORD error) {
    std::string text = ErrorText(error);
    if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL)
        text += " (free some disk space)";
    return text;
}

}  // namespace

std::tm LocalTime(std::time_t seconds) {
    std::tm local{};
    localtime_s(&local, &seconds);
    return local;
}

std::tm UtcTime(std::time_t seconds) {
    std::tm utc{};
    gmtime_s(&utc, &seconds);
    return utc;
}

std::uint32_t ProcessId() {
    return GetCurrentProcessId();
}

std::string ProgramFolder() {
    std::wstring path(MAX_PATH, L'\0');
    // A too-small buffer comes back filled: a 300-character path in 260 returns 260, the buffer
    // doubles to 520, and the next call returns 300.
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return "";
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    return Utf8(std::filesystem::path(path).parent_path().wstring());
}

bool AppendToFile(const std::string& path, std::string_view bytes) {
    // Append access alone makes every write land at the end of the file, whoever else writes.
    Handle file(CreateFileW(Wide(path).c_str(), FILE_APPEND_DATA,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    DWORD written = 0;
    return WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                     nullptr) &&
           written == bytes.size();
}

bool WriteNewFile(const std::string& path, std::string_view bytes, bool* created,
                  std::string* error) {
    const std::wstring name = Wide(path);
    // CREATE_NEW fails when the name exists, so nothing is overwritten; share mode 0 keeps others
    // out until the handle closes.
    Handle file(CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    *created = static_cast<bool>(file);
    if (!file) {
        *error = Why(GetLastError());
        return false;
    }
    DWORD written = 0;
    const bool whole =
        WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
        written == bytes.size();
    // The error is taken before the close can change it; a short write with no error code is
    // reported as a full disk.
    const DWORD failure = whole ? ERROR_SUCCESS : GetLastError();
    // Closed first, since the delete fails on a file still held open.
    file.Reset();
    if (whole) return true;
    DeleteFileW(name.c_str());
    *error = Why(failure == ERROR_SUCCESS ? ERROR_HANDLE_DISK_FULL : failure);
    return false;
}

// MOVEFILE_WRITE_THROUGH makes the move return only once it is flushed to disk.
bool RenameNoReplace(const std::string& from, const std::string& to, bool* taken,
                     std::string* error) {
    // Without MOVEFILE_REPLACE_EXISTING the move fails on a name that is taken.
    if (MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_WRITE_THROUGH)) {
        *taken = false;
        return true;
    }
    const DWORD failure = GetLastError();
    *taken = failure == ERROR_ALREADY_EXISTS || failure == ERROR_FILE_EXISTS;
    if (!*taken) *error = Why(failure);
    return false;
}

void RemoveFile(const std::string& path) {
    DeleteFileW(Wide(path).c_str());
}

void BinaryStandardStreams() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
}

void* OpenCurlLibrary(std::string* error) {
    // Only from the program's own folder: a library found on the search path could be anyone's.
    const std::string folder = ProgramFolder();
    // The names are tried in order and the first that loads wins; with a full path,
    // LOAD_WITH_ALTERED_SEARCH_PATH looks for the library's own dependencies in its folder first.
    for (const char* name : {"libcurl-x64.dll", "libcurl-4.dll", "libcurl.dll"}) {
        const std::wstring path = Wide(folder + "\\" + name);
        if (HMODULE library = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH))
            return reinterpret_cast<void*>(library);
    }
    *error =
        "cannot load libcurl: put libcurl-x64.dll (curl for Windows, curl.se/windows) "
        "beside sendmail.exe in " +
        folder;
    return nullptr;
}

void* LibrarySymbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void NoteEndRequests() {
    // Creates the event now, so the handler, which the system runs on a thread of its own, only
    // sets one that exists.
    EndEvent();
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

bool EndRequested() {
    return WaitForSingleObject(EndEvent(), 0) == WAIT_OBJECT_0;
}

void SleepToNextSecond() {
    using namespace std::chrono;
    const auto now = system_clock::now().time_since_epoch();
    // With now at 12.3456 s the rest is 654.4 ms, cut to 654; the added 1 ms makes the wait end
    // just past the second.
    const auto rest = duration_cast<milliseconds>(seconds(1) - (now - duration_cast<seconds>(now)));
    WaitForSingleObject(EndEvent(), static_cast<DWORD>(rest.count()) + 1);
}

}  // namespace vantorel::tools
