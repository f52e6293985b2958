/*
 * Offers small file helpers: existence checks that never throw, a delete that ignores every error,
 * a whole-file read that can say why it failed, and two ways to write. WriteFileAtomic fills a
 * hidden, uniquely named temporary file beside the target, sets its access, runs an optional hook,
 * then renames it over the target; each failure removes the temporary file and leaves the target
 * as it was. WriteFileInPlace overwrites an existing file's bytes in one unbuffered write of the
 * image InPlaceImage builds, then shortens the file if it must. Both report through IoResult,
 * whose empty error text means success.
 */
#include "base/file_io.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/file_access.h"

namespace fs = std::filesystem;

namespace vantorel {

// The error_code overload never throws: an unreadable path just gives false.
bool FileExists(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

bool FolderExists(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

void DeleteFile(const std::string& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

// The folder test comes first so a folder gets its own message instead of a generic open failure.
std::optional<std::string> ReadWholeFile(const std::string& path, std::string* error) {
    std::error_code typeError;
    if (fs::is_directory(path, typeError)) {
        if (error) *error = "cannot read " + path + ": it is a folder, not a file";
        return std::nullopt;
    }
    // A path object: on Windows the UTF-8 text reaches the system as UTF-16, not as ANSI.
    std::ifstream in(fs::path(path), std::ios::binary);
    if (!in) {
        // The open has already failed, so exists only tells a missing file apart from one that is
        // there but cannot be opened.
        if (error) {
            std::error_code ec;
            *error = fs::exists(path, ec) ? "cannot read " + path + " (permission denied?)"
                                          : path + " does not exist";
        }
        return std::nullopt;
    }
    std::ostringstream content;
    // Copies the whole stream buffer; an empty file yields an empty string, not nullopt, and only
    // bad() marks a failed read.
    content << in.rdbuf();
    if (in.bad()) {
        if (error) *error = "cannot read " + path;
        return std::nullopt;
    }
    return std::move(content).str();
}

IoResult WriteFileAtomic(const std::string& path, std::string_view content,
                         const BeforeReplace& beforeReplace, FileAccess access) {
    fs::path target(path);
    // A random part drawn once, then counted: two panels never pick the same temporary name, and
    // a start writing hundreds of zone files does not open the random device for each.
    static const unsigned long long session = std::random_device()();
    static unsigned long long written = 0;
    // For /a/b/app.conf with session 12345 on the third write of this process, the name is
    // /a/b/.app.conf.12345-3.tmp; being in the target's own folder keeps the later rename on one
    // filesystem.
    fs::path temp =
        target.parent_path() / ("." + target.filename().string() + "." + std::to_string(session) +
                                "-" + std::to_string(++written) + ".tmp");
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out)
            return {"cannot create " + temp.string(), std::make_error_code(std::errc::io_error)};
        // Restricted before any byte is written, so the content is never readable by others, even
        // briefly.
        if (access == FileAccess::OwnerOnly) {
            std::error_code ec = MakeOwnerOnly(temp.string());
            if (ec) {
                out.close();
                fs::remove(temp, ec);
                return {"cannot make " + temp.string() + " private", ec};
            }
        }
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        out.flush();
        if (!out) {
            out.close();
            std::error_code ignored;
            fs::remove(temp, ignored);
            return {"cannot write " + temp.string() + " (disk full?)",
                    std::make_error_code(std::errc::no_space_on_device)};
        }
    }
    std::error_code ec;
    // Only an existing target passes its access on; a new file keeps whatever the temporary file
    // was created with.
    if (access == FileAccess::Keep && fs::exists(target, ec)) CopyAccess(path, temp.string());
    if (beforeReplace) {
        // A refusing hook removes the temporary file and returns its own result unchanged, so its
        // message reaches the caller.
        if (IoResult prepared = beforeReplace(temp.string()); !prepared) {
            std::error_code ignored;
            fs::remove(temp, ignored);
            return prepared;
        }
    }
    // Replaces the target in one step; on failure the temporary file is removed and the target is
    // left as it was.
    fs::rename(temp, target, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        return {"cannot replace " + path + ": " + ec.message(), ec};
    }
    return {};
}

// With oldSize 10 and content "abc", the image is "abc" followed by seven line breaks, 10 bytes;
// content as long as oldSize or longer is returned unchanged.
std::string InPlaceImage(std::size_t oldSize, std::string_view content) {
    std::string image(content);
    if (image.size() < oldSize) image.append(oldSize - image.size(), '\n');
    return image;
}

IoResult WriteFileInPlace(const std::string& path, std::string_view content) {
    std::error_code ec;
    // Needs an existing file: a missing one fails here, before anything is opened.
    const std::uintmax_t oldSize = fs::file_size(path, ec);
    if (ec) return {"cannot read the size of " + path + ": " + ec.message(), ec};
    // Opened without truncation, so a refusal here leaves the old content whole.
    std::fstream out;
    // Unbuffered: the whole image goes to the file in one write, not in buffer-sized pieces.
    out.rdbuf()->pubsetbuf(nullptr, 0);
    // in|out opens without truncating and fails when the file does not exist.
    out.open(fs::path(path), std::ios::binary | std::ios::in | std::ios::out);
    if (!out) {
        return {"cannot open " + path + " for writing",
                std::make_error_code(std::errc::permission_denied)};
    }
    const std::string image = InPlaceImage(static_cast<std::size_t>(oldSize), content);
    out.write(image.data(), static_cast<std::streamsize>(image.size()));
    out.flush();
    if (!out) {
        return {"cannot write " + path + " (disk full?)",
                std::make_error_code(std::errc::no_space_on_device)};
    }
    out.close();
    // Equal sizes mean no padding was added; otherwise, e.g. 10 bytes written for 3 of content,
    // the file is cut back to 3.
    if (image.size() == content.size()) return {};
    fs::resize_file(path, content.size(), ec);
    if (ec) return {"cannot shorten " + path + ": " + ec.message(), ec};
    return {};
}

}  // namespace vantorel
