// windows.h (Winsock 2 before it) first: the headers after it need its types.
#include <windows.h>

#include <shellapi.h>

#include <filesystem>
#include <vector>

#include "platform/windows/command_line.h"
#include "platform/windows/wide.h"
#include "platform/windows/windows_platform.h"

namespace vantorel {

namespace {

// An inheritable handle for one of the child's standard streams.
Handle OpenStream(const std::wstring& path, bool append) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return Handle(CreateFileW(path.c_str(), append ? FILE_APPEND_DATA : GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                              append ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr));
}

// Starts the program with no window of its own, input from NUL and output to the log file (or
// NUL). Only those two handles are inherited: the panel's channel, lock and sockets stay its own.
// `console` gives the program a visible console window instead.
std::optional<PROCESS_INFORMATION> Start(const LaunchOptions& launch, bool console) {
    std::wstring commandLine = BuildCommandLine(launch.program, launch.args);
    const std::wstring workDir = Wide(launch.workDir);
    Handle input, output;
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    DWORD flags = CREATE_UNICODE_ENVIRONMENT | CREATE_NEW_PROCESS_GROUP;
    std::vector<unsigned char> attributeBuffer;
    HANDLE inherited[2] = {};
    if (console) {
        flags |= CREATE_NEW_CONSOLE;
    } else {
        flags |= CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT;
        input = OpenStream(L"NUL", false);
        output = OpenStream(launch.logFile.empty() ? L"NUL" : Wide(launch.logFile), true);
        if (!input || !output) return std::nullopt;
        startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
        startup.StartupInfo.wShowWindow = SW_HIDE;
        startup.StartupInfo.hStdInput = input.Get();
        startup.StartupInfo.hStdOutput = output.Get();
        startup.StartupInfo.hStdError = output.Get();
        inherited[0] = input.Get();
        inherited[1] = output.Get();
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        attributeBuffer.resize(size);
        startup.lpAttributeList =
            reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributeBuffer.data());
        if (!InitializeProcThreadAttributeList(startup.lpAttributeList, 1, 0, &size) ||
            !UpdateProcThreadAttribute(startup.lpAttributeList, 0,
                                       PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                       sizeof inherited, nullptr, nullptr)) {
            return std::nullopt;
        }
    }
    PROCESS_INFORMATION process{};
    // A server outlives the panel: out of a job the panel may run in, where the job allows it.
    BOOL started = FALSE;
    for (DWORD extra : {static_cast<DWORD>(CREATE_BREAKAWAY_FROM_JOB), DWORD{0}}) {
        started = CreateProcessW(
            nullptr, commandLine.data(), nullptr, nullptr, !console, flags | extra, nullptr,
            workDir.empty() ? nullptr : workDir.c_str(), &startup.StartupInfo, &process);
        if (started || GetLastError() != ERROR_ACCESS_DENIED) break;
    }
    if (startup.lpAttributeList) DeleteProcThreadAttributeList(startup.lpAttributeList);
    if (!started) return std::nullopt;
    CloseHandle(process.hThread);
    return process;
}

}  // namespace

int WindowsPlatform::RunAndWait(const LaunchOptions& launch) {
    auto process = Start(launch, false);
    if (!process) return -1;
    Handle handle(process->hProcess);
    WaitForSingleObject(handle.Get(), INFINITE);
    DWORD code = 0;
    if (!GetExitCodeProcess(handle.Get(), &code)) return -1;
    return static_cast<int>(code);
}

std::optional<std::uint32_t> WindowsPlatform::Launch(const LaunchOptions& launch) {
    // Servers run as the panel's own user on Windows; `runAsUser` and `keepDumpable` are Linux
    // matters.
    auto process = Start(launch, false);
    if (!process) return std::nullopt;
    CloseHandle(process->hProcess);
    return process->dwProcessId;
}

bool WindowsPlatform::OpenDocument(const std::string& target, const std::string& program) {
    const std::wstring file = Wide(program.empty() ? target : program);
    const std::wstring parameters = program.empty() ? std::wstring() : BuildCommandLine(target, {});
    const std::wstring folder =
        std::filesystem::path(Wide(target)).has_parent_path() && program.empty()
            ? std::filesystem::path(Wide(target)).parent_path().wstring()
            : std::wstring();
    const auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(
        nullptr, L"open", file.c_str(), parameters.empty() ? nullptr : parameters.c_str(),
        folder.empty() ? nullptr : folder.c_str(), SW_SHOWNORMAL));
    return result > 32;
}

// The shell says at once whether the browser could be started; there is nothing to watch after.
AddressOpening WindowsPlatform::OpenAddress(const std::string& url, const std::string& browser) {
    return {.failed = !OpenDocument(url, browser)};
}

bool WindowsPlatform::OpeningFailed(std::intptr_t) {
    return false;
}

bool WindowsPlatform::OpenConsole(const std::string& script, const std::string& workDir) {
    std::wstring comspec(MAX_PATH, L'\0');
    const DWORD length = GetEnvironmentVariableW(L"ComSpec", comspec.data(), MAX_PATH);
    comspec.resize(length > 0 && length < MAX_PATH ? length : 0);
    if (comspec.empty()) comspec = L"cmd.exe";
    auto process = Start({Utf8(comspec), {"/C", script}, workDir, "", ""}, true);
    if (!process) return false;
    CloseHandle(process->hProcess);
    return true;
}

}  // namespace vantorel
