#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "base/file_io.h"
#include "platform/posix/posix_platform.h"

namespace vantorel {

namespace {

// Value escapes of desktop entries.
std::string EscapeValue(const std::string& text) {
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
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        out += c;
        if (c == '%') out += '%';
    }
    return out + "\"";
}

// The first argument of an Exec line (already value-unescaped, so quoting escapes are single).
std::string FirstExecArgument(const std::string& exec) {
    std::string arg;
    std::size_t i = exec.find_first_not_of(' ');
    if (i == std::string::npos) return arg;
    if (exec[i] == '"') {
        for (++i; i < exec.size() && exec[i] != '"'; ++i) {
            if (exec[i] == '\\' && i + 1 < exec.size()) ++i;
            arg += exec[i];
        }
    } else {
        for (; i < exec.size() && exec[i] != ' '; ++i)
            arg += exec[i];
    }
    // %% stands for a literal percent sign; other field codes are not part of a program name.
    std::string program;
    for (std::size_t k = 0; k < arg.size(); ++k) {
        if (arg[k] == '%' && k + 1 < arg.size()) {
            if (arg[k + 1] == '%') program += '%';
            ++k;
            continue;
        }
        program += arg[k];
    }
    return program;
}

std::string AutostartFile(const PosixPlatform& os, const std::string& title,
                          const std::string& exeHash) {
    std::string name = title + "-" + exeHash;
    for (char& c : name) {
        if (c == '/') c = '_';
    }
    return os.AutostartDir() + "/" + name + ".desktop";
}

}  // namespace

std::string PosixPlatform::AutostartDir() const {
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
    if (!on) {
        std::filesystem::remove(file, ec);
        return !ec;
    }
    std::filesystem::create_directories(AutostartDir(), ec);
    const std::string entry =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=" +
        EscapeValue(title) +
        "\n"
        "Exec=" +
        EscapeValue(QuoteExecArgument(program)) +
        "\n"
        "Terminal=false\n"
        "X-GNOME-Autostart-enabled=true\n";
    return static_cast<bool>(WriteFileAtomic(file, entry));
}

bool PosixPlatform::IsAutorun(const std::string& title, const std::string& exeHash) const {
    std::error_code ec;
    return std::filesystem::is_regular_file(AutostartFile(*this, title, exeHash), ec);
}

std::string PosixPlatform::ShortcutTarget(const std::string& shortcutPath) const {
    auto content = ReadWholeFile(shortcutPath);
    if (!content) return {};
    bool inEntry = false;
    std::size_t at = 0;
    while (at < content->size()) {
        std::size_t end = content->find('\n', at);
        if (end == std::string::npos) end = content->size();
        std::string line = content->substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '[') {
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        if (!inEntry || line.rfind("Exec", 0) != 0) continue;
        std::size_t equals = line.find('=');
        if (equals == std::string::npos || line.find_first_not_of(' ', 4) != equals) continue;
        std::string program = FirstExecArgument(UnescapeValue(line.substr(equals + 1)));
        if (program.empty()) return {};
        return FindOnPath(program).value_or(program);
    }
    return {};
}

}  // namespace vantorel
