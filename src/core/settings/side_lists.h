#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_io.h"
#include "core/settings/panel.h"

namespace vantorel {

// The profile's side lists as the settings dialog reads and writes them: one record a line, the
// fields joined with ';' by the rules of a delimited text (a field holding a blank, a control
// character, a ';' or a '"' is enclosed in double quotes, inner quotes doubled).
using ListRow = std::vector<std::string>;

// SitePhp: a site and the PHP build folder (under modules/php) it runs on.
enum class SideListKind { Aliases, Domains, Cron, FtpUsers, Links, Autostart, SitePhp };

struct SideListInfo {
    const char* suffix;      // "_aliases.txt" ...
    std::size_t columns;     // fields of a row (1 for the autostart list)
    std::size_t keyColumn;   // a row whose key field is blank is not written
    std::size_t sortColumn;  // the editor keeps its rows sorted by this field
    bool utf8Bom;            // written as UTF-8 with a byte-order mark
};
const SideListInfo& Info(SideListKind list);
inline constexpr SideListKind kAllSideLists[] = {
    SideListKind::Aliases, SideListKind::Domains,   SideListKind::FtpUsers, SideListKind::Links,
    SideListKind::Cron,    SideListKind::Autostart, SideListKind::SitePhp};

// Who may read a list's file: the FTP users' passwords are the panel user's alone.
FileAccess SideListAccess(SideListKind list);

// `<profiles folder>/<profile><suffix>`.
std::string SideListPath(const Panel& panel, const std::string& profile, SideListKind list);

// One line split into fields at ';': quoted fields lose their quotes (doubled quotes made
// single), unquoted ones the blanks around them.
ListRow ParseDelimited(std::string_view line);
// The fields joined back; ParseDelimited gives the same fields again.
std::string JoinDelimited(const ListRow& row);

// The rows of a side list: a byte-order mark dropped, the whole text trimmed, one row a line,
// blank lines left out. The autostart list keeps each line whole as its one field. A missing or
// unreadable file gives no rows.
std::vector<ListRow> ReadSideList(const std::string& path, SideListKind list);
// The text the save writes: rows with a blank key field left out, each line ended with `eol`,
// a byte-order mark first where the list wants one.
std::string SideListText(const std::vector<ListRow>& rows, SideListKind list,
                         const std::string& eol);

// A side-list field as the dialog stores it: one trailing and then one leading double quote
// removed, each doubled quote made single.
std::string Unquote(std::string_view field);

// Sorts the rows by one field without regard to letter case, ties by the whole row.
void SortRows(std::vector<ListRow>& rows, std::size_t column);

}  // namespace vantorel
