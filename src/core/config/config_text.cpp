/*
 * Shared helpers of the configuration writers: fill in `%word%` placeholders from a short word
 * list, make a file from a template through AutoReplaceFile, and write a list of lines with the
 * system's line end. Every failed write is raised as SettingsError.
 */
#include "core/config/config_text.h"

#include <filesystem>
#include <fstream>

#include "base/file_io.h"
#include "core/settings/errors.h"
#include "core/settings/text.h"
#include "core/settings/variables.h"

namespace fs = std::filesystem;

namespace vantorel {

namespace {

// Errors are ignored here; a folder that cannot be made shows up when the write after it fails.
void MakeParentFolder(const std::string& path) {
    std::error_code ignored;
    fs::path parent = fs::path(path).parent_path();
    if (!parent.empty()) fs::create_directories(parent, ignored);
}

}  // namespace

std::string ReplaceWords(std::string_view line, Words words) {
    std::string out;
    ReplacePercentWords(
        line,
        [&](std::string_view name) -> std::optional<std::string_view> {
            // When a word appears twice in the list, the first pair wins; `%IP%` matches the word
            // "ip".
            for (const auto& [word, value] : words) {
                if (EqualsNoCase(word, name)) return value;
            }
            return std::nullopt;
        },
        out);
    return out;
}

void GenerateFile(Panel& panel, const std::string& templatePath, const std::string& target,
                  const std::string& address, bool logSwitch) {
    if (FolderExists(templatePath)) {
        throw SettingsError("Cannot read the template " + templatePath +
                            ": it is a folder, not a file");
    }
    MakeParentFolder(target);
    AutoReplaceFile(panel, templatePath, target, address, logSwitch);
}

void WriteLines(const Panel& panel, const std::string& path, const std::vector<std::string>& lines,
                WriteMode mode) {
    const std::string& eol = panel.Os.Constants().lineEnd;
    std::string out;
    for (const std::string& line : lines) {
        // With "\r\n" as the line end, the value "a\nb" is written as "a\r\nb\r\n".
        out += eol == "\n" ? line : ReplaceAll(line, "\n", eol);
        out += eol;
    }
    if (mode == WriteMode::Fresh) {
        // Fresh does not make the folder, so it must already exist. Closing before the check
        // catches errors that only appear when the buffer is flushed.
        std::ofstream file(fs::path(path), std::ios::binary | std::ios::trunc);
        file << out;
        file.close();
        if (!file) throw SettingsError("Cannot write " + path + " (disk full or no access?)");
        return;
    }
    MakeParentFolder(path);
    // Replace keeps the access the existing file already has.
    const FileAccess access = mode == WriteMode::Private ? FileAccess::OwnerOnly : FileAccess::Keep;
    if (IoResult written = WriteFileAtomic(path, out, {}, access); !written) {
        throw SettingsError("Cannot write " + path + ": " + written.error);
    }
}

}  // namespace vantorel
