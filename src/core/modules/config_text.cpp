/*
 * Shared helpers for turning templates and settings into configuration files. Paths for launched
 * modules are built under `progdir` with the platform's separator. Existence checks, deletion and
 * folder creation use std::filesystem with error codes, so they report false or do nothing instead
 * of throwing. Text gets %name% placeholders substituted, GenerateFile checks the template and
 * prepares the target folder before passing both to AutoReplaceFile, and WriteLines ends each line
 * with the platform's line ending before one atomic write.
 */
#include "core/modules/config_text.h"

#include <filesystem>

#include "core/settings/errors.h"
#include "core/settings/file_io.h"
#include "core/settings/text.h"
#include "core/settings/variables.h"

namespace fs = std::filesystem;

namespace vantorel {

namespace {

// Creation errors are dropped; a folder that could not be made shows up as the later write
// failing, which does throw.
void MakeParentFolder(const std::string& path) {
    std::error_code ignored;
    fs::path parent = fs::path(path).parent_path();
    if (!parent.empty()) fs::create_directories(parent, ignored);
}

}  // namespace

std::string ProgPath(const Panel& panel, const std::string& relative) {
    const char sep = panel.Os.Constants().pathSeparator;
    std::string path = panel.Settings.GetVar("progdir");
    path += sep;
    for (char c : relative)
        path += c == '/' ? sep : c;
    return path;
}

std::string Text(const Panel& panel, const std::string& key) {
    return panel.Settings.IsSet(key) ? panel.Settings.GetVar(key) : std::string();
}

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

// Names match case-insensitively, and the first matching pair wins. An unknown name is copied with
// its percent signs, and the scan restarts at its closing '%'. Example with ip mapped to V:
// "%x%ip%" finds "x", which is unknown, so it copies "%x", then reads "%ip%" and gives "%xV". A
// lone or unclosed '%' ends the scan, and the rest is copied as it is.
std::string ReplaceWords(std::string_view line, Words words) {
    std::string out;
    std::size_t pos = 0;
    while (pos < line.size()) {
        std::size_t open = line.find('%', pos);
        if (open == std::string_view::npos) break;
        std::size_t close = line.find('%', open + 1);
        if (close == std::string_view::npos) break;
        std::string_view name = line.substr(open + 1, close - open - 1);
        const std::pair<std::string_view, std::string_view>* found = nullptr;
        for (const auto& word : words) {
            if (EqualsNoCase(word.first, name)) {
                found = &word;
                break;
            }
        }
        if (!found) {
            // The closing sign may open the next word.
            out.append(line.substr(pos, close - pos));
            pos = close;
            continue;
        }
        out.append(line.substr(pos, open - pos));
        out.append(found->second);
        pos = close + 1;
    }
    out.append(line.substr(pos));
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

void WriteLines(const Panel& panel, const std::string& path,
                const std::vector<std::string>& lines) {
    const std::string& eol = panel.Os.Constants().lineEnd;
    std::string out;
    for (const std::string& line : lines) {
        // Line breaks inside a line are converted too, and every line, the last one included, ends
        // with `eol`.
        out += eol == "\n" ? line : ReplaceAll(line, "\n", eol);
        out += eol;
    }
    MakeParentFolder(path);
    if (IoResult written = WriteFileAtomic(path, out); !written) {
        throw SettingsError("Cannot write " + path + ": " + written.error);
    }
}

std::vector<std::string> NoticeLines(const Panel& panel, const std::string& prefix) {
    std::vector<std::string> lines;
    // Carriage returns are stripped first, so text stored with CRLF splits into lines without a
    // trailing '\r'.
    for (const std::string& part : Split('\n', ReplaceAll(Text(panel, "sv288"), "\r", ""))) {
        lines.push_back(prefix + part);
    }
    // An empty result still yields one line: the prefix with its surrounding spaces trimmed.
    if (lines.empty()) lines.push_back(Trim(prefix));
    return lines;
}

// The trailing quote is removed before the leading one, then doubled quotes collapse: "\"a\"\"b\""
// gives a"b, and a lone quote gives an empty string.
std::string Unquote(std::string_view field) {
    std::string text(field);
    if (!text.empty() && text.back() == '"') text.pop_back();
    if (!text.empty() && text.front() == '"') text.erase(0, 1);
    return ReplaceAll(text, "\"\"", "\"");
}

}  // namespace vantorel
