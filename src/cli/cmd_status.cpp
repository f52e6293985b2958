/*
 * Implements status. It asks the panel holding the root folder for its own report over the local
 * channel. When there is no such panel, or it does not give a whole answer, the report is built
 * here from the lock holder and each module's status. The report is printed as a padded table, or
 * with --json as one JSON object. The exit code comes from the panel's done line or from the local
 * check.
 */
#include <algorithm>
#include <iostream>
#include <sstream>

#include "cli/command.h"
#include "cli/headless.h"
#include "cli/panel_link.h"
#include "core/control/protocol.h"
#include "core/stack/status.h"

namespace vantorel::cli {

namespace {

// Filled either from the panel's answer lines or by the local fallback; the two printers read only
// this and the root folder.
struct Report {
    std::string holder;  // empty: no panel holds the root folder
    std::string state;
    std::vector<ModuleStatus> modules;
};

std::string JsonText(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            // Eight bytes hold the six characters of the escape plus the terminator.
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

void PrintJson(const Panel& panel, const Report& report) {
    std::cout << "{\"root\": " << JsonText(panel.RootDir)
              << ", \"panel\": " << (report.holder.empty() ? "null" : JsonText(report.holder))
              << ", \"state\": " << JsonText(report.state) << ", \"modules\": [";
    for (std::size_t i = 0; i < report.modules.size(); ++i) {
        const ModuleStatus& m = report.modules[i];
        // The pid is written as a bare number; every other field is written as a quoted string.
        std::cout << (i ? ", " : "") << "{\"module\": " << JsonText(m.module)
                  << ", \"state\": " << JsonText(m.state) << ", \"pid\": " << m.pid
                  << ", \"port\": " << JsonText(m.port) << ", \"owner\": " << JsonText(m.owner)
                  << "}";
    }
    std::cout << "]}\n";
}

void PrintTable(const Panel& panel, const Report& report) {
    std::cout << "root:  " << panel.RootDir << "\n"
              << "panel: " << (report.holder.empty() ? "none" : report.holder) << "\n"
              << "stack: " << report.state << "\n\n";
    std::vector<std::vector<std::string>> rows{{"MODULE", "STATE", "PID", "PORT", "OWNER"}};
    for (const ModuleStatus& m : report.modules) {
        // A pid of 0 and an empty owner are both shown as "-".
        rows.push_back({m.module, m.state, m.pid ? std::to_string(m.pid) : "-", m.port,
                        m.owner.empty() ? "-" : m.owner});
    }
    // Only the first four columns are padded; OWNER ends the line and needs no width.
    std::size_t widths[4] = {};
    for (const auto& row : rows) {
        for (std::size_t c = 0; c < 4; ++c)
            widths[c] = std::max(widths[c], row[c].size());
    }
    for (const auto& row : rows) {
        std::ostringstream line;
        for (std::size_t c = 0; c < 4; ++c) {
            // Each column is as wide as its longest cell, header included, plus two spaces.
            // Example: if the longest module name has 9 characters, "MODULE" gets 5 spaces.
            line << row[c] << std::string(widths[c] - row[c].size() + 2, ' ');
        }
        std::cout << line.str() << row[4] << "\n";
    }
}

// The holding panel's own view; false when it did not give a whole answer.
bool AskPanel(ChannelConnection& connection, Report& report, int& code) {
    if (!connection.WriteLine("status")) return false;
    // The loop ends only on a done answer or when ReadLine gives nothing. Lines that do not parse,
    // and kinds not handled here, are skipped.
    while (auto line = connection.ReadLine(-1)) {
        auto answer = ParseAnswer(*line);
        if (!answer) continue;
        if (answer->kind == "holder") report.holder = answer->text;
        if (answer->kind == "state") report.state = answer->text;
        if (answer->kind == "module") {
            // Module lines that do not parse are dropped from the report.
            if (auto module = ParseModuleLine(answer->text)) report.modules.push_back(*module);
        }
        if (answer->kind == "done") {
            code = answer->code;
            return true;
        }
    }
    return false;
}

int Status(Context& context) {
    bool json = false;
    for (const std::string& arg : context.args) {
        // Only --json is accepted. Any other argument is a usage error, found before the panel is
        // loaded.
        if (arg != "--json") {
            std::cerr << "vantorelctl status: unknown option '" << arg << "'\n";
            return kExitUsage;
        }
        json = true;
    }
    if (!context.LoadPanel()) return kExitFailed;
    Panel& panel = *context.panel;
    Report report;
    int code = kExitOk;
    auto connection = ConnectPanel(panel);
    if (!connection || !AskPanel(*connection, report, code)) {
        // Clearing discards whatever a partial answer had already filled in, so the fallback
        // report never mixes the two sources.
        report = {};
        report.holder = PanelHolder(panel);
        // A holder that does not answer is still named, with the note appended.
        if (!report.holder.empty()) report.holder += " (not answering)";
        report.modules = StackStatus(panel);
        bool any = false;
        for (const ModuleStatus& m : report.modules)
            any = any || m.state != "stopped";
        // The stack counts as running when any module is in a state other than "stopped".
        report.state = any ? "running" : "stopped";
        // Even a running stack exits with kExitModuleDown unless every module passes AllRunning.
        code = AllRunning(report.modules) ? kExitOk : kExitModuleDown;
        // Modules that cannot be seen from this user override both the state text and the code set
        // above.
        if (AnyNotVisible(report.modules)) {
            report.state =
                "cannot be seen: its ports are held by processes of another user (run status as "
                "that user or as root)";
            code = kExitFailed;
        }
    }
    if (json) {
        PrintJson(panel, report);
    } else {
        PrintTable(panel, report);
    }
    return code;
}

RegisterCommand status("status",
                       "the panel holding the root folder and every module: state, pid, port, "
                       "owner (--json for scripts)",
                       Status);

}  // namespace

}  // namespace vantorel::cli
