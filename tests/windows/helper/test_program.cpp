// A stand-in for a server that the Windows platform tests start, so that it is found by its
// path, its port and its parent. It runs the steps its arguments give, then waits:
//   chain N          start a copy of itself that runs "chain N-1" (a same-named child)
//   listen ADDR PORT listen on a TCP port
//   args FILE        write its arguments, one a line, to FILE (how a command line arrived)
//   ctrlc FILE       write "ctrl-c" to FILE and end when a Ctrl+C reaches it
//   echo TEXT        print TEXT and a line break on standard output
//   exit N           end at once with exit code N
// It ends by itself after two minutes, so a failed test leaves nothing behind for long.
// windows.h (Winsock 2 before it) first: the headers after it need its types.
#include <windows.h>
#include <winsock2.h>

#include <ws2tcpip.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const wchar_t* g_ctrlCFile = nullptr;

// UTF-8, as the tests read every text.
std::string Utf8(const std::wstring& text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), bytes.data(), size,
                        nullptr, nullptr);
    return bytes;
}

void WriteText(const wchar_t* path, const std::wstring& text) {
    FILE* file = _wfopen(path, L"wb");
    if (!file) return;
    const std::string bytes = Utf8(text);
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
}

BOOL WINAPI OnCtrl(DWORD event) {
    if (event != CTRL_C_EVENT || !g_ctrlCFile) return FALSE;
    WriteText(g_ctrlCFile, L"ctrl-c");
    ExitProcess(0);
}

void StartCopy(const std::wstring& arguments) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring line = L"\"" + std::wstring(self) + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (CreateProcessW(self, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                       nullptr, &startup, &process)) {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::wstring step = argv[i];
        if (step == L"chain" && i + 1 < argc) {
            const int depth = _wtoi(argv[++i]);
            if (depth > 0) StartCopy(L"chain " + std::to_wstring(depth - 1));
        } else if (step == L"listen" && i + 2 < argc) {
            WSADATA data{};
            WSAStartup(MAKEWORD(2, 2), &data);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<u_short>(_wtoi(argv[i + 2])));
            if (InetPtonW(AF_INET, argv[i + 1], &address.sin_addr) != 1) return 2;
            i += 2;
            SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
            if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
                listen(listener, 8) != 0) {
                return 3;
            }
        } else if (step == L"args" && i + 1 < argc) {
            const wchar_t* file = argv[++i];
            std::wstring all;
            for (int j = 1; j < argc; ++j)
                all += std::wstring(argv[j]) + L"\n";
            WriteText(file, all);
        } else if (step == L"echo" && i + 1 < argc) {
            const std::string line = Utf8(std::wstring(argv[++i]) + L"\n");
            DWORD written = 0;
            WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line.data(), static_cast<DWORD>(line.size()),
                      &written, nullptr);
        } else if (step == L"exit" && i + 1 < argc) {
            return _wtoi(argv[++i]);
        } else if (step == L"ctrlc" && i + 1 < argc) {
            g_ctrlCFile = argv[++i];
            SetConsoleCtrlHandler(OnCtrl, TRUE);
        }
    }
    Sleep(120 * 1000);
    return 0;
}
