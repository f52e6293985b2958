#include "core/config/tool_secret.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "base/file_io.h"
#include "core/modules/module_table.h"
#include "core/settings/errors.h"
#include "core/settings/text.h"
#include "platform/crypto.h"

namespace vantorel {

namespace {

constexpr int kKeyBytes = 32;  // the length phpMyAdmin's cookie cipher takes

bool IsKey(const std::string& text) {
    return text.size() == 2 * kKeyBytes &&
           std::all_of(text.begin(), text.end(),
                       [](unsigned char c) { return std::isxdigit(c) != 0; });
}

std::string NewKey(const std::string& path) {
    std::uint8_t bytes[kKeyBytes];
    if (!RandomBytes(bytes, kKeyBytes)) {
        throw SettingsError("Cannot make phpMyAdmin's cookie key " + path +
                            ": the system's random source gave nothing");
    }
    const char* digits = "0123456789abcdef";
    std::string key;
    for (std::uint8_t byte : bytes) {
        key += digits[byte >> 4];
        key += digits[byte & 15];
    }
    return key;
}

}  // namespace

std::string PhpMyAdminSecretFile(const Panel& panel) {
    return panel.Path("userdata/phpmyadmin.secret");
}

void KeepPhpMyAdminSecret(Panel& panel) {
    const std::string path = PhpMyAdminSecretFile(panel);
    const std::optional<std::string> kept = ReadWholeFile(path);
    if (!kept || !IsKey(Trim(*kept))) {
        if (IoResult written =
                WriteFileAtomic(path, NewKey(path) + "\n", {}, FileAccess::OwnerOnly);
            !written) {
            throw SettingsError("Cannot write " + path + ": " + written.error);
        }
    }
    if (const std::string user = WebUser(panel); !user.empty()) panel.Os.ShareWithGroup(path, user);
}

}  // namespace vantorel
