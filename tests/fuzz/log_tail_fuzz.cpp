// The log viewer's tail under any sequence of appends, clears and index steps. The first byte
// chooses the tail's length and the blank-line rule, the second the size of an index step; then
// each byte below 0xF8 appends one character of "ab \r\n\n" to the log, 0xF8 lets the tail grow,
// 0xF9 indexes one step upwards, 0xFA clears the log; the tail opens at the first of these.
// Whenever the tail is wholly indexed after a growth it shows exactly the lines of the log from
// where it was opened up to its last line break (or to where the log ended when it was opened),
// with the edges' blank lines dropped, or every blank line with the rule of the PHP errors tab.
#include <fstream>
#include <memory>

#include "core/desk/log_tail.h"
#include "fuzz/fuzz_panel.h"

namespace {

using namespace vantorel;

bool Blank(std::string_view raw) {
    return raw.size() <= 8 && raw.find_first_not_of('\r') == std::string_view::npos;
}

// What the tail must show of `text`.
std::vector<std::string> Expected(std::string_view text, bool collapse) {
    std::vector<std::string_view> raw;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        raw.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    std::size_t first = 0, last = raw.size();
    if (!collapse) {
        while (first < last && Blank(raw[first]))
            ++first;
        while (last > first && Blank(raw[last - 1]))
            --last;
    }
    std::vector<std::string> lines;
    for (std::size_t i = first; i < last; ++i) {
        if (collapse && Blank(raw[i])) continue;
        std::string_view line = raw[i];
        while (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (lines.empty())
            line.remove_prefix(std::min(line.size(), line.find_first_not_of(" \t\r")));
        lines.emplace_back(line);
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    fuzz::FuzzPanel& f = fuzz::Shared();
    static constexpr std::uint64_t kLengths[] = {3, 8, 13, 40, 1 << 20};
    LogTab tab;
    tab.file = f.Path("userdata/logs/fuzz.log");
    tab.encoding = LogEncoding::Utf8;
    tab.collapseBlankLines = data[0] & 1;
    const std::uint64_t maxBytes = kLengths[(data[0] >> 1) % 5];
    const std::uint64_t step = 1 + data[1] % 16;
    const ToUtf8 plain = [](std::string_view bytes, const std::string&) {
        return std::string(bytes);
    };
    std::string content;
    f.Write("userdata/logs/fuzz.log", content);
    std::unique_ptr<LogTail> tail;
    std::uint64_t openedAt = 0, openedSize = 0;
    auto open = [&] {
        tail = std::make_unique<LogTail>(tab, maxBytes, "", "UTF-8", plain);
        tail->Open(step);
        openedSize = content.size();
        openedAt = openedSize - std::min(openedSize, maxBytes);
    };
    auto grow = [&] {
        if (tail->Grow() == LogTail::Growth::Reload) open();
        if (!tail->Indexed()) return;
        const std::size_t lastBreak = content.rfind('\n');
        const std::size_t covered =
            std::max<std::size_t>(openedSize, lastBreak == std::string::npos ? 0 : lastBreak + 1);
        const auto expected = Expected(
            std::string_view(content).substr(openedAt, covered - openedAt), tab.collapseBlankLines);
        fuzz::Require(tail->Lines(0, tail->LineCount()) == expected,
                      "the tail shows the log's last lines");
    };
    std::string pending;
    auto flush = [&] {
        if (pending.empty()) return;
        std::ofstream(tab.file, std::ios::binary | std::ios::app) << pending;
        content += pending;
        pending.clear();
    };
    for (std::size_t i = 2; i < size; ++i) {
        const std::uint8_t op = data[i];
        if (op < 0xF8) {
            pending += "ab \r\n\n"[op % 6];
            continue;
        }
        flush();
        if (!tail) open();  // on what the first characters wrote
        if (op == 0xF8) {
            grow();
        } else if (op == 0xF9) {
            tail->IndexMore(step);
        } else if (op == 0xFA) {
            content.clear();
            f.Write("userdata/logs/fuzz.log", content);
            // The viewer looks again before the log grows back past where it was: a log cleared
            // and written anew with the same last bytes cannot be told from one that grew.
            grow();
        }
    }
    flush();
    if (!tail) open();
    grow();
    while (!tail->Indexed())
        tail->IndexMore(step);
    grow();
    return 0;
}
