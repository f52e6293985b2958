/*
 * Changes POSIX permission bits through std::filesystem, reporting failures as an error code
 * instead of throwing.
 */
#include "platform/file_access.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace vantorel {

std::error_code MakeOwnerOnly(const std::string& path) {
    std::error_code ec;
    // Only group and other bits are removed, so 0755 becomes 0700 while the owner keeps
    // everything.
    fs::permissions(path, fs::perms::group_all | fs::perms::others_all, fs::perm_options::remove,
                    ec);
    return ec;
}

std::error_code CopyAccess(const std::string& from, const std::string& to) {
    std::error_code ec;
    const fs::file_status status = fs::status(from, ec);
    if (!ec) fs::permissions(to, status.permissions(), ec);
    return ec;
}

}  // namespace vantorel
