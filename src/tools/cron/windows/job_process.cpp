#include "tools/cron/job_process.h"

// windows.h (Winsock 2 before it) first: the headers after it need its types.
#include <windows.h>

#include <atomic>

#include "platform/windows/command_line.h"
#include "platform/windows/wide.h"

namespace vantorel::tools {

struct JobProcess::State {
    Handle process;
    // The job object holds the job's process and everything it starts, so an end reaches all.
    Handle job;
    Handle output;
};

namespace {

// A new file for the job's output that the system deletes once the last handle to it closes:
// nothing is left behind, whatever happens to this program. The job inherits the handle.
Handle OutputFile(const std::string& folder) {
    static std::atomic<unsigned> counter{0};
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const std::string name =
        "\\.cron-output-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter);
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, temp);
    for (const std::string& base : {folder.empty() ? std::string(".") : folder, Utf8(temp)}) {
        std::string path = base;
        if (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.pop_back();
        Handle file(CreateFileW(Wide(path + name).c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                                CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                                nullptr));
        if (file) return file;
    }
    return {};
}

std::string CommandInterpreter() {
    wchar_t system[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    return Utf8(std::wstring(system, length)) + "\\cmd.exe";
}

}  // namespace

JobProcess::JobProcess(std::unique_ptr<State> state) : state_(std::move(state)) {}

JobProcess::~JobProcess() = default;

std::unique_ptr<JobProcess> JobProcess::Start(const std::string& command,
                                              const std::string& workDir,
                                              const std::string& outputFolder, std::string* error) {
    auto state = std::make_unique<State>();
    state->output = OutputFile(outputFolder);
    if (!state->output) {
        *error = "no file for its output: " + ErrorText(GetLastError());
        return nullptr;
    }
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    Handle input(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, 0, nullptr));
    state->job.Reset(CreateJobObjectW(nullptr, nullptr));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input.Get();
    startup.hStdOutput = state->output.Get();
    startup.hStdError = state->output.Get();
    // cmd.exe takes the rest of its line after /C as the command, exactly as written.
    std::wstring line =
        BuildCommandLine(CommandInterpreter(), {}) + L" /D /S /C \"" + Wide(command) + L"\"";
    const std::wstring folder = Wide(workDir);
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE,
                        CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP | CREATE_SUSPENDED |
                            CREATE_UNICODE_ENVIRONMENT,
                        nullptr, workDir.empty() ? nullptr : folder.c_str(), &startup, &info)) {
        *error = ErrorText(GetLastError());
        return nullptr;
    }
    state->process.Reset(info.hProcess);
    Handle thread(info.hThread);
    if (state->job) AssignProcessToJobObject(state->job.Get(), info.hProcess);
    ResumeThread(info.hThread);
    return std::unique_ptr<JobProcess>(new JobProcess(std::move(state)));
}

std::optional<std::string> JobProcess::Finished(bool wait) {
    if (WaitForSingleObject(state_->process.Get(), wait ? INFINITE : 0) != WAIT_OBJECT_0)
        return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(state_->process.Get(), &code);
    return "exit status " + std::to_string(code);
}

std::string JobProcess::Output(std::size_t limit) const {
    std::string output;
    char buffer[8192];
    ULONGLONG at = 0;
    while (output.size() < limit) {
        // The job moved the shared file position: read from given offsets.
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(at);
        where.OffsetHigh = static_cast<DWORD>(at >> 32);
        DWORD got = 0;
        if (!ReadFile(state_->output.Get(), buffer, sizeof buffer, &got, &where) || got == 0) break;
        output.append(buffer, got);
        at += got;
    }
    return output;
}

void JobProcess::End() {
    if (state_->job) {
        TerminateJobObject(state_->job.Get(), 1);
    } else {
        TerminateProcess(state_->process.Get(), 1);
    }
}

}  // namespace vantorel::tools
