#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "core/desk/log_tabs.h"

namespace vantorel {

// The tail of one log as lines, read from the file only where they are looked at. Opening a tail
// indexes its last lines only; the rest of the index is built in steps, from the end towards the
// tail's start, so a 64 MB tail opens as fast as a small log and the window stays responsive.
// Line numbers count from the top of what is indexed so far: each step may add lines above.
class LogTail {
  public:
    // `choice` is the encoding box's item for the tabs that leave it to the user;
    // `systemEncoding` names the system's encoding.
    LogTail(const LogTab& tab, std::uint64_t maxBytes, std::string choice,
            std::string systemEncoding, ToUtf8 toUtf8);

    // Reads the file's size and indexes up to `firstBytes` of its end.
    void Open(std::uint64_t firstBytes);
    // Indexes up to `bytes` more towards the tail's start. Returns how many lines were added at
    // the top (negative when the blank lines that lead the tail were dropped at its start).
    std::ptrdiff_t IndexMore(std::uint64_t bytes);
    bool Indexed() const { return scanTo_ <= tailStart_; }

    std::size_t LineCount() const { return starts_.size(); }
    // Lines as UTF-8 text without their line breaks. A line longer than kMaxLineBytes shows its
    // first kMaxLineBytes only.
    std::vector<std::string> Lines(std::size_t first, std::size_t count) const;
    // The widest line indexed so far, in bytes.
    std::uint64_t LongestLine() const { return longest_; }

    enum class Growth {
        None,      // nothing new, or only part of a line
        Appended,  // whole new lines were added at the bottom
        Reload,    // the file was cleared, replaced or grew past the tail: open it afresh
    };
    // Takes in the whole lines written since the last look.
    Growth Grow();

    static constexpr std::uint64_t kMaxLineBytes = 64 * 1024;

  private:
    std::string Read(std::uint64_t from, std::uint64_t to) const;
    // Whether a line break starts at `at` of bytes read from offset `base`; the first one from
    // `from` on (npos when there is none).
    bool IsNewlineAt(const std::string& bytes, std::uint64_t base, std::size_t at) const;
    std::size_t FindNewline(const std::string& bytes, std::uint64_t base, std::size_t from) const;
    bool Blank(std::string_view line) const;
    void AddAtTop(std::uint64_t start, std::uint64_t end, std::string_view content,
                  std::ptrdiff_t* added);
    void AddAtBottom(std::uint64_t start, std::uint64_t end, std::string_view content);
    void RememberEnd();

    std::string path_;
    std::uint64_t maxBytes_;
    bool collapseBlankLines_;
    LogEncoding encoding_;
    std::string choice_;
    std::string systemEncoding_;
    ToUtf8 toUtf8_;

    std::string charset_;      // "" = the system's
    bool utf8_ = false;        // partial characters at the cuts are dropped
    std::size_t unit_ = 1;     // 2 for UTF-16
    bool bigEndian_ = false;   // UTF-16BE
    bool cutAtStart_ = false;  // the tail starts inside the file, maybe inside a character
    std::uint64_t tailStart_ = 0;
    std::uint64_t end_ = 0;         // what is indexed ends here
    bool endsWithNewline_ = false;  // the byte(s) before end_ are a line break
    std::string endBytes_;          // the bytes before end_, to see that the file was replaced
    std::uint64_t scanTo_ = 0;      // the backwards index has reached this offset
    std::uint64_t pendingEnd_ = 0;  // where the line above scanTo_ ends
    // Where the line being written at the end starts, once the index holds it (while
    // !endsWithNewline_).
    std::uint64_t unfinishedStart_ = 0;
    bool shrunk_ = false;          // an index step found the log shorter than when it was opened
    bool seenText_ = false;        // a non-blank line was indexed (the bottom blank lines wait)
    std::size_t topBlankRun_ = 0;  // blank lines at the top of the index so far
    std::vector<std::uint64_t> bottomBlanks_;  // blank lines after the last one with text
    std::deque<std::uint64_t> starts_;         // where each shown line starts
    std::uint64_t longest_ = 0;
};

}  // namespace vantorel
