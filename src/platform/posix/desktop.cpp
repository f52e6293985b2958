/*
 * Reads and writes desktop entries and Windows .lnk shortcuts. Autostart entries go into the XDG
 * autostart folder with a marker line built from the title and program hash. SetAutorun touches an
 * existing file only when IsAutorun finds its own marker there. Shortcuts are told apart by their
 * extension. A .lnk goes through ParseShellLink and a Windows-style argument split. Any other file
 * is parsed as a desktop entry, and its Exec value is split and its field codes expanded into a
 * program, arguments and working folder. ShortcutTarget builds on ShortcutLaunch, and
 * ShortcutAppearance picks the name and icon.
 */
#include <strings.h>

#include <filesystem>
#include <map>

#include "base/file_io.h"
#include "platform/posix/posix_platform.h"
#include "platform/shell_link.h"
#include "platform/shortcut_look.h"
#include "platform/text_codec.h"

namespace vantorel {

namespace {

// ReadDesktopEntry keeps this key's value in DesktopEntry::marker, which IsAutorun compares with
// AutostartMarker.
constexpr const char* kAutostartMarker = "X-Vantorel-Autostart";

// Value escapes of desktop entries.
std::string EscapeValue(const std::string& text) {
    // Escaping per character keeps the text reversible by UnescapeValue: a tab in "a<tab>b" is
    // written as backslash-t and read back as a tab.
    std::string out;
    for (char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string UnescapeValue(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        char next = text[++i];
        switch (next) {
            case 's':
                out += ' ';
                break;
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            default:
                out += next;  // "\\\\" and the quoting escapes of Exec
        }
    }
    return out;
}

// One Exec argument, quoted so that blanks and shell-like characters in a path stay literal.
std::string QuoteExecArgument(const std::string& arg) {
    std::string out = "\"";
    for (char c : arg) {
        // These four characters are escaped inside Exec's double quotes. For example, /opt/a b/$x
        // becomes "/opt/a b/\$x", and ExecArguments removes the backslash again.
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        out += c;
        // A percent sign is doubled so ExecArguments reads it back as a literal percent, not a
        // field code: "50%" becomes "50%%".
        if (c == '%') out += '%';
    }
    return out + "\"";
}

// The keys of a desktop entry's main group, values unescaped.
struct DesktopEntry {
    // Each field stays empty when its key is absent; a repeated key keeps its last value.
    std::string type, name, exec, path, icon, url, marker;
    std::map<std::string, std::string> localNames;  // "Name[de]" as "de"
};

std::optional<DesktopEntry> ReadDesktopEntry(const std::string& file) {
    auto content = ReadWholeFile(file);
    if (!content) return std::nullopt;
    DesktopEntry entry;
    bool inEntry = false;
    bool found = false;
    std::size_t at = 0;
    while (at < content->size()) {
        std::size_t end = content->find('\n', at);
        if (end == std::string::npos) end = content->size();
        std::string line = content->substr(at, end - at);
        at = end + 1;
        // CRLF files give the same keys and values as LF files.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '[') {
            // Only keys inside [Desktop Entry] count. Any other group header stops collecting, and
            // a later [Desktop Entry] header resumes it.
            inEntry = line == "[Desktop Entry]";
            found = found || inEntry;
            continue;
        }
        const std::size_t equals = line.find('=');
        // Blank lines, lines without '=' and keys outside the group are skipped.
        if (!inEntry || equals == std::string::npos) continue;
        std::string key = line.substr(0, equals);
        while (!key.empty() && key.back() == ' ')
            key.pop_back();
        std::size_t valueAt = line.find_first_not_of(' ', equals + 1);
        const std::string value =
            UnescapeValue(valueAt == std::string::npos ? "" : line.substr(valueAt));
        // "Name[de]" is stored under "de"; the length check rejects "Name[]".
        if (key.size() > 6 && key.compare(0, 5, "Name[") == 0 && key.back() == ']')
            entry.localNames[key.substr(5, key.size() - 6)] = value;
        else if (key == "Type")
            entry.type = value;
        else if (key == "Name")
            entry.name = value;
        else if (key == "Exec")
            entry.exec = value;
        else if (key == "Path")
            entry.path = value;
        else if (key == "Icon")
            entry.icon = value;
        else if (key == "URL")
            entry.url = value;
        else if (key == kAutostartMarker)
            entry.marker = value;
    }
    // A readable file without a [Desktop Entry] group is not an entry.
    if (!found) return std::nullopt;
    return entry;
}

// The arguments of an Exec value with its field codes expanded as a launcher does when it is
// given no files: %f %F %u %U vanish, %i becomes "--icon" and the icon, %c the name, %k the
// entry's own path, %% a percent sign; the deprecated codes vanish. Empty for a malformed value.
std::vector<std::string> ExecArguments(const std::string& exec, const DesktopEntry& entry,
                                       const std::string& entryPath) {
    std::vector<std::string> args;
    std::size_t i = 0;
    while (true) {
        while (i < exec.size() && exec[i] == ' ')
            ++i;
        if (i == exec.size()) break;
        std::string arg;
        bool quoted = false;
        if (exec[i] == '"') {
            quoted = true;
            for (++i; i < exec.size() && exec[i] != '"'; ++i) {
                // Inside quotes, a backslash makes the next character literal, so \" keeps a quote
                // inside the argument.
                if (exec[i] == '\\' && i + 1 < exec.size()) ++i;
                arg += exec[i];
            }
            if (i == exec.size()) return {};  // no closing quote
            ++i;
        } else {
            for (; i < exec.size() && exec[i] != ' '; ++i)
                arg += exec[i];
        }
        // Field codes inside quotes are taken literally, except the doubled percent sign.
        std::string expanded;
        // The %i expansion into two arguments, and the dropping of an empty result, apply only
        // when a code is a whole unquoted argument.
        bool alone = !quoted && arg.size() == 2 && arg[0] == '%';
        for (std::size_t k = 0; k < arg.size(); ++k) {
            // A percent sign at the end of an argument stays literal.
            if (arg[k] != '%' || k + 1 == arg.size()) {
                expanded += arg[k];
                continue;
            }
            const char code = arg[++k];
            if (code == '%') {
                expanded += '%';
            } else if (quoted) {
                expanded += '%';
                expanded += code;
            } else if (code == 'i' && alone) {
                if (!entry.icon.empty()) {
                    args.push_back("--icon");
                    args.push_back(entry.icon);
                }
            } else if (code == 'c') {
                expanded += entry.name;
            } else if (code == 'k') {
                expanded += entryPath;
            }
        }
        // An argument that was only a field code and expanded to nothing is dropped. With icon
        // "vt", Exec="/opt/my app/run" --x %U %i gives /opt/my app/run, --x, --icon, vt. A lone
        // "%%" is kept as "%".
        if (!(alone && arg[1] != '%' && expanded.empty())) args.push_back(expanded);
    }
    return args;
}

// The target of a Windows shell link found among the user's programs.
std::optional<ShellLink> ReadShellLink(const std::string& file) {
    auto bytes = ReadWholeFile(file);
    if (!bytes) return std::nullopt;
    return ParseShellLink(*bytes, WindowsCodePage());
}

// A Windows command line's arguments: split at blanks, double quotes keep blanks in one.
std::vector<std::string> WindowsArguments(const std::string& line) {
    std::vector<std::string> args;
    std::string arg;
    bool quoted = false;
    // `any` lets an empty pair of quotes make an empty argument: a "b c" "" gives a, b c and an
    // empty string. Quotes inside a word join it: x"y z" gives xy z.
    bool any = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == ' ' && !quoted) {
            if (any) args.push_back(arg);
            arg.clear();
            any = false;
        } else {
            arg += c;
            any = true;
        }
    }
    if (any) args.push_back(arg);
    return args;
}

bool IsShellLink(const std::string& file) {
    // The comparison ignores case, so "App.LNK" counts; the length check excludes a bare ".lnk".
    return file.size() > 4 && strcasecmp(file.c_str() + file.size() - 4, ".lnk") == 0;
}

// Names the entry in a line of its own, so an entry of the same name that the user or another
// program wrote is recognised and left alone.
std::string AutostartMarker(const std::string& title, const std::string& exeHash) {
    return title + "-" + exeHash;
}

std::string AutostartFile(const PosixPlatform& os, const std::string& title,
                          const std::string& exeHash) {
    // The name is the same text as the marker, but with '/' replaced, so a title cannot name a
    // subfolder: title "A/B" gives A_B-<hash>.desktop.
    std::string name = title + "-" + exeHash;
    for (char& c : name) {
        if (c == '/') c = '_';
    }
    return os.AutostartDir() + "/" + name + ".desktop";
}

}  // namespace

std::string PosixPlatform::AutostartDir() const {
    // XDG_CONFIG_HOME counts only when it is an absolute path; otherwise $HOME/.config is used,
    // and an unset HOME gives /.config/autostart.
    if (auto config = GetEnv("XDG_CONFIG_HOME");
        config && !config->empty() && (*config)[0] == '/') {
        return *config + "/autostart";
    }
    return GetEnv("HOME").value_or("") + "/.config/autostart";
}

bool PosixPlatform::SetAutorun(const std::string& title, const std::string& exeHash,
                               const std::string& program, bool on) {
    const std::string file = AutostartFile(*this, title, exeHash);
    std::error_code ec;
    const bool exists = std::filesystem::exists(file, ec);
    // A file there without our marker belongs to the user or another program. It is neither
    // overwritten nor removed, and the call reports false.
    if (exists && !IsAutorun(title, exeHash)) return false;
    if (!on) {
        if (exists) std::filesystem::remove(file, ec);
        return !ec;
    }
    std::filesystem::create_directories(AutostartDir(), ec);
    // The program is quoted for Exec, then value-escaped for the file, so ReadDesktopEntry and
    // ExecArguments give back the original path.
    const std::string entry = "[Desktop Entry]\nType=Application\nName=" + EscapeValue(title) +
                              "\nExec=" + EscapeValue(QuoteExecArgument(program)) +
                              "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n" +
                              kAutostartMarker + "=" +
                              EscapeValue(AutostartMarker(title, exeHash)) + "\n";
    return static_cast<bool>(WriteFileAtomic(file, entry));
}

bool PosixPlatform::IsAutorun(const std::string& title, const std::string& exeHash) const {
    const auto entry = ReadDesktopEntry(AutostartFile(*this, title, exeHash));
    // Ownership is decided by the marker value, not the file name, which anyone could reuse.
    return entry && entry->marker == AutostartMarker(title, exeHash);
}

std::string PosixPlatform::ShortcutTarget(const std::string& shortcutPath) const {
    if (IsShellLink(shortcutPath)) {
        auto link = ReadShellLink(shortcutPath);
        // An unreadable link or entry gives an empty target.
        return link ? link->target : std::string();
    }
    auto launch = ShortcutLaunch(shortcutPath);
    return launch ? launch->program : std::string();
}

ShortcutLook ShortcutAppearance(const std::string& shortcutPath, const std::string& language) {
    // Shell links give a default-constructed look.
    if (IsShellLink(shortcutPath)) return {};
    const auto entry = ReadDesktopEntry(shortcutPath);
    if (!entry) return {};
    ShortcutLook look{entry->name, entry->icon};
    // The most specific name there is, as a desktop picks it: "pt_BR", then "pt".
    const std::string bare = language.substr(0, language.find_first_of("_@."));
    for (const std::string& wanted : {language, bare}) {
        const auto found = entry->localNames.find(wanted);
        if (!wanted.empty() && found != entry->localNames.end() && !found->second.empty()) {
            look.name = found->second;
            break;
        }
    }
    return look;
}

std::optional<LaunchOptions> PosixPlatform::ShortcutLaunch(const std::string& shortcutPath) const {
    // The shortcut's own folder is the working folder when the link or entry names none.
    const std::string folder = std::filesystem::path(shortcutPath).parent_path().string();
    LaunchOptions launch;
    if (IsShellLink(shortcutPath)) {
        auto link = ReadShellLink(shortcutPath);
        if (!link) return std::nullopt;
        launch.program = link->target;
        launch.args = WindowsArguments(link->arguments);
        launch.workDir = link->workingDir.empty() ? folder : link->workingDir;
        return launch;
    }
    const auto entry = ReadDesktopEntry(shortcutPath);
    // Only applications start a program; links and folders have no target to run.
    if (!entry || (!entry->type.empty() && entry->type != "Application")) return std::nullopt;
    std::vector<std::string> args = ExecArguments(entry->exec, *entry, shortcutPath);
    // ExecArguments returns empty for an unclosed quote, which ends up here.
    if (args.empty() || args[0].empty()) return std::nullopt;
    // FindOnPath returns a name containing '/' unchanged and searches PATH otherwise; a program
    // not found is kept as written.
    launch.program = FindOnPath(args[0]).value_or(args[0]);
    launch.args.assign(args.begin() + 1, args.end());
    launch.workDir = entry->path.empty() ? folder : entry->path;
    return launch;
}

}  // namespace vantorel
