/*
 * Converts text between UTF-8 and UTF-16 with the Win32 code-page functions, turns system error
 * codes into UTF-8 messages and reads the string SID of the user this process runs as. Each
 * conversion first asks for the output length with no buffer, then converts into a string of
 * exactly that length, so no terminator is counted.
 */
#include "platform/windows/wide.h"

// windows.h (Winsock 2 before it) first: the headers after it need its types.
#include <windows.h>

#include <sddl.h>

#include <vector>

namespace vantorel {

std::wstring Wide(std::string_view utf8) {
    // Returning early matters: the conversion functions fail on a zero length, so the sizing call
    // would report 0.
    if (utf8.empty()) return {};
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
    return wide;
}

std::string Utf8(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), size,
                        nullptr, nullptr);
    return utf8;
}

std::string ErrorText(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // The system allocates buffer itself (FORMAT_MESSAGE_ALLOCATE_BUFFER), which is why LocalFree
    // follows; a length of 0 means it has no message for the code.
    std::wstring text = length ? std::wstring(buffer, length) : L"";
    LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
        text.pop_back();
    // A code with no message still yields text, such as "error 12345".
    if (text.empty()) return "error " + std::to_string(code);
    return Utf8(text);
}

std::wstring OwnUserSid() {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return {};
    Handle token(raw);
    DWORD size = 0;
    // This call only reports the needed size in size; its failure for the missing buffer is
    // expected.
    GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    if (size == 0 || !GetTokenInformation(token.Get(), TokenUser, buffer.data(), size, &size))
        return {};
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text))
        return {};
    std::wstring sid = text;
    LocalFree(text);
    return sid;
}

}  // namespace vantorel
