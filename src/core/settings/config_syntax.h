#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vantorel {

// The configuration languages of the servers the panel writes files for. A value put into one of
// their files (a folder, a driver name, an address) must not hold what that language reads as
// syntax: a quote would end the string early, a `$` would become a variable, a `;` or a brace
// would end a statement or a block. `Any` is every one of them at once (the root folder's path
// lands in all of them).
enum class ConfigSyntax { None, Nginx, Apache, PhpIni, MariaDb, PostgreSql, Bind, ProFtpd, Any };

// The language of a generated file, told by its name (letter case ignored); None for files
// whose values are not checked.
ConfigSyntax SyntaxOfFile(std::string_view path);

// The first piece of `value` (one character, or a two-character opener such as `${`) that the
// language gives a meaning, shown for a message ("line break" for control characters); nullopt
// when the value is safe. `separator` (the path separator) is never counted: a Windows path
// holds backslashes.
std::optional<std::string> MeaningfulPart(ConfigSyntax syntax, std::string_view value,
                                          char separator = '/');

// Refuses the values substituted into one generated file: the check of each `%name%` value.
class ValueGuard {
  public:
    ValueGuard(ConfigSyntax syntax, std::string file, char separator)
        : syntax_(syntax), file_(std::move(file)), separator_(separator) {}
    // Throws SettingsError naming the placeholder, its value and the file when the value holds
    // something the file's language gives a meaning. Placeholders whose values are pieces of
    // the language themselves (`%log%`, `%catlog%`, `%streams%`, …) are not checked.
    void Check(std::string_view name, std::string_view value) const;

  private:
    ConfigSyntax syntax_;
    std::string file_;
    char separator_;
};

}  // namespace vantorel
