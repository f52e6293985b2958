// windows.h (Winsock 2 before it) first: the headers after it need its types.
#include <windows.h>

#include <tlhelp32.h>

#include <algorithm>
#include <cwctype>

#include "platform/windows/wide.h"
#include "platform/windows/windows_platform.h"

namespace vantorel {

namespace {

// Processes of the system itself, never to be ended whatever they hold.
bool IsSystemProcess(std::uint32_t pid, std::wstring name) {
    if (pid <= 4) return true;
    std::transform(name.begin(), name.end(), name.begin(),
                   [](wchar_t c) { return std::towlower(c); });
    for (const wchar_t* system : {L"system", L"[system process]", L"services.exe", L"smss.exe",
                                  L"csrss.exe", L"svchost.exe"}) {
        if (name == system) return true;
    }
    return false;
}

std::string FullImagePath(std::uint32_t pid) {
    Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process) return {};
    std::wstring path(32768, L'\0');
    DWORD size = static_cast<DWORD>(path.size());
    if (!QueryFullProcessImageNameW(process.Get(), 0, path.data(), &size)) return {};
    path.resize(size);
    return Utf8(path);
}

}  // namespace

std::vector<ProcessInfo> WindowsPlatform::ListProcesses() const {
    std::vector<ProcessInfo> processes;
    Handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return processes;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more;
         more = Process32NextW(snapshot.Get(), &entry)) {
        ProcessInfo info;
        info.pid = entry.th32ProcessID;
        info.parentPid = entry.th32ParentProcessID;
        info.exeName = Utf8(entry.szExeFile);
        // Another user's or a protected process gives no path: it then never matches one.
        if (info.pid > 4) info.exePath = FullImagePath(info.pid);
        info.systemProcess = IsSystemProcess(info.pid, entry.szExeFile);
        processes.push_back(std::move(info));
    }
    std::sort(processes.begin(), processes.end(),
              [](const ProcessInfo& a, const ProcessInfo& b) { return a.pid < b.pid; });
    return processes;
}

bool WindowsPlatform::ProcessExists(std::uint32_t pid) const {
    if (pid == 0) return false;
    Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process) return GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    return GetExitCodeProcess(process.Get(), &code) && code == STILL_ACTIVE;
}

bool WindowsPlatform::Terminate(std::uint32_t pid) {
    if (pid <= 4) return false;
    Handle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid));
    if (!process || !TerminateProcess(process.Get(), 1)) return false;
    // The process's ports and files are free only once it has really gone.
    WaitForSingleObject(process.Get(), 5000);
    return true;
}

bool WindowsPlatform::StopGracefully(std::uint32_t pid) {
    if (pid <= 4) return false;
    // A Ctrl+C reaches every process of a console: the panel borrows the server's console for
    // the moment of the event and ignores the event itself.
    FreeConsole();
    if (!AttachConsole(pid)) {
        AttachConsole(ATTACH_PARENT_PROCESS);
        return false;
    }
    SetConsoleCtrlHandler(nullptr, TRUE);
    const bool sent = GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != 0;
    FreeConsole();
    // The event is delivered on a thread of each process: give ours time to see it is ignored.
    Sleep(100);
    SetConsoleCtrlHandler(nullptr, FALSE);
    AttachConsole(ATTACH_PARENT_PROCESS);
    return sent;
}

}  // namespace vantorel
