#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace vantorel {

// UTF-8 inside the panel, UTF-16 at every Windows call: paths with any letters work.
std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view wide);

// The system's message for an error code, as UTF-8, without the trailing line break.
std::string ErrorText(DWORD code);

// A kernel handle that closes with its owner.
class Handle {
  public:
    Handle() = default;
    explicit Handle(HANDLE handle) : handle_(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle(Handle&& other) noexcept : handle_(other.Release()) {}
    Handle& operator=(Handle&& other) noexcept {
        Reset(other.Release());
        return *this;
    }
    ~Handle() { Reset(); }
    HANDLE Get() const { return handle_; }
    // A handle of either failure value (null, INVALID_HANDLE_VALUE) counts as none.
    explicit operator bool() const { return handle_ && handle_ != INVALID_HANDLE_VALUE; }
    HANDLE Release() {
        HANDLE handle = handle_;
        handle_ = nullptr;
        return handle;
    }
    void Reset(HANDLE handle = nullptr) {
        if (*this) CloseHandle(handle_);
        handle_ = handle;
    }

  private:
    HANDLE handle_ = nullptr;
};

// The SID of the user this process runs as, in its string form ("S-1-5-21-..."); empty when the
// process token cannot be read.
std::wstring OwnUserSid();

}  // namespace vantorel
