#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/settings/panel.h"
#include "core/settings/side_lists.h"

namespace vantorel {

// The checks and row transforms of the settings dialog's list editors, free of widgets: the
// dialog passes the entry fields in and shows the message of a refusal. Nothing here writes to
// disk except RemoveDomainFolder.

struct AddOutcome {
    enum Kind { Added, Ignored, Refused };
    Kind kind = Ignored;
    std::string message;  // the error text of a refusal, ready for an error box
    std::size_t row = 0;  // where the new row ended up after sorting
};

// The message of a field with characters it may not hold: the text of sv163, a line break and
// the caption of the field's label.
std::string BadCharactersMessage(const Panel& panel, const std::string& labelKey);

// Character sets of the editors' fields.
bool IsAliasText(const std::string& text);
bool IsDomainFolderText(const std::string& text);
bool IsCronScheduleText(const std::string& text);
bool IsFtpText(const std::string& text);

// True when a data row's `column` equals `value`, with or without enclosing double quotes and
// doubled inner quotes, letter case ignored.
bool HasKey(const std::vector<ListRow>& rows, std::size_t column, const std::string& value);

// Each Add* trims its inputs, checks them, refuses duplicates where the editor does, appends the
// row and sorts the list by its sort column. `targetsAvailable`: the alias editor's target list
// holds at least one domain.
AddOutcome AddAlias(const Panel& panel, std::vector<ListRow>& rows, const std::string& alias,
                    const std::string& target, bool targetsAvailable);
AddOutcome AddDomain(const Panel& panel, std::vector<ListRow>& rows, const std::string& domain,
                     const std::string& folder);

// The five schedule fields in the order minute, hour, day, month, weekday.
using CronSchedule = std::array<std::string, 5>;
AddOutcome AddCronJob(const Panel& panel, std::vector<ListRow>& rows, const CronSchedule& schedule,
                      const std::string& command);
// The schedule back in its five fields; nullopt unless it has exactly five parts.
std::optional<CronSchedule> SplitCronSchedule(const std::string& schedule);

// An FTP user as the editor's fields show it.
struct FtpUserEntry {
    bool on = false;
    std::string user;
    std::string password;  // empty for none
    bool readWrite = true;
    std::string folder;
};
AddOutcome AddFtpUser(const Panel& panel, std::vector<ListRow>& rows, const FtpUserEntry& entry);
FtpUserEntry FtpUserFromRow(const ListRow& row);
// The state cell's click: ':' and '.' swap; rows without a user are left alone.
void ToggleFtpUser(ListRow& row);

AddOutcome AddLink(const Panel& panel, std::vector<ListRow>& rows, const std::string& name,
                   const std::string& category, const std::string& target);
// True for an http: or https: address, the links whose site icon can be fetched.
bool IsWebAddress(const std::string& target);
// True when the link's icon must be fetched: a web target with no cached icon or marker yet.
bool LinkNeedsIcon(const Panel& panel, const std::string& target);

// Autostart programs: added unless empty or already listed (exact match); kept sorted.
AddOutcome AddAutostart(std::vector<ListRow>& rows, const std::string& program);

// Paths chosen in the pickers, turned into the placeholders the lists store.
// A program of the browser, editor, file manager and autostart pickers.
std::string PickedProgram(const Panel& panel, const std::string& path);
// A folder for an FTP user (`realRoot` false: %progdir%) or a link target (true: %realprogdir%).
std::string PickedFolder(const Panel& panel, const std::string& folder, bool realRoot);
// A domain's folder relative to the web folder, and the domain name it suggests; nullopt when
// the web folder itself was chosen.
struct PickedDomainFolder {
    std::string folder;
    std::string suggestedDomain;
};
std::optional<PickedDomainFolder> PickedDomain(const Panel& panel, const std::string& folder);
// The web folder relative to the root folder; nullopt when the root folder itself was chosen.
std::optional<std::string> PickedWebFolder(const Panel& panel, const std::string& folder);

// Deletes a domain's folder (WebDir + the row's folder) with its content. A folder that is a
// symbolic link loses the link only, never what it points to; a folder outside the web folder,
// or the web folder itself, is refused. True when the folder is gone (or never was there).
bool RemoveDomainFolder(Panel& panel, const std::string& folder);

}  // namespace vantorel
