#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace vantorel::tools {

// Outcome of keeping or relaying one message: `ok` only when the message is safely stored or
// accepted by the server; otherwise `error` says why in words a user can act on.
struct Delivery {
    bool ok = false;
    std::string detail;  // the stored file's name, or the server's answer
    std::string error;
};

// Stores the message, byte for byte, as a new .eml file in `folder` (made when missing). The file
// appears whole or not at all, its name sorts by the time of storing, and it never replaces
// another message: "20261213-174512.123456-4242.eml", with "-2", "-3"... added on a clash.
Delivery StoreMessage(const std::string& folder, std::string_view message,
                      std::chrono::system_clock::time_point now);

}  // namespace vantorel::tools
