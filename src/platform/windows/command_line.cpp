#include "platform/windows/command_line.h"

#include "platform/windows/wide.h"

namespace vantorel {

namespace {

void AppendQuoted(std::wstring& line, const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count only before a quote: there each one is doubled, and the quote escaped.
        if (c == L'"') {
            line.append(backslashes * 2 + 1, L'\\');
        } else {
            line.append(backslashes, L'\\');
        }
        backslashes = 0;
        line += c;
    }
    // The closing quote follows: trailing backslashes are doubled so that it stays a quote.
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

}  // namespace

std::wstring BuildCommandLine(const std::string& program, const std::vector<std::string>& args) {
    std::wstring line;
    // The program name is read up to the next quote, without escapes: it is always quoted whole.
    line += L'"';
    line += Wide(program);
    line += L'"';
    for (const std::string& arg : args) {
        line += L' ';
        AppendQuoted(line, Wide(arg));
    }
    return line;
}

}  // namespace vantorel
