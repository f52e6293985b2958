/*
 * Reads and edits INI text. Load splits the file into lines and keeps the section names in order.
 * Each key=value line becomes an entry tagged with the index of the section above it, and lines
 * before the first header are dropped. Lookups use the first section of a name and its first
 * matching key, ignoring case. SetIniValue edits the text in place, so the comments, order and
 * line ends of other lines survive. WriteIniValues applies a list of such edits and writes the
 * file in one step.
 */
#include "core/settings/ini_file.h"

#include <filesystem>

#include "core/settings/text.h"

namespace vantorel {

namespace {

// One physical line of the file, without its line end.
struct Line {
    std::string_view text;
    // This is also where the next line starts.
    std::size_t end;  // offset just past the line end (or the file's end)
};

std::vector<Line> SplitLines(std::string_view content) {
    std::vector<Line> lines;
    std::size_t pos = 0;
    while (pos < content.size()) {
        std::size_t newline = content.find('\n', pos);
        std::size_t stop = newline == std::string_view::npos ? content.size() : newline;
        std::string_view text = content.substr(pos, stop - pos);
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        pos = newline == std::string_view::npos ? content.size() : newline + 1;
        // "a\r\nb" gives ("a", 3) and ("b", 4). A final '\n' adds no empty last line.
        lines.push_back({text, pos});
    }
    return lines;
}

// A section header's name, or nullopt when the line is no header.
std::optional<std::string> SectionName(std::string_view line) {
    std::string trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() != '[') return std::nullopt;
    // A header without ']' takes the rest of the line; "[main] ; x" gives "main".
    std::size_t close = trimmed.find(']');
    return Trim(std::string_view(trimmed).substr(
        1, close == std::string::npos ? std::string::npos : close - 1));
}

// Key and raw value of an entry line; nullopt for comments, blank and malformed lines.
std::optional<std::pair<std::string, std::string>> KeyValue(std::string_view line) {
    std::string trimmed = Trim(line);
    // Only ';' starts a comment, so a '#' line with '=' becomes an entry.
    if (trimmed.empty() || trimmed.front() == ';') return std::nullopt;
    // The first '=' splits the line, so a value may itself hold '='.
    std::size_t eq = trimmed.find('=');
    if (eq == std::string::npos) return std::nullopt;
    return std::make_pair(Trim(std::string_view(trimmed).substr(0, eq)),
                          Trim(std::string_view(trimmed).substr(eq + 1)));
}

// Cuts after `limit` characters, counting a UTF-8 sequence as one character.
std::string CutCharacters(std::string value, std::size_t limit) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // Continuation bytes (10xxxxxx) are not counted. With limit 2, "aéb" counts a and é, then
        // cuts just before b.
        if ((static_cast<unsigned char>(value[i]) & 0xC0) == 0x80) continue;
        if (chars++ == limit) {
            value.resize(i);
            break;
        }
    }
    return value;
}

}  // namespace

IniFile IniFile::Load(const std::string& path) {
    IniFile ini;
    ini.path_ = path;
    std::error_code ec;
    // A missing file gives an empty IniFile with exists_ false. A failed read also leaves it
    // false, with the reason in error_.
    if (!std::filesystem::exists(path, ec)) return ini;
    auto content = ReadWholeFile(path, &ini.error_);
    if (!content) return ini;
    ini.exists_ = true;
    for (const Line& line : SplitLines(*content)) {
        if (auto name = SectionName(line.text)) {
            ini.sections_.push_back(std::move(*name));
        } else if (auto kv = KeyValue(line.text); kv && !ini.sections_.empty()) {
            ini.entries_.push_back(
                {ini.sections_.size() - 1, std::move(kv->first), std::move(kv->second)});
        }
    }
    return ini;
}

// Only the first section of a name counts, as with the Windows reader.
std::size_t IniFile::FirstSection(const std::string& name) const {
    for (std::size_t i = 0; i < sections_.size(); ++i) {
        if (EqualsNoCase(sections_[i], name)) return i;
    }
    return std::string::npos;
}

const IniFile::Entry* IniFile::Find(const std::string& section, const std::string& key) const {
    std::size_t wanted = FirstSection(section);
    for (const Entry& entry : entries_) {
        // When the section is missing, wanted is npos, and no entry's index is that large, so
        // nothing matches.
        if (entry.section == wanted && EqualsNoCase(entry.key, key)) return &entry;
    }
    return nullptr;
}

std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                const std::string& defaultValue) const {
    const Entry* entry = Find(section, key);
    if (!entry) return defaultValue;
    std::string value = entry->value;
    // One pair of surrounding quotes is removed. A lone `"` (size 1) stays.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
    }
    return CutCharacters(std::move(value), kMaxValueLength);
}

long long IniFile::ReadInteger(const std::string& section, const std::string& key,
                               long long defaultValue) const {
    const Entry* entry = Find(section, key);
    if (!entry) return defaultValue;
    // Reading through ReadString strips the quotes and cuts the length. Text that does not parse
    // gives the default.
    return ParseInteger(ReadString(section, key, "")).value_or(defaultValue);
}

bool IniFile::ReadBool(const std::string& section, const std::string& key,
                       bool defaultValue) const {
    // Any non-zero number is true. A word such as "yes" does not parse, so the default applies.
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

std::vector<std::pair<std::string, std::string>> IniFile::ReadSection(
    const std::string& section) const {
    std::vector<std::pair<std::string, std::string>> out;
    std::size_t wanted = FirstSection(section);
    for (const Entry& entry : entries_) {
        // The values here are raw: quotes stay and nothing is cut, unlike ReadString.
        if (entry.section == wanted) out.emplace_back(entry.key, entry.value);
    }
    return out;
}

void SetIniValue(std::string& content, const std::string& section, const std::string& key,
                 const std::string& value) {
    std::vector<Line> lines = SplitLines(content);
    // Any CRLF in the file makes CRLF the line end of everything added.
    const std::string eol = content.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    const std::string entry = key + "=" + value;

    // Find the first section of that name, its key line, and where its last entry ends.
    bool inTarget = false, seenTarget = false;
    std::size_t insertAt = std::string::npos, lineStart = 0;
    for (const Line& line : lines) {
        std::size_t start = lineStart;
        lineStart = line.end;
        if (auto name = SectionName(line.text)) {
            // Leaving the target section ends the search. Later sections of the same name are
            // never touched, in step with FirstSection.
            if (inTarget) break;
            inTarget = !seenTarget && EqualsNoCase(*name, section);
            seenTarget = seenTarget || inTarget;
            if (inTarget) insertAt = line.end;
            continue;
        }
        if (!inTarget) continue;
        auto kv = KeyValue(line.text);
        if (kv && EqualsNoCase(kv->first, key)) {
            std::size_t textEnd = start + line.text.size();
            // Only the line's text is replaced; its line end stays.
            content.replace(start, textEnd - start, entry);
            return;
        }
        // insertAt moves past each non-blank line, so a new key lands after the section's last
        // entry or comment, before any blank lines that separate it from the next section.
        if (!Trim(line.text).empty()) insertAt = line.end;
    }

    auto terminate = [&](std::size_t at) {
        // A last line without a line end gets one before anything is added after it.
        return (at > 0 && content[at - 1] != '\n') ? eol : std::string();
    };
    if (seenTarget) {
        // With "[a]\nx=1" and key y, terminate adds "\n" after x=1, then "y=1\n" follows.
        content.insert(insertAt, terminate(insertAt) + entry + eol);
    } else {
        // A section that is not there yet is appended at the end with its one entry.
        content += terminate(content.size()) + "[" + section + "]" + eol + entry + eol;
    }
}

IoResult WriteIniValues(const std::string& path, const std::vector<IniValue>& values) {
    std::string content;
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) {
        std::string error;
        auto existing = ReadWholeFile(path, &error);
        // A file that cannot be read is not written, so it is never overwritten with only the new
        // values.
        if (!existing) return {error, std::make_error_code(std::errc::permission_denied)};
        content = std::move(*existing);
    }
    for (const IniValue& v : values)
        SetIniValue(content, v.section, v.key, v.value);
    return WriteFileAtomic(path, content);
}

IoResult WriteIniString(const std::string& path, const std::string& section, const std::string& key,
                        const std::string& value) {
    // A single value goes through the same read, edit and atomic write as a list.
    return WriteIniValues(path, {{section, key, value}});
}

}  // namespace vantorel
