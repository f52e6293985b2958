#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/file_io.h"
#include "core/modules/module_table.h"
#include "core/settings/panel.h"
#include "core/settings/side_lists.h"
#include "core/settings/variables.h"

namespace vantorel {

// Small pieces shared by the configuration writers: reading templates and side lists, replacing
// a writer's own `%word%` placeholders, and writing generated files whole.

// Replaces each `%name%` of `words` (letter case ignored) in one left-to-right pass. Unknown words
// stay as written and replacement values are not scanned again, like SubstitutePlaceholders.
using Words = std::initializer_list<std::pair<std::string_view, std::string_view>>;
std::string ReplaceWords(std::string_view line, Words words);

// AutoReplaceFile with a template that is a folder turned into a clear error (reading a folder
// would otherwise give an empty template), and the target's folder made when missing.
void GenerateFile(Panel& panel, const std::string& templatePath, const std::string& target,
                  const std::string& address, bool logSwitch);

// Writes the lines, each ended with this system's line end, whole and atomically (a value that
// holds a line break becomes two lines). Makes the target's folder when missing. Throws
// SettingsError naming the file when it cannot be written.
// `Fresh` is for a file in a folder just emptied for it (the DNS zones): with no old content to
// protect it is written straight, which saves the temporary file and the rename per zone.
// `Private` replaces like `Replace`, and only the owner may read the file (password hashes).
enum class WriteMode { Replace, Fresh, Private };
void WriteLines(const Panel& panel, const std::string& path, const std::vector<std::string>& lines,
                WriteMode mode = WriteMode::Replace);

}  // namespace vantorel
