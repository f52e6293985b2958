#include "platform/local_channel.h"

// windows.h (Winsock 2 before it) first: the headers after it need its types.
#include <windows.h>

#include <sddl.h>

#include <algorithm>
#include <vector>

#include "platform/windows/wide.h"

namespace vantorel {

namespace {

// Room for a burst of event lines before a writer waits for its reader.
constexpr DWORD kPipeBuffer = 64 * 1024;
// How long a write may wait for a client that stops reading.
constexpr DWORD kWriteLimitMs = 5000;
// The lock is a byte at 4 GiB, far beyond the holder's text, so readers of the text never meet it.
constexpr DWORD kLockOffsetHigh = 1;

std::wstring PipeName(const std::string& servicePrefix) {
    return L"\\\\.\\pipe\\" + Wide(servicePrefix) + L"vantorel";
}

// True when the process runs as this process's user (or as the system itself, whom the panel
// cannot keep out anyway).
bool SameUser(std::uint32_t pid) {
    Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process) return false;
    HANDLE raw = nullptr;
    if (!OpenProcessToken(process.Get(), TOKEN_QUERY, &raw)) return false;
    Handle token(raw);
    DWORD size = 0;
    GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    if (size == 0 || !GetTokenInformation(token.Get(), TokenUser, buffer.data(), size, &size))
        return false;
    PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(sid, &text)) return false;
    const std::wstring peer = text;
    LocalFree(text);
    return peer == OwnUserSid() || IsWellKnownSid(sid, WinLocalSystemSid);
}

// Overlapped I/O on one pipe end: every wait has a limit, and the event of each operation is
// the connection's own.
class PipeConnection : public ChannelConnection {
  public:
    PipeConnection(HANDLE pipe, std::uint32_t pid)
        : pipe_(pipe), event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)), pid_(pid) {}

    bool WriteLine(const std::string& line) override {
        if (closed_) return false;
        const std::string data = line + "\n";
        DWORD written = 0;
        if (!Complete(WriteFile(pipe_.Get(), data.data(), static_cast<DWORD>(data.size()), nullptr,
                                Prepare()),
                      kWriteLimitMs, written) ||
            written != data.size()) {
            closed_ = true;
            return false;
        }
        return true;
    }

    std::optional<std::string> ReadLine(int timeoutMs) override {
        const ULONGLONG deadline =
            GetTickCount64() + static_cast<ULONGLONG>(std::max(timeoutMs, 0));
        for (;;) {
            if (auto end = buffer_.find('\n'); end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return line;
            }
            if (closed_) return std::nullopt;
            DWORD wait = INFINITE;
            if (timeoutMs >= 0) {
                const ULONGLONG now = GetTickCount64();
                wait = now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
            }
            char chunk[4096];
            DWORD got = 0;
            const BOOL started = ReadFile(pipe_.Get(), chunk, sizeof chunk, nullptr, Prepare());
            const bool done = Complete(started, wait, got);
            buffer_.append(chunk, got);
            if (!done) {
                if (!timedOut_) closed_ = true;
                if (got == 0) return std::nullopt;
            }
        }
    }

    bool Closed() const override { return closed_ && buffer_.find('\n') == std::string::npos; }
    std::uint32_t PeerPid() const override { return pid_; }

  private:
    OVERLAPPED* Prepare() {
        overlapped_ = OVERLAPPED{};
        overlapped_.hEvent = event_.Get();
        ResetEvent(event_.Get());
        return &overlapped_;
    }

    // Waits for the operation begun with `started`; on time-out it is cancelled (what it moved
    // before the cancel still counts). False on an error, the end of the stream or a time-out
    // (then `timedOut_` is set).
    bool Complete(BOOL started, DWORD waitMs, DWORD& transferred) {
        timedOut_ = false;
        transferred = 0;
        if (!started && GetLastError() != ERROR_IO_PENDING) return false;
        if (WaitForSingleObject(event_.Get(), waitMs) != WAIT_OBJECT_0) {
            CancelIoEx(pipe_.Get(), &overlapped_);
            timedOut_ = true;
        }
        const BOOL finished = GetOverlappedResult(pipe_.Get(), &overlapped_, &transferred, TRUE);
        if (finished && !timedOut_) return true;
        if (finished && transferred > 0) timedOut_ = true;
        if (!finished && GetLastError() != ERROR_OPERATION_ABORTED) timedOut_ = false;
        return false;
    }

    Handle pipe_;
    Handle event_;
    OVERLAPPED overlapped_{};
    std::uint32_t pid_;
    bool closed_ = false;
    bool timedOut_ = false;
    std::string buffer_;
};

// A pipe instance only this user (and the system) may open, refused to other machines.
HANDLE CreateInstance(const std::wstring& name, bool first, std::string& error) {
    const std::wstring sddl = L"D:P(A;;GA;;;" + OwnUserSid() + L")(A;;GA;;;SY)";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                              &descriptor, nullptr)) {
        error = "cannot describe the pipe's access: " + ErrorText(GetLastError());
        return INVALID_HANDLE_VALUE;
    }
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    // The first instance must be new: a pipe of that name made by someone else is not ours.
    HANDLE pipe = CreateNamedPipeW(
        name.c_str(),
        PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0),
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
        PIPE_UNLIMITED_INSTANCES, kPipeBuffer, kPipeBuffer, 0, &attributes);
    if (pipe == INVALID_HANDLE_VALUE) error = Utf8(name) + ": " + ErrorText(GetLastError());
    LocalFree(descriptor);
    return pipe;
}

class PipeListener : public ChannelListener {
  public:
    PipeListener(std::wstring name, HANDLE first)
        : name_(std::move(name)),
          address_(Utf8(name_)),
          event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          pipe_(first) {
        Listen();
    }
    ~PipeListener() override {
        if (pipe_) CancelIoEx(pipe_.Get(), &overlapped_);
    }

    // Signalled while a client waits to be accepted.
    NativeHandle Handle() const override { return reinterpret_cast<NativeHandle>(event_.Get()); }

    std::unique_ptr<ChannelConnection> Accept() override {
        for (;;) {
            if (!pipe_ || WaitForSingleObject(event_.Get(), 0) != WAIT_OBJECT_0) return nullptr;
            DWORD ignored = 0;
            const bool connected =
                GetOverlappedResult(pipe_.Get(), &overlapped_, &ignored, FALSE) ||
                GetLastError() == ERROR_PIPE_CONNECTED;
            HANDLE client = pipe_.Release();
            std::string error;
            pipe_.Reset(CreateInstance(name_, false, error));
            Listen();
            if (!connected) {
                CloseHandle(client);
                continue;
            }
            ULONG pid = 0;
            GetNamedPipeClientProcessId(client, &pid);
            auto connection = std::make_unique<PipeConnection>(client, pid);
            if (SameUser(pid)) return connection;
            connection->WriteLine(
                "done 4 refused: this panel takes commands only from its own user");
        }
    }

    const std::string& Address() const override { return address_; }

  private:
    void Listen() {
        overlapped_ = OVERLAPPED{};
        overlapped_.hEvent = event_.Get();
        ResetEvent(event_.Get());
        if (!pipe_) return;
        if (!ConnectNamedPipe(pipe_.Get(), &overlapped_)) {
            // A client that came between the instance's birth and this call is already there.
            if (GetLastError() == ERROR_PIPE_CONNECTED) SetEvent(event_.Get());
        }
    }

    std::wstring name_;
    std::string address_;
    vantorel::Handle event_;
    vantorel::Handle pipe_;
    OVERLAPPED overlapped_{};
};

class FileLock : public PanelLock {
  public:
    explicit FileLock(HANDLE file) : file_(file) {}
    void Describe(const std::string& text) override {
        const std::string line = text + "\r\n";
        LARGE_INTEGER start{};
        if (!SetFilePointerEx(file_.Get(), start, nullptr, FILE_BEGIN) ||
            !SetEndOfFile(file_.Get())) {
            return;
        }
        DWORD written = 0;
        WriteFile(file_.Get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    }

  private:
    Handle file_;
};

HANDLE OpenLockFile(const std::string& path, DWORD access, DWORD disposition) {
    // A link in the lock's place is not followed: the panel never writes where it leads.
    return CreateFileW(Wide(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       disposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

bool LockByte(HANDLE file, DWORD flags) {
    OVERLAPPED at{};
    at.OffsetHigh = kLockOffsetHigh;
    return LockFileEx(file, flags | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) != 0;
}

}  // namespace

std::unique_ptr<PanelLock> TryLockPanel(const std::string& path, std::string& error) {
    error.clear();
    Handle file(OpenLockFile(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS));
    if (!file) {
        error = path + ": " + ErrorText(GetLastError());
        return nullptr;
    }
    if (!LockByte(file.Get(), LOCKFILE_EXCLUSIVE_LOCK)) {
        if (GetLastError() != ERROR_LOCK_VIOLATION) error = path + ": " + ErrorText(GetLastError());
        return nullptr;
    }
    return std::make_unique<FileLock>(file.Release());
}

std::string PanelLockHolder(const std::string& path) {
    Handle file(OpenLockFile(path, GENERIC_READ, OPEN_EXISTING));
    if (!file) return "";
    // A shared lock we can take means nobody holds the exclusive one.
    if (LockByte(file.Get(), 0)) return "";
    char text[512];
    DWORD got = 0;
    if (!ReadFile(file.Get(), text, sizeof text - 1, &got, nullptr) || got == 0) return "";
    std::string holder(text, got);
    while (!holder.empty() && (holder.back() == '\n' || holder.back() == '\r'))
        holder.pop_back();
    return holder;
}

std::unique_ptr<ChannelListener> ListenChannel(const std::string& servicePrefix,
                                               std::string& error) {
    const std::wstring name = PipeName(servicePrefix);
    HANDLE first = CreateInstance(name, true, error);
    if (first == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<PipeListener>(name, first);
}

std::unique_ptr<ChannelConnection> ConnectChannel(const std::string& servicePrefix) {
    const std::wstring name = PipeName(servicePrefix);
    // A panel busy with another client has no free instance for a moment: wait for one.
    for (int attempt = 0; attempt < 50; ++attempt) {
        HANDLE pipe =
            CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                        FILE_FLAG_OVERLAPPED | SECURITY_IDENTIFICATION, nullptr);
        if (pipe != INVALID_HANDLE_VALUE) {
            ULONG pid = 0;
            GetNamedPipeServerProcessId(pipe, &pid);
            // A pipe of that name served by another user is not believed.
            if (!SameUser(pid)) {
                CloseHandle(pipe);
                return nullptr;
            }
            return std::make_unique<PipeConnection>(pipe, pid);
        }
        if (GetLastError() != ERROR_PIPE_BUSY || !WaitNamedPipeW(name.c_str(), 100)) break;
    }
    return nullptr;
}

void WaitForClient(NativeHandle handle, int timeoutMs) {
    WaitForSingleObject(reinterpret_cast<HANDLE>(handle),
                        timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
}

}  // namespace vantorel
