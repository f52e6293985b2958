/*
 * Finds the shared libraries that the stack's module programs lack, using ldd's output. Each
 * library is mapped to the first Debian package that apt-cache knows, and after asking, those
 * packages are installed with apt-get (through pkexec for a non-administrator). While the
 * installer runs, a nested event loop keeps the progress bar moving.
 */
#include "ui/shell/runtime_setup.h"

#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <regex>

#include "core/processes/process_control.h"
#include "core/settings/text.h"
#include "core/settings/variables.h"
#include "ui/tray/progress_window.h"

namespace vantorel::ui {

namespace {

std::string RunForOutput(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    // A program still running after 20 seconds counts as giving no output.
    if (!process.waitForFinished(20000)) return {};
    return process.readAllStandardOutput().toStdString();
}

bool PackageKnown(const std::string& package) {
    QProcess query;
    query.start(QStringLiteral("apt-cache"),
                {QStringLiteral("show"), QString::fromStdString(package)});
    // A package is known only when apt-cache exits with 0 and prints a description.
    return query.waitForFinished(20000) && query.exitCode() == 0 &&
           !query.readAllStandardOutput().isEmpty();
}

}  // namespace

std::vector<std::string> MissingInLddOutput(const std::string& output) {
    std::vector<std::string> missing;
    for (const std::string& line : TextLines(output)) {
        const std::size_t arrow = line.find("=> not found");
        if (arrow == std::string::npos) continue;
        // The text before the arrow, trimmed: "\tlibfoo.so.3 => not found" gives "libfoo.so.3".
        std::string name = Trim(line.substr(0, arrow));
        if (!name.empty() && std::find(missing.begin(), missing.end(), name) == missing.end()) {
            missing.push_back(name);
        }
    }
    return missing;
}

std::vector<std::string> PackageCandidates(const std::string& soname) {
    static const std::regex kSoname(R"(^(lib[A-Za-z0-9_+.\-]*?)\.so\.([0-9][0-9.]*)$)");
    std::smatch match;
    if (!std::regex_match(soname, match, kSoname)) return {};
    std::string name = Lower(match[1].str());
    // Lowercased with underscores turned into hyphens, as Debian package names spell them.
    for (char& c : name) {
        if (c == '_') c = '-';
    }
    std::string version = match[2].str();
    const std::size_t dot = version.find('.');
    // Only the major version is kept: "2.9" becomes "2".
    if (dot != std::string::npos) version.resize(dot);
    const bool endsInDigit = !name.empty() && name.back() >= '0' && name.back() <= '9';
    // A name ending in a digit gets a hyphen: libfoo2.so.0 gives "libfoo2-0" and then "libfoo2".
    return {name + (endsInDigit ? "-" : "") + version, name};
}

void RuntimeSetup(Panel& panel, ProgressWindow& progress, bool quietWhenComplete) {
    MakeStackModules(panel);
    std::vector<std::string> libraries;
    for (const std::string& program : panel.StackModules) {
        std::error_code ec;
        // Programs the profile names but that are not on disk are skipped rather than reported.
        if (!std::filesystem::is_regular_file(program, ec)) continue;
        for (std::string& library : MissingInLddOutput(
                 RunForOutput(QStringLiteral("ldd"), {QString::fromStdString(program)}))) {
            // A library several programs lack is logged and looked up only once.
            if (std::find(libraries.begin(), libraries.end(), library) == libraries.end()) {
                panel.Log("  " + program + ": " + library + " not found");
                libraries.push_back(std::move(library));
            }
        }
    }
    std::vector<std::string> packages;
    for (const std::string& library : libraries) {
        for (const std::string& package : PackageCandidates(library)) {
            if (!PackageKnown(package)) continue;
            if (std::find(packages.begin(), packages.end(), package) == packages.end()) {
                packages.push_back(package);
            }
            // The first candidate apt-cache knows is used, and the others are not tried.
            break;
        }
    }
    const std::string caption = panel.Title;
    if (libraries.empty()) {
        if (!quietWhenComplete) {
            panel.Host.ShowBalloon(caption, LanguageText(panel, "runtime_complete"), false);
        }
        return;
    }
    const bool canElevate = !QStandardPaths::findExecutable(QStringLiteral("pkexec")).isEmpty();
    // Without a package to offer, or without a way to gain rights, the missing libraries are only
    // listed.
    if (packages.empty() || (!panel.IsAdmin && !canElevate)) {
        std::string names;
        for (const std::string& library : libraries)
            names += "\n" + library;
        panel.Host.ShowError(caption + LanguageText(panel, "sv187"),
                             LanguageText(panel, "runtime_unknown") + names);
        return;
    }
    std::string list;
    for (const std::string& package : packages)
        list += " " + package;
    if (!panel.Host.Ask(caption, LanguageText(panel, "sv213") + "\n" + list + "\n\n" +
                                     LanguageText(panel, "sv194")) ||
        panel.ExitRequested) {
        return;
    }
    QStringList args;
    // pkexec gets "apt-get" as its first argument; an administrator runs apt-get directly.
    if (!panel.IsAdmin) args << QStringLiteral("apt-get");
    args << QStringLiteral("install") << QStringLiteral("-y");
    for (const std::string& package : packages)
        args << QString::fromStdString(package);
    QProcess install;
    install.start(panel.IsAdmin ? QStringLiteral("apt-get") : QStringLiteral("pkexec"), args);
    progress.Begin(QString::fromStdString(LanguageText(panel, "sv285")) + QStringLiteral(" ") +
                       QString::fromStdString(list).trimmed(),
                   100, 3);
    // The installer tells no percentage: the bar creeps towards its end while it runs.
    QEventLoop wait;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        // One step a second, stopping at 97, so the bar never shows completion before the
        // installer ends.
        if (progress.Bar().value() < 97) progress.Bar().setValue(progress.Bar().value() + 1);
    });
    QObject::connect(&install, &QProcess::finished, &wait, &QEventLoop::quit);
    QObject::connect(&install, &QProcess::errorOccurred, &wait, &QEventLoop::quit);
    tick.start(1000);
    // The loop runs only when the installer started; otherwise there is no signal to end it.
    if (install.state() != QProcess::NotRunning) wait.exec();
    progress.Finish();
    // Success needs both a normal exit and exit code 0.
    const bool ok = install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0;
    panel.Log(std::string("  Runtime packages") + list + (ok ? " installed" : " not installed"));
    if (!ok)
        panel.Host.ShowError(caption + LanguageText(panel, "sv187"), LanguageText(panel, "sv146"));
}

}  // namespace vantorel::ui
