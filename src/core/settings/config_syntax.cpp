#include "core/settings/config_syntax.h"

#include <array>
#include <filesystem>

#include "core/settings/errors.h"
#include "core/settings/text.h"

namespace vantorel {

namespace {

// What each language reads as syntax inside the quoted strings the templates put paths in, and
// in the bare words they put names, ports and addresses in. Control characters (line breaks
// above all) end a statement in every one of them and are refused everywhere.
std::array<std::string_view, 8> PartsOf(ConfigSyntax syntax) {
    switch (syntax) {
        case ConfigSyntax::Nginx:  // variables everywhere, no escape for `$`
            return {"\"", "'", "\\", "$", ";", "{", "}"};
        case ConfigSyntax::Apache:  // ${NAME} is a defined variable
            return {"\"", "\\", "${"};
        case ConfigSyntax::PhpIni:  // ${NAME} reads the environment
            return {"\"", "\\", "${"};
        case ConfigSyntax::MariaDb:  // `#` starts a comment outside quotes; `\` escapes
            return {"\"", "\\", "#"};
        case ConfigSyntax::PostgreSql:  // single-quoted strings, double-quoted hba fields
            return {"'", "\"", "\\"};
        case ConfigSyntax::Bind:
            return {"\"", "\\", ";", "{", "}"};
        case ConfigSyntax::ProFtpd:  // %{env:NAME} is expanded in any directive
            return {"\"", "\\", "%{"};
        case ConfigSyntax::Any:
            return {"\"", "'", "\\", "$", ";", "{", "}", "#"};
        case ConfigSyntax::None:
            break;
    }
    return {};
}

std::string_view SyntaxName(ConfigSyntax syntax) {
    switch (syntax) {
        case ConfigSyntax::Nginx:
            return "Nginx";
        case ConfigSyntax::Apache:
            return "Apache";
        case ConfigSyntax::PhpIni:
            return "PHP";
        case ConfigSyntax::MariaDb:
            return "MariaDB";
        case ConfigSyntax::PostgreSql:
            return "PostgreSQL";
        case ConfigSyntax::Bind:
            return "BIND";
        case ConfigSyntax::ProFtpd:
            return "ProFTPD";
        case ConfigSyntax::Any:
        case ConfigSyntax::None:
            break;
    }
    return "server";
}

}  // namespace

ConfigSyntax SyntaxOfFile(std::string_view path) {
    const std::string name = Lower(std::filesystem::path(path).filename().string());
    if (name == "nginx.conf") return ConfigSyntax::Nginx;
    if (name == "httpd.conf") return ConfigSyntax::Apache;
    if (name.ends_with("php.ini")) return ConfigSyntax::PhpIni;
    if (name == "my.ini") return ConfigSyntax::MariaDb;
    if (name == "postgresql.conf" || name == "pg_hba.conf") return ConfigSyntax::PostgreSql;
    if (name == "dns.conf" || name.ends_with("_zone.conf")) return ConfigSyntax::Bind;
    if (name == "proftpd.conf") return ConfigSyntax::ProFtpd;
    return ConfigSyntax::None;
}

std::optional<std::string> MeaningfulPart(ConfigSyntax syntax, std::string_view value,
                                          char separator) {
    if (syntax == ConfigSyntax::None) return std::nullopt;
    const auto parts = PartsOf(syntax);
    for (std::size_t i = 0; i < value.size(); ++i) {
        const auto c = static_cast<unsigned char>(value[i]);
        if (c < 0x20 || c == 0x7f)
            return c == '\n' || c == '\r' ? "a line break" : "a control character";
        if (value[i] == separator) continue;
        for (std::string_view part : parts) {
            if (!part.empty() && value.substr(i, part.size()) == part) return std::string(part);
        }
    }
    return std::nullopt;
}

void ValueGuard::Check(std::string_view name, std::string_view value) const {
    // `%aliases%` is a list the HTTP writer builds from names that discovery has checked; the
    // PHP pool and TLS values are lines it builds itself from build folders it found.
    static constexpr std::array<std::string_view, 12> kSyntaxValues = {
        "log",     "catlog",  "allow",      "disallow",   "httpcharset", "logstring",
        "streams", "aliases", "phpbackend", "phphandler", "phppools",    "ssl"};
    for (std::string_view own : kSyntaxValues) {
        if (EqualsNoCase(own, name)) return;
    }
    if (const std::optional<std::string> part = MeaningfulPart(syntax_, value, separator_)) {
        const std::string shown = part->size() > 2 ? *part : "'" + *part + "'";
        throw SettingsError("The value of %" + std::string(name) + "% (" +
                            ReplaceAll(ReplaceAll(std::string(value), "\n", " "), "\r", " ") +
                            ") holds " + shown + ", which the " + std::string(SyntaxName(syntax_)) +
                            " configuration " + file_ +
                            " would read as its own syntax: rename the folder or change the "
                            "setting that holds it");
    }
}

}  // namespace vantorel
