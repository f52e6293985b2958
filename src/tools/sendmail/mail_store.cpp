/*
 * Keeps one message as a new .eml file whose name sorts by the time it was stored. TimeName builds
 * the name from the UTC time, to the microsecond, and the process id. StoreMessage writes the
 * bytes under a hidden temporary name, then renames the file without replacing anything, adding a
 * numeric suffix when a name is already in use.
 */
#include "tools/sendmail/mail_store.h"

#include <cstdio>
#include <ctime>
#include <filesystem>

#include "tools/common/tool_os.h"

namespace vantorel::tools {

namespace {

// The six-digit, zero-padded microseconds keep names in time order within one second. The process
// id keeps two runs in the same microsecond apart, as in "20261213-174512.000042-4242".
std::string TimeName(std::chrono::system_clock::time_point now) {
    using namespace std::chrono;
    const auto micros = duration_cast<microseconds>(now.time_since_epoch()).count();
    const std::tm utc = UtcTime(static_cast<std::time_t>(micros / 1000000));
    char text[48];
    const std::size_t length = std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &utc);
    std::snprintf(text + length, sizeof text - length, ".%06lld-%u",
                  static_cast<long long>(micros % 1000000), static_cast<unsigned>(ProcessId()));
    return text;
}

}  // namespace

Delivery StoreMessage(const std::string& folder, std::string_view message,
                      std::chrono::system_clock::time_point now) {
    Delivery result;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        result.error = "cannot make the mail folder " + folder + ": " + ec.message();
        return result;
    }
    const std::string base = (std::filesystem::path(folder) / TimeName(now)).string();
    // The message is written under a hidden name first and then renamed without replacing: a
    // reader never sees half a message, and no message takes another's name.
    const std::string temp = (std::filesystem::path(folder) / ".").string() +
                             std::filesystem::path(base).filename().string() + ".tmp";
    std::string error;
    bool created = false;
    // `created` tells a file that could not be made apart from one made but not fully written, so
    // the error names the step that failed.
    if (!WriteNewFile(temp, message, &created, &error)) {
        result.error = (created ? "cannot write the message to " : "cannot create a file in ") +
                       folder + ": " + error;
        return result;
    }
    // Attempt 1 uses the bare name and later attempts use "-2" up to "-999". Only a clash moves on
    // to the next name; any other rename failure stops the loop at once.
    for (int attempt = 1; attempt < 1000; ++attempt) {
        const std::string name =
            base + (attempt == 1 ? "" : "-" + std::to_string(attempt)) + ".eml";
        bool taken = false;
        if (RenameNoReplace(temp, name, &taken, &error)) {
            result.ok = true;
            result.detail = name;
            return result;
        }
        if (!taken) break;
    }
    // The hidden temporary file is removed so a failed store leaves nothing behind in the folder.
    RemoveFile(temp);
    result.error = "cannot name the message in " + folder + ": " +
                   (error.empty() ? "every name is taken" : error);
    return result;
}

}  // namespace vantorel::tools
