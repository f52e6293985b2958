#include "core/desk/log_tail.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "core/settings/text.h"

namespace vantorel {

namespace {

// How much of the tail one read of lines takes at most.
constexpr std::uint64_t kLineBlock = 1024 * 1024;
// A line longer than this is never blank.
constexpr std::uint64_t kLongestBlank = 8;

std::uint64_t FileSize(const std::string& path) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    return ec ? 0 : static_cast<std::uint64_t>(size);
}

}  // namespace

LogTail::LogTail(const LogTab& tab, std::uint64_t maxBytes, std::string choice,
                 std::string systemEncoding, ToUtf8 toUtf8)
    : path_(tab.file),
      maxBytes_(maxBytes),
      collapseBlankLines_(tab.collapseBlankLines),
      encoding_(tab.encoding),
      choice_(std::move(choice)),
      systemEncoding_(std::move(systemEncoding)),
      toUtf8_(std::move(toUtf8)) {}

std::string LogTail::Read(std::uint64_t from, std::uint64_t to) const {
    if (to <= from) return {};
    std::ifstream in(std::filesystem::path(path_), std::ios::binary);
    if (!in) return {};
    in.seekg(static_cast<std::streamoff>(from));
    std::string bytes(static_cast<std::size_t>(to - from), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A log truncated meanwhile gives what was there.
    bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return bytes;
}

void LogTail::Open(std::uint64_t firstBytes) {
    end_ = FileSize(path_);
    tailStart_ = end_ - std::min(end_, maxBytes_);
    const bool cut = tailStart_ > 0;

    std::string name;  // empty: the system's
    if (encoding_ == LogEncoding::Utf8 ||
        (encoding_ == LogEncoding::UserChoice && choice_ == "UTF8")) {
        name = "UTF-8";
    } else if (encoding_ == LogEncoding::UserChoice && choice_ != "ANSI" && !choice_.empty()) {
        name = choice_;
    }
    // A byte-order mark decides for the system default; only a tail that holds the file's start
    // can see one.
    if (!cut) {
        const std::string head = Read(0, std::min<std::uint64_t>(end_, 3));
        std::uint64_t mark = 0;
        if (encoding_ == LogEncoding::SystemDefault && head.rfind("\xFF\xFE", 0) == 0) {
            name = "UTF-16LE";
            mark = 2;
        } else if (encoding_ == LogEncoding::SystemDefault && head.rfind("\xFE\xFF", 0) == 0) {
            name = "UTF-16BE";
            mark = 2;
        } else if (head == "\xEF\xBB\xBF" && (name.empty() || name == "UTF-8")) {
            name = "UTF-8";
            mark = 3;
        }
        tailStart_ = mark;
    }
    charset_ = name;
    const std::string& effective = name.empty() ? systemEncoding_ : name;
    utf8_ = EqualsNoCase(effective, "UTF-8") || EqualsNoCase(effective, "UTF8");
    unit_ = name.rfind("UTF-16", 0) == 0 ? 2 : 1;
    bigEndian_ = name == "UTF-16BE";
    cutAtStart_ = cut;

    shrunk_ = false;
    starts_.clear();
    bottomBlanks_.clear();
    seenText_ = false;
    topBlankRun_ = 0;
    longest_ = 0;
    end_ = std::max(end_, tailStart_);
    end_ -= (end_ - tailStart_) % unit_;
    scanTo_ = pendingEnd_ = end_;
    unfinishedStart_ = tailStart_;  // an empty tail's unfinished line starts at its start
    endsWithNewline_ = false;
    if (end_ >= tailStart_ + unit_) {
        const std::string last = Read(end_ - unit_, end_);
        endsWithNewline_ = last.size() == unit_ && IsNewlineAt(last, end_ - unit_, 0);
        // The break that ends the last line starts no line after it.
        if (endsWithNewline_) scanTo_ = pendingEnd_ = end_ - unit_;
    }
    RememberEnd();
    IndexMore(firstBytes);
}

bool LogTail::IsNewlineAt(const std::string& bytes, std::uint64_t base, std::size_t at) const {
    if (unit_ == 1) return bytes[at] == '\n';
    if (at + 1 >= bytes.size() || (base + at) % 2 != 0) return false;
    return bigEndian_ ? bytes[at] == '\0' && bytes[at + 1] == '\n'
                      : bytes[at] == '\n' && bytes[at + 1] == '\0';
}

std::size_t LogTail::FindNewline(const std::string& bytes, std::uint64_t base,
                                 std::size_t from) const {
    for (std::size_t at = bytes.find('\n', from); at != std::string::npos;
         at = bytes.find('\n', at + 1)) {
        const std::size_t unitStart = bigEndian_ && at > 0 ? at - 1 : at;
        if (IsNewlineAt(bytes, base, unitStart)) return unitStart;
    }
    return std::string::npos;
}

bool LogTail::Blank(std::string_view line) const {
    if (line.size() > kLongestBlank) return false;
    return std::all_of(line.begin(), line.end(),
                       [this](char c) { return c == '\r' || (unit_ == 2 && c == '\0'); });
}

std::ptrdiff_t LogTail::IndexMore(std::uint64_t bytes) {
    if (Indexed()) return 0;
    std::uint64_t lo =
        scanTo_ - std::min(std::max<std::uint64_t>(bytes, unit_), scanTo_ - tailStart_);
    lo -= (lo - tailStart_) % unit_;
    // A little past scanTo_, so the line above it can be seen to be blank.
    const std::uint64_t hi = std::min(pendingEnd_, scanTo_ + kLongestBlank);
    const std::string chunk = Read(lo, hi);
    // Bytes missing below what was indexed: the log was cleared or cut meanwhile, and what the
    // index holds no longer fits it. The next look reloads it.
    if (chunk.size() < hi - lo) shrunk_ = true;
    const auto contentOf = [&](std::uint64_t start) {
        const std::uint64_t to = std::min<std::uint64_t>(pendingEnd_, lo + chunk.size());
        return std::string_view(chunk).substr(static_cast<std::size_t>(start - lo),
                                              static_cast<std::size_t>(to - start));
    };
    std::ptrdiff_t added = 0;
    std::size_t cursor =
        static_cast<std::size_t>(std::min<std::uint64_t>(scanTo_ - lo, chunk.size()));
    while (cursor > 0) {
        const std::size_t at = chunk.rfind('\n', cursor - 1);
        if (at == std::string::npos) break;
        const std::size_t unitStart = bigEndian_ && at > 0 ? at - 1 : at;
        cursor = unitStart;
        if (!IsNewlineAt(chunk, lo, unitStart)) continue;
        const std::uint64_t start = lo + unitStart + unit_;
        AddAtTop(start, pendingEnd_, contentOf(start), &added);
        pendingEnd_ = lo + unitStart;
    }
    scanTo_ = lo;
    if (Indexed()) {
        AddAtTop(tailStart_, pendingEnd_, contentOf(tailStart_), &added);
        // Blank lines that lead the tail are not shown.
        for (; topBlankRun_ > 0; --topBlankRun_, --added)
            starts_.pop_front();
    }
    return added;
}

void LogTail::AddAtTop(std::uint64_t start, std::uint64_t end, std::string_view content,
                       std::ptrdiff_t* added) {
    longest_ = std::max(longest_, end - start);
    if (!endsWithNewline_ && end == end_) unfinishedStart_ = start;
    if (end - start <= kLongestBlank && Blank(content)) {
        if (collapseBlankLines_) return;
        // Blank lines below the last line with text wait for text after them.
        if (!seenText_) {
            bottomBlanks_.insert(bottomBlanks_.begin(), start);
            return;
        }
        ++topBlankRun_;
    } else {
        seenText_ = true;
        topBlankRun_ = 0;
    }
    starts_.push_front(start);
    ++*added;
}

void LogTail::AddAtBottom(std::uint64_t start, std::uint64_t end, std::string_view content) {
    longest_ = std::max(longest_, end - start);
    if (end - start <= kLongestBlank && Blank(content)) {
        if (!collapseBlankLines_) bottomBlanks_.push_back(start);
        return;
    }
    // The blank lines that waited stand between the lines above and this one. Only when the whole
    // tail is indexed and none above has text do they lead it, and are not shown; while the
    // index still grows upwards they are the top of what it holds so far.
    if (!starts_.empty() || !Indexed()) {
        if (starts_.empty()) topBlankRun_ = bottomBlanks_.size();
        starts_.insert(starts_.end(), bottomBlanks_.begin(), bottomBlanks_.end());
    }
    bottomBlanks_.clear();
    seenText_ = true;
    starts_.push_back(start);
}

void LogTail::RememberEnd() {
    endBytes_ = Read(std::max(tailStart_, end_ - std::min<std::uint64_t>(end_, 32)), end_);
}

LogTail::Growth LogTail::Grow() {
    const std::uint64_t size = FileSize(path_);
    if (shrunk_ || size < end_ || size - end_ > maxBytes_) return Growth::Reload;
    // The line that was still being written: when the backward index has not reached its start
    // yet, that index takes it in later; otherwise it was shown (or waited as a blank line) as it
    // was, and is taken in again whole, since what is appended may give a blank line its text.
    const bool unfinished = !endsWithNewline_;
    bool indexedLater = unfinished && !Indexed() && pendingEnd_ == end_;
    const std::uint64_t check = end_ - endBytes_.size();
    // Only a short line can be blank: a longer one needs none of its bytes again.
    const std::uint64_t from =
        unfinished && !indexedLater && end_ - unfinishedStart_ <= kLongestBlank
            ? std::min(check, unfinishedStart_)
            : check;
    std::string bytes = Read(from, size);
    if (bytes.size() < end_ - from || bytes.compare(check - from, endBytes_.size(), endBytes_) != 0)
        return Growth::Reload;
    const std::size_t newFrom = static_cast<std::size_t>(end_ - from);
    // Only whole lines: the rest is still being written.
    std::size_t wholeTo = 0;
    for (std::size_t at = FindNewline(bytes, from, newFrom); at != std::string::npos;
         at = FindNewline(bytes, from, at + unit_))
        wholeTo = at + unit_;
    if (wholeTo == 0) return Growth::None;
    bytes.resize(wholeTo);
    std::uint64_t lineStart = end_;
    if (unfinished && !indexedLater) {
        lineStart = unfinishedStart_;
        if (!starts_.empty() && starts_.back() == lineStart) {
            starts_.pop_back();
        } else if (!bottomBlanks_.empty() && bottomBlanks_.back() == lineStart) {
            bottomBlanks_.pop_back();
        }
    }
    for (std::size_t at = FindNewline(bytes, from, newFrom); at != std::string::npos;
         at = FindNewline(bytes, from, at + unit_)) {
        const std::uint64_t newline = from + at;
        if (indexedLater) {
            pendingEnd_ = newline;  // where the backward index ends that line now
            indexedLater = false;
        } else {
            const std::string_view content =
                lineStart < from
                    ? std::string_view()
                    : std::string_view(bytes).substr(static_cast<std::size_t>(lineStart - from),
                                                     static_cast<std::size_t>(newline - lineStart));
            AddAtBottom(lineStart, newline, content);
        }
        lineStart = newline + unit_;
    }
    end_ = from + wholeTo;
    endsWithNewline_ = true;
    RememberEnd();
    return Growth::Appended;
}

std::vector<std::string> LogTail::Lines(std::size_t first, std::size_t count) const {
    std::vector<std::string> lines;
    if (first >= starts_.size()) return lines;
    count = std::min(count, starts_.size() - first);
    lines.reserve(count);
    const auto lineEnd = [this](std::size_t line) {
        return line + 1 < starts_.size() ? starts_[line + 1] : end_;
    };
    for (std::size_t line = first; line < first + count;) {
        // A block of lines read at once; a single longer line is cut.
        const std::uint64_t begin = starts_[line];
        std::size_t next = line + 1;
        while (next < first + count && lineEnd(next) - begin <= kLineBlock)
            ++next;
        std::uint64_t stop = lineEnd(next - 1);
        if (stop - begin > kMaxLineBytes && next == line + 1) stop = begin + kMaxLineBytes;
        stop -= (stop - begin) % unit_;
        const std::string block = Read(begin, stop);
        // The lines without the blank ones between them, one break after each.
        const std::string_view newline = unit_ == 1   ? "\n"
                                         : bigEndian_ ? std::string_view("\0\n", 2)
                                                      : std::string_view("\n\0", 2);
        std::string joined;
        joined.reserve(block.size());
        for (std::size_t k = line; k < next; ++k) {
            const std::size_t at =
                static_cast<std::size_t>(std::min<std::uint64_t>(starts_[k] - begin, block.size()));
            const std::size_t to = std::min(FindNewline(block, begin, at), block.size());
            std::string_view content = std::string_view(block).substr(at, to - at);
            if (utf8_)
                content = WholeUtf8Characters(content, starts_[k] == tailStart_ && cutAtStart_);
            joined += content;
            joined += newline;
        }
        const std::string text = toUtf8_(joined, charset_);
        std::size_t at = 0;
        for (std::size_t k = line; k < next; ++k) {
            std::size_t to = text.find('\n', at);
            if (to == std::string::npos) to = text.size();
            std::string_view shown = std::string_view(text).substr(at, to - at);
            while (!shown.empty() && shown.back() == '\r')
                shown.remove_suffix(1);
            // The text as a whole is shown trimmed: the first line's leading white space goes.
            if (k == 0 && Indexed())
                shown = std::string_view(shown).substr(
                    std::min(shown.size(), shown.find_first_not_of(" \t\r")));
            lines.emplace_back(shown);
            at = std::min(text.size(), to + 1);
        }
        line = next;
    }
    return lines;
}

}  // namespace vantorel
