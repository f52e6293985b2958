/*
 * Builds and parses the answer lines of the local channel. AnswerLine joins a kind and its text
 * with one blank; DoneLine and ModuleLine build on it, and ParseAnswer and ParseModuleLine take
 * the lines back apart on the asking side. Line breaks are blanked in every line so that one
 * answer never spans two lines. Module fields also lose their tabs, since tabs separate them.
 */
#include "core/control/protocol.h"

#include "core/settings/text.h"

namespace vantorel {

namespace {

// Fields and lines cannot carry the separators: a path with a tab or a line break is shown
// with blanks instead of breaking the answer apart.
std::string Field(const std::string& text) {
    std::string field = text;
    for (char& c : field) {
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    }
    return field;
}

}  // namespace

// Tabs are kept here because module lines need them; only CR and LF become blanks.
std::string AnswerLine(const std::string& kind, const std::string& text) {
    std::string line = kind + " " + text;
    for (char& c : line) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return line;
}

std::string DoneLine(int code, const std::string& text) {
    // Example: DoneLine(3, "a module does not own its port") gives "done 3 a module does not own
    // its port".
    return AnswerLine("done", std::to_string(code) + " " + text);
}

std::optional<Answer> ParseAnswer(const std::string& line) {
    // Splits at the first blank: "state running" gives kind "state" and text "running", while a
    // line with no blank gives an empty text. A line that is empty or starts with a blank has an
    // empty kind and is rejected.
    const auto blank = line.find(' ');
    Answer answer;
    answer.kind = line.substr(0, blank);
    answer.text = blank == std::string::npos ? "" : line.substr(blank + 1);
    if (answer.kind.empty()) return std::nullopt;
    if (answer.kind == "done") {
        // "done 0" gives code 0 and an empty text. A code that ParseInteger cannot read rejects
        // the whole line.
        const auto end = answer.text.find(' ');
        auto code = ParseInteger(answer.text.substr(0, end));
        if (!code) return std::nullopt;
        answer.code = static_cast<int>(*code);
        answer.text = end == std::string::npos ? "" : answer.text.substr(end + 1);
    }
    return answer;
}

std::string ModuleLine(const ModuleStatus& module) {
    return AnswerLine("module", Field(module.module) + "\t" + Field(module.state) + "\t" +
                                    std::to_string(module.pid) + "\t" + Field(module.port) + "\t" +
                                    Field(module.owner));
}

std::optional<ModuleStatus> ParseModuleLine(const std::string& text) {
    // Exact fields: an owner may be empty, which a trimming split would drop.
    std::vector<std::string> fields;
    // Each tab ends a field, and substr with npos takes the rest. Example: "a\tb\t\t" gives "a",
    // "b", "", "", keeping the empty ones.
    for (std::size_t start = 0;;) {
        const auto tab = text.find('\t', start);
        fields.push_back(text.substr(start, tab - start));
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    if (fields.size() != 5) return std::nullopt;
    ModuleStatus module;
    module.module = fields[0];
    module.state = fields[1];
    // A pid that cannot be read becomes 0 instead of rejecting the line.
    module.pid = static_cast<std::uint32_t>(ParseInteger(fields[2]).value_or(0));
    module.port = fields[3];
    module.owner = fields[4];
    return module;
}

const char* StateWord(int panelState) {
    // Any value other than 1 or 2 reads as stopped.
    return panelState == 2 ? "running" : panelState == 1 ? "busy" : "stopped";
}

}  // namespace vantorel
