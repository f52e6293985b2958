#include "core/config/tool_secret.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "base/file_io.h"
#include "core/modules/module_table.h"
#include "core/settings/errors.h"
#include "core/settings/text.h"
#include "platform/crypto.h"

namespace vantorel {

namespace {

constexpr std::size_t kCookieKeyBytes = 32;  // the length phpMyAdmin's cookie cipher takes
// As strong as a key, and still short enough to type into an installer's form; hexadecimal
// digits need no quoting in any client, connection string or SQL literal.
constexpr std::size_t kPasswordBytes = 16;

bool IsKey(const std::string& text, std::size_t bytes) {
    return text.size() == 2 * bytes && std::all_of(text.begin(), text.end(), [](unsigned char c) {
               return std::isxdigit(c) != 0;
           });
}

std::string NewKey(const std::string& path, std::size_t bytes) {
    std::vector<std::uint8_t> random(bytes);
    if (!RandomBytes(random.data(), bytes)) {
        throw SettingsError("Cannot make " + path + ": the system's random source gave nothing");
    }
    const char* digits = "0123456789abcdef";
    std::string key;
    for (std::uint8_t byte : random) {
        key += digits[byte >> 4];
        key += digits[byte & 15];
    }
    return key;
}

std::optional<std::string> KeptKey(const std::string& path, std::size_t bytes) {
    const std::optional<std::string> kept = ReadWholeFile(path);
    if (!kept || !IsKey(Trim(*kept), bytes)) return std::nullopt;
    return Trim(*kept);
}

// The key in `path`, made first when the file holds none; readable by the panel's user alone.
std::string KeepKey(const std::string& path, std::size_t bytes) {
    if (std::optional<std::string> kept = KeptKey(path, bytes)) return *kept;
    std::string key = NewKey(path, bytes);
    if (IoResult written = WriteFileAtomic(path, key + "\n", {}, FileAccess::OwnerOnly); !written) {
        throw SettingsError("Cannot write " + path + ": " + written.error);
    }
    return key;
}

}  // namespace

std::string PhpMyAdminSecretFile(const Panel& panel) {
    return panel.Path("userdata/phpmyadmin.secret");
}

void KeepPhpMyAdminSecret(Panel& panel) {
    const std::string path = PhpMyAdminSecretFile(panel);
    KeepKey(path, kCookieKeyBytes);
    if (const std::string user = WebUser(panel); !user.empty()) panel.Os.ShareWithGroup(path, user);
}

std::string DatabasePasswordFile(const Panel& panel) {
    return panel.Path("userdata/database.secret");
}

std::string KeepDatabasePassword(Panel& panel) {
    return KeepKey(DatabasePasswordFile(panel), kPasswordBytes);
}

std::optional<std::string> DatabasePassword(const Panel& panel) {
    return KeptKey(DatabasePasswordFile(panel), kPasswordBytes);
}

}  // namespace vantorel
