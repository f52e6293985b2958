#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace vantorel {

// Outcome of a file operation: empty `error` means success. `code` lets callers react to a
// particular refusal (a rename over a mount point gives EBUSY).
struct IoResult {
    std::string error;
    std::error_code code;
    explicit operator bool() const { return error.empty(); }
};

bool FileExists(const std::string& path);
bool FolderExists(const std::string& path);
// Removes a file; a missing file or a refusal is ignored, as every "delete the old file" step is.
void DeleteFile(const std::string& path);

// The whole file as bytes; nullopt when it does not exist or cannot be read (`error` says why).
std::optional<std::string> ReadWholeFile(const std::string& path, std::string* error = nullptr);

// Last step before the temporary file replaces the target (e.g. giving it the target's owner); a
// failure leaves the target untouched and is returned as the write's result.
using BeforeReplace = std::function<IoResult(const std::string& tempPath)>;

// Who may read a written file: as the target was (the umask's choice for a new one), or only its
// owner (secrets such as password hashes), which holds from the first byte on.
enum class FileAccess { Keep, OwnerOnly };

// Writes the whole content to a temporary file beside the target and renames it over the target,
// so a crash or a full disk never leaves half a file. An existing target keeps its permissions
// unless `access` says otherwise.
IoResult WriteFileAtomic(const std::string& path, std::string_view content,
                         const BeforeReplace& beforeReplace = {},
                         FileAccess access = FileAccess::Keep);

// Rewrites an existing file where it stands (same inode, owner and mode) for files that cannot be
// replaced by a rename, such as a bind-mounted file. Not atomic, but a crash at any moment leaves
// either the old content or the new one, in the second case perhaps followed by empty lines: a
// shorter content is first written padded to the old length (InPlaceImage), in one write, and
// the file is shortened after. The caller keeps a copy first all the same (a full disk).
IoResult WriteFileInPlace(const std::string& path, std::string_view content);
// What that one write puts in a file of `oldSize` bytes: the content, padded with line breaks.
std::string InPlaceImage(std::size_t oldSize, std::string_view content);

}  // namespace vantorel
