#include "base/hosts_text.h"

#include "base/text.h"

namespace vantorel {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// One line of the hosts file as it stands: the byte-order marks it begins with (two files
// joined), its text and its line end. A mark is kept but read as no part of the text: once the
// lines before it went, it would be the file's own mark, and the line must read the same then.
struct RawLine {
    std::string_view marks;
    std::string_view text;
    std::string_view end;
};

std::vector<RawLine> RawLines(std::string_view text) {
    std::vector<RawLine> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t stop = text.find_first_of("\r\n", start);
        if (stop == std::string_view::npos) stop = text.size();
        const std::size_t endSize = stop == text.size()                  ? 0
                                    : text.compare(stop, 2, "\r\n") == 0 ? 2
                                                                         : 1;
        std::size_t body = start;
        while (text.substr(body, stop - body).starts_with(kUtf8Bom))
            body += kUtf8Bom.size();
        lines.push_back({text.substr(start, body - start), text.substr(body, stop - body),
                         text.substr(stop, endSize)});
        start = stop + endSize;
    }
    return lines;
}

std::string FirstLineEnd(std::string_view text) {
    const std::size_t at = text.find_first_of("\r\n");
    if (at == std::string_view::npos) return "";
    return std::string(text.substr(at, text.compare(at, 2, "\r\n") == 0 ? 2 : 1));
}

// What a write appends to a "::1 localhost" line it comments out, so that the removal can tell
// it from a line the user commented out and give it back as it was.
std::string DisabledMark(std::string_view prefix) {
    return "  # off while Vantorel " + std::string(prefix) + "hosts runs";
}

// The servers listen on IPv4: a "::1 localhost" line would send browsers to an address nothing
// serves.
bool IsIpv6Localhost(std::string_view line) {
    const std::string t = Trim(line);
    return !t.empty() && t.front() != '#' && t.find("::") != std::string::npos &&
           ContainsNoCase(t, "localhost");
}

// The line as the user wrote it when a write commented it out, else the line itself.
std::string_view Restored(std::string_view line, std::string_view mark) {
    if (!line.starts_with('#') || !line.ends_with(mark)) return line;
    const std::string_view inner = line.substr(1, line.size() - 1 - mark.size());
    return IsIpv6Localhost(inner) ? inner : line;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

std::string HostsStartMarker(std::string_view prefix) {
    return "# Start Vantorel " + std::string(prefix) + "hosts";
}

std::string HostsEndMarker(std::string_view prefix) {
    return "# End Vantorel " + std::string(prefix) + "hosts";
}

std::string RewriteHostsText(std::string_view content, const HostsSectionText& section,
                             bool withSection) {
    const std::string start = HostsStartMarker(section.prefix);
    const std::string end = HostsEndMarker(section.prefix);
    const std::string mark = DisabledMark(section.prefix);
    std::string_view text = content;
    const bool bom = text.starts_with(kUtf8Bom);
    if (bom) text.remove_prefix(kUtf8Bom.size());
    const std::vector<RawLine> lines = RawLines(text);

    std::vector<bool> starts(lines.size()), ends(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string trimmed = Trim(lines[i].text);
        starts[i] = ContainsNoCase(trimmed, start);
        ends[i] = ContainsNoCase(trimmed, end);
    }
    // A start marker opens a section only when the next marker after it is an end marker;
    // otherwise (a hand edit) it is a section of its own line, and the user's lines after it stay.
    std::vector<bool> closed(lines.size());
    bool endFollows = false;
    for (std::size_t i = lines.size(); i-- > 0;) {
        closed[i] = endFollows;
        if (starts[i] || ends[i]) endFollows = ends[i] && !starts[i];
    }
    // Every byte of the user's part stays as it was. Only our own end marker goes; one in
    // another case is the user's line.
    std::string user;
    user.reserve(content.size());
    bool inSection = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const RawLine& line = lines[i];
        if (starts[i]) {
            inSection = !ends[i] && closed[i];
            continue;
        }
        if (ends[i]) {
            inSection = false;
            if (Trim(line.text) != end) user.append(line.marks).append(line.text).append(line.end);
            continue;
        }
        if (inSection) continue;
        const std::string_view restored = Restored(line.text, mark);
        user.append(line.marks);
        if (withSection && IsIpv6Localhost(restored)) {
            user.append("#").append(restored).append(mark).append(line.end);
        } else {
            user.append(restored).append(line.end);
        }
    }

    std::string out(bom ? kUtf8Bom : "");
    if (withSection) {
        // The section takes the first line end of the user's part (so it never joins with the
        // user's first line), or else the file's.
        std::string eol = FirstLineEnd(user);
        if (eol.empty()) eol = FirstLineEnd(text);
        if (eol.empty()) eol = section.lineEnd;
        out += start + eol;
        for (const std::string& name : section.names)
            out += section.address + " " + name + eol;
        out += end + eol;
    }
    out += user;
    return out;
}

std::string CompletedHostsText(const std::optional<std::string>& pending,
                               const std::string& onDisk) {
    if (pending && onDisk.starts_with(*pending) &&
        onDisk.find_first_not_of('\n', pending->size()) == std::string::npos) {
        return *pending;
    }
    return onDisk;
}

bool IsServicePrefix(std::string_view text) {
    if (text.empty() || text.size() > kMaxServicePrefix) return false;
    for (char c : text) {
        if (!IsDigit(c) && !(c >= 'a' && c <= 'f') && c != '_') return false;
    }
    return true;
}

bool IsDottedIpv4(std::string_view text) {
    int parts = 0;
    while (true) {
        std::size_t digits = 0;
        int value = 0;
        while (digits < text.size() && IsDigit(text[digits])) {
            value = value * 10 + (text[digits] - '0');
            ++digits;
        }
        if (digits == 0 || digits > 3 || value > 255 || (digits > 1 && text[0] == '0'))
            return false;
        ++parts;
        text.remove_prefix(digits);
        if (text.empty()) return parts == 4;
        if (text[0] != '.' || parts == 4) return false;
        text.remove_prefix(1);
    }
}

bool IsHostName(std::string_view text) {
    if (text.empty() || text.size() > 253 || text[0] == '-') return false;
    std::size_t label = 0;
    for (char c : text) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (c == '.') {
            if (label == 0) return false;
            label = 0;
        } else if (letter || IsDigit(c) || c == '-') {
            if (++label > 63) return false;
        } else {
            return false;
        }
    }
    return label > 0;
}

}  // namespace vantorel
