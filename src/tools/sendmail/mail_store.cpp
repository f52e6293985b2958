#include "tools/sendmail/mail_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <stdio.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

namespace vantorel::tools {

namespace {

std::string TimeName(std::chrono::system_clock::time_point now) {
    using namespace std::chrono;
    const auto micros = duration_cast<microseconds>(now.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(micros / 1000000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[48];
    const std::size_t length = std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &utc);
    std::snprintf(text + length, sizeof text - length, ".%06lld-%d",
                  static_cast<long long>(micros % 1000000), static_cast<int>(getpid()));
    return text;
}

std::string Why(const std::string& what, int error) {
    std::string text = what + ": " + std::strerror(error);
    if (error == ENOSPC || error == EDQUOT) text += " (free some disk space)";
    return text;
}

bool WriteAll(int fd, std::string_view data, int* error) {
    while (!data.empty()) {
        const ssize_t written = write(fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            *error = errno;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Gives the written file its final name unless that name is taken (errno EEXIST then). Where
// hard links are refused (a FAT stick), a rename that will not replace serves.
bool Publish(const std::string& temp, const std::string& name) {
    if (link(temp.c_str(), name.c_str()) == 0) {
        unlink(temp.c_str());
        return true;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return false;
    if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    if (access(name.c_str(), F_OK) == 0) {
        errno = EEXIST;
        return false;
    }
    return rename(temp.c_str(), name.c_str()) == 0;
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
    // The message is written under a hidden name first and then linked to its final name: a
    // reader never sees half a message, and link(), unlike rename(), never replaces a file.
    const std::string temp = (std::filesystem::path(folder) / ".").string() +
                             std::filesystem::path(base).filename().string() + ".tmp";
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        result.error = Why("cannot create a file in " + folder, errno);
        return result;
    }
    int error = 0;
    const bool written = WriteAll(fd, message, &error);
    if (close(fd) != 0 && written) error = errno;
    if (!written || error != 0) {
        unlink(temp.c_str());
        result.error = Why("cannot write the message to " + folder, error);
        return result;
    }
    for (int attempt = 1; attempt < 1000; ++attempt) {
        const std::string name =
            base + (attempt == 1 ? "" : "-" + std::to_string(attempt)) + ".eml";
        if (Publish(temp, name)) {
            result.ok = true;
            result.detail = name;
            return result;
        }
        if (errno != EEXIST) {
            error = errno;
            break;
        }
    }
    unlink(temp.c_str());
    result.error = Why("cannot name the message in " + folder, error ? error : EEXIST);
    return result;
}

}  // namespace vantorel::tools
