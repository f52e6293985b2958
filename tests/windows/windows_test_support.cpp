/*
 * Helpers shared by the Windows tests: the helper program's path, a polling wait, and a Wine check
 * that looks for an export only Wine's ntdll carries.
 */
#include "windows/windows_test_support.h"

// windows.h (Winsock 2 before it) first: the headers after it need its types.
#include <windows.h>

#include <thread>

namespace vantorel::test {

std::filesystem::path TestProgram() {
    return std::filesystem::path(VANTOREL_TEST_PROGRAM).make_preferred();
}

bool Eventually(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        // done is tested again after each 20 ms sleep before the deadline is checked, so a
        // condition met during the last sleep still counts.
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

bool UnderWine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace vantorel::test
