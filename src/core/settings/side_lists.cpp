/*
 * Reads and writes the profile's side list files, one row per line. Fields are split by ';' and
 * double-quoted when needed, except in autostart, where the whole line is one field. Info gives
 * each list's file suffix, column count, key and sort columns, and whether the file starts with
 * the kBom prefix. ReadSideList pads rows to the column count, and SideListText drops rows whose
 * key is blank. JoinDelimited quotes exactly the fields that ParseDelimited would otherwise trim
 * or split, and SortRows orders rows case-insensitively by one column.
 */
#include "core/settings/side_lists.h"

#include <algorithm>

#include "core/settings/text.h"

namespace vantorel {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool IsBlankChar(char c) {
    // Every control character and the space count as blank; NUL does not.
    return c != '\0' && static_cast<unsigned char>(c) <= ' ';
}

bool NeedsQuotes(std::string_view field) {
    return std::any_of(field.begin(), field.end(), [](char c) {
        return static_cast<unsigned char>(c) <= ' ' || c == ';' || c == '"';
    });
}

std::string LowerRow(const ListRow& row) {
    std::string joined;
    for (const std::string& field : row) {
        joined += Lower(field);
        joined += '\x01';
    }
    return joined;
}

}  // namespace

const SideListInfo& Info(SideListKind list) {
    // Indexed by the enum's value, so the order must follow SideListKind. FTP users are keyed and
    // sorted by column 1, the user name; the other lists use column 0. Only links carry the kBom
    // prefix.
    static constexpr SideListInfo kInfo[] = {
        {"_aliases.txt", 2, 0, 0, false}, {"_domains.txt", 2, 0, 0, false},
        {"_cron.txt", 2, 0, 0, false},    {"_ftpusers.txt", 5, 1, 1, false},
        {"_links.txt", 3, 0, 0, true},    {"_autostart.txt", 1, 0, 0, false},
        {"_sitephp.txt", 2, 0, 0, false},
    };
    return kInfo[static_cast<int>(list)];
}

FileAccess SideListAccess(SideListKind list) {
    // The FTP users list holds passwords, so its file is kept readable by its owner only.
    return list == SideListKind::FtpUsers ? FileAccess::OwnerOnly : FileAccess::Keep;
}

std::string SideListPath(const Panel& panel, const std::string& profile, SideListKind list) {
    return panel.Path("userdata/profiles/" + profile + Info(list).suffix);
}

ListRow ParseDelimited(std::string_view line) {
    ListRow fields;
    std::size_t i = 0;
    auto skipBlanks = [&] {
        while (i < line.size() && IsBlankChar(line[i]))
            ++i;
    };
    skipBlanks();
    while (i < line.size()) {
        std::string field;
        // A doubled quote inside gives one quote. Text after the closing quote and before ';'
        // becomes a new field: "\"a\"b;c" parses as a, b and c.
        if (line[i] == '"') {
            for (++i; i < line.size(); ++i) {
                if (line[i] != '"') {
                    field += line[i];
                } else if (i + 1 < line.size() && line[i + 1] == '"') {
                    field += '"';
                    ++i;
                } else {
                    ++i;
                    break;
                }
            }
        } else {
            // A blank inside a field is part of it: the menu reads a hand-written "Issue
            // tracker;Docs;…" as one name, and a save must not split it into two fields.
            while (i < line.size() && line[i] != ';')
                field += line[i++];
            while (!field.empty() && IsBlankChar(field.back()))
                field.pop_back();
        }
        fields.push_back(std::move(field));
        skipBlanks();
        if (i < line.size() && line[i] == ';') {
            // A trailing ';' adds an empty last field, so "a;" keeps its two columns.
            if (++i == line.size()) fields.emplace_back();
            skipBlanks();
        }
    }
    return fields;
}

std::string JoinDelimited(const ListRow& row) {
    std::string out;
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (i > 0) out += ';';
        if (NeedsQuotes(row[i])) {
            out += '"' + ReplaceAll(row[i], "\"", "\"\"") + '"';
        } else {
            out += row[i];
        }
    }
    return out;
}

std::vector<ListRow> ReadSideList(const std::string& path, SideListKind list) {
    std::vector<ListRow> rows;
    auto content = ReadWholeFile(path);
    if (!content) return rows;
    std::string_view text = *content;
    if (text.starts_with(kBom)) text.remove_prefix(kBom.size());
    for (const std::string& line : TextLines(Trim(text))) {
        std::string trimmed = Trim(line);
        if (trimmed.empty()) continue;
        if (list == SideListKind::Autostart) {
            rows.push_back({std::move(trimmed)});
        } else {
            ListRow row = ParseDelimited(trimmed);
            // Short rows are padded to the list's column count; longer rows keep their extra
            // fields.
            row.resize(std::max(row.size(), Info(list).columns));
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

std::string SideListText(const std::vector<ListRow>& rows, SideListKind list,
                         const std::string& eol) {
    const SideListInfo& info = Info(list);
    std::string out = info.utf8Bom ? std::string(kBom) : std::string();
    for (const ListRow& row : rows) {
        // Rows with a blank key are left out of the file.
        if (row.size() <= info.keyColumn || Trim(row[info.keyColumn]).empty()) continue;
        out += list == SideListKind::Autostart ? row[0] : JoinDelimited(row);
        out += eol;
    }
    return out;
}

std::string Unquote(std::string_view field) {
    std::string text(field);
    // One quote is stripped at each end independently, then doubled quotes become single.
    if (!text.empty() && text.back() == '"') text.pop_back();
    if (!text.empty() && text.front() == '"') text.erase(0, 1);
    return ReplaceAll(text, "\"\"", "\"");
}

void SortRows(std::vector<ListRow>& rows, std::size_t column) {
    std::vector<std::pair<std::pair<std::string, std::string>, ListRow>> keyed;
    keyed.reserve(rows.size());
    for (ListRow& row : rows) {
        // The whole lowercased row breaks ties between equal keys. '\x01' separates its fields so
        // that ["ab","c"] and ["a","bc"] stay apart, and stable_sort keeps rows that are equal
        // throughout in their order.
        std::string key = column < row.size() ? Lower(row[column]) : std::string();
        keyed.push_back({{std::move(key), LowerRow(row)}, std::move(row)});
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    rows.clear();
    for (auto& entry : keyed)
        rows.push_back(std::move(entry.second));
}

}  // namespace vantorel
