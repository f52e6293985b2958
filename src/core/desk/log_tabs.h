#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings/panel.h"

namespace vantorel {

// How a log's bytes are turned into text.
enum class LogEncoding {
    Utf8,           // the panel's own logs
    SystemDefault,  // the system's code page, unless the text starts with a byte-order mark
    UserChoice,     // the encoding box of the log viewer decides
};

// The log viewer's tabs in their fixed order.
inline constexpr int kLogTabCount = 16;
inline constexpr int kMainLogTab = 0;
inline constexpr int kPhpLogTab = 5;
inline constexpr int kMailLogTab = 13;

// One tab of the log viewer as the current settings make it.
struct LogTab {
    int index = 0;
    std::string caption;  // language text, with the module name before it where it has one
    std::string file;     // full path of the log
    bool visible = false;
    LogEncoding encoding = LogEncoding::SystemDefault;
    bool collapseBlankLines = false;  // the PHP log separates its entries with empty lines
};

// The sixteen tabs for the current profile: their captions, files, visibility and encodings.
std::vector<LogTab> LogTabs(const Panel& panel);

// The visible tab that shows this log file; the main log's when none does.
int LogTabOfFile(const Panel& panel, const std::string& file);

// Every file that Clear deletes for the tab: its log, and for the two query logs the access log
// beside them.
std::vector<std::string> LogFilesOfTab(const Panel& panel, int tab);
// Every file that Clear all deletes.
std::vector<std::string> AllLogFiles(const Panel& panel);

// The tail length from `logreadsize` (kilobytes); a value that is no number reads as 64.
std::uint64_t LogTailBytes(const Panel& panel);

// Tails start anywhere, so a UTF-8 tail may begin inside a character and a log being written may
// end inside one: both partial characters are dropped.
std::string_view WholeUtf8Characters(std::string_view bytes, bool cutAtStart);

// The items of the encoding box: "ANSI" (the system's encoding; the locale's on Linux), "UTF8",
// and the Windows code pages that logs written by Windows clients come in, because a Linux
// locale is UTF-8 and has no code page of its own to fall back on.
const std::vector<std::string>& LogEncodingChoices();

// Converts bytes in the named encoding ("" = the system's) to UTF-8, marking what cannot be
// converted; the platform provides it.
using ToUtf8 = std::function<std::string(std::string_view bytes, const std::string& encoding)>;

// The email file a line of the mail log names: the file name of the message our sendmail says it
// stored, else the seventh blank-separated part of a line longer than seven characters; empty
// when there is none.
std::string MailFileOfLine(std::string_view line);

// The messages the mail program caught while mail goes nowhere (the `email` setting off): the
// file names under userdata/temp/email, oldest first.
std::vector<std::string> CaughtMails(const Panel& panel);

}  // namespace vantorel
