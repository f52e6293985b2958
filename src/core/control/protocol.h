#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/stack/status.h"

namespace vantorel {

// The line protocol of the local channel. A copy of the panel connects, writes one request line
// (a command word: "start", "stop", "restart", "restart-running", "status", "exit", or a word a
// front end adds) and reads answer lines until the panel closes the connection. Each answer line
// is a kind word, one blank and its text:
//
//   event <line>       an event line of the main log, as it is written (date, time, message)
//   note <text>        a remark of the panel for the person waiting (e.g. it waits for a start)
//   holder <text>      which panel holds the root folder and since when
//   state <word>       stopped | busy | running
//   module <fields>    module, state, pid, port, owner separated by tabs
//   done <code> <text> the last line: the outcome as an exit status and a sentence
//
// The exit statuses are those of `vantorelctl`:
enum ExitStatus : int {
    kExitOk = 0,
    kExitFailed = 1,      // the command ran and failed (a module did not come up, ...)
    kExitUsage = 2,       // unknown command or option
    kExitModuleDown = 3,  // status: a module of the profile does not own its port
    kExitRefused = 4,     // the panel holding the root folder refused or could not be reached
};

// One answer line taken apart.
struct Answer {
    std::string kind;
    std::string text;
    int code = 0;  // of "done"
};

std::string AnswerLine(const std::string& kind, const std::string& text);
std::string DoneLine(int code, const std::string& text);
std::optional<Answer> ParseAnswer(const std::string& line);

std::string ModuleLine(const ModuleStatus& module);
std::optional<ModuleStatus> ParseModuleLine(const std::string& text);

// PanelState as the word of a "state" line.
const char* StateWord(int panelState);

}  // namespace vantorel
