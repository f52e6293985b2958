#pragma once

#include <array>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "core/settings/config_syntax.h"
#include "core/settings/panel.h"

namespace vantorel {

// Typed reads of `Settings` for the places that need a number or a flag; a value that is not one
// throws SettingsError naming the key and the profile it comes from. A missing key throws
// std::out_of_range("Index out of bound") like every other `Settings` read.
// A setting the stack's checks read; a missing key reads as empty, so a damaged profile gives a
// clear refusal instead of an exception in the middle of a start.
std::string SettingText(const Panel& panel, const std::string& key);
// The keys of init.ini's [main] that join the settings (the rest come from the profile).
const std::vector<std::string>& PanelIniKeys();
// A language text; a missing key shows as its own name.
std::string LanguageText(const Panel& panel, const std::string& key);
// A language text with its blanks "{1}", "{2}", … filled by `values` in order (a value is never
// read for blanks itself). `english` stands in where the language file lacks the key, as one made
// for an earlier version does.
std::string Phrase(const Panel& panel, const std::string& key, std::string_view english,
                   std::initializer_list<std::string_view> values);
long long IntSetting(const Panel& panel, const std::string& key);
bool BoolSetting(const Panel& panel, const std::string& key);

// Why `maxmemcache` (megabytes) cannot be used, or nothing: the start and the settings dialog
// apply the same limit.
std::optional<std::string> MemcacheLimitProblem(long long megabytes);

// The values of the common placeholders, gathered once for a line or a whole file; every setting
// they draw on must be present. Writers with placeholders of their own ask it for the rest.
class CommonPlaceholders {
  public:
    CommonPlaceholders(const Panel& panel, const std::string& address, bool logSwitch);
    // The value of `%name%` (any letter case), or nullopt for a name that is not one of them.
    std::optional<std::string_view> Lookup(std::string_view name) const;
    // Appends the line with every common placeholder replaced; values are not scanned again, so
    // a path that happens to hold a `%word%` is written as it is. With a guard, a value the
    // target's language would read as syntax throws SettingsError instead.
    void Apply(std::string_view line, std::string& out) const;
    void Guard(ValueGuard guard) { guard_.emplace(std::move(guard)); }

  private:
    std::array<std::string, 38> values_;
    std::optional<ValueGuard> guard_;
};

// One line with the common placeholders replaced (any letter case). A line without `%` is
// returned as it is without touching `Settings`; otherwise every setting the placeholders draw
// on must be present. `address` replaces `%ip%` when not empty; `logSwitch` drives `%log%` and
// `%catlog%`. A value holding a line break ends up as two lines of a generated file.
std::string SubstitutePlaceholders(const Panel& panel, const std::string& text,
                                   const std::string& address, bool logSwitch);

// The lines of a text file: a UTF-8 byte-order mark dropped, UTF-16 decoded, split at line ends,
// each line trimmed of blanks and control characters (so CR LF files read like LF files). Throws
// SettingsError naming the file when it cannot be read, or is a folder.
std::vector<std::string> ReadTrimmedLines(const std::string& path);

// The generated-file notice as comment lines, one per line of its text, so a translated notice
// with a line break still leaves a valid configuration file.
std::vector<std::string> NoticeLines(const Panel& panel, const std::string& prefix);

// Generates `target` from `templatePath`: the generated-file header the target's name calls for,
// then each template line trimmed and substituted. The target is replaced whole and atomically;
// any failure throws SettingsError and leaves the old target in place.
void AutoReplaceFile(Panel& panel, const std::string& templatePath, const std::string& target,
                     const std::string& address, bool logSwitch);

// The panel process's environment, inherited by every module it launches. SetEnvValue tidies a
// list value (doubled separators, double blanks, outer separators) and leaves the variable alone
// when nothing remains.
void SetEnvValue(Panel& panel, const std::string& name, const std::string& value);
std::string GetEnvValue(const Panel& panel, const std::string& name);

// Deletes a folder and everything in it; false when something stayed (each failure is logged).
// A symbolic link, the folder itself or anything inside, is removed as a link: what it points to
// is never touched.
bool DelDir(Panel& panel, const std::string& dir);

}  // namespace vantorel
