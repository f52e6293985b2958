// `vantorelctl helper`: the one-time install of the privileged helper for a user, and its
// removal. The installed program is a copy in a folder of root's, and the sudo and polkit rules
// name that copy alone, so what runs as root can only be changed by root.
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "cli/command.h"
#include "helper/root_files.h"
#include "platform/posix/posix_platform.h"
#include "platform/privileged_helper.h"

namespace fs = std::filesystem;

namespace vantorel::cli {

namespace {

// install requires --user, remove takes it optionally, and status takes no other argument.
constexpr const char* kUsage =
    "usage: vantorelctl helper install --user NAME | remove [--user NAME] | status";
constexpr const char* kSudoersFolder = "/etc/sudoers.d";
constexpr const char* kActionFolder = "/usr/share/polkit-1/actions";
constexpr const char* kRulesFolder = "/etc/polkit-1/rules.d";
// A sudoers file is named with this prefix and the user name and has no suffix, since sudo skips
// included files whose names hold a dot.
constexpr std::string_view kSudoersPrefix = "vantorel-";
// Rule files are parsed back into user names by UsersIn, which strips this prefix and the suffix
// below.
constexpr std::string_view kRulesPrefix = "49-vantorel-";
constexpr std::string_view kRulesSuffix = ".rules";

std::string ActionName() {
    return std::string(kHelperPolkitAction) + ".policy";
}
std::string SudoersName(const std::string& user) {
    return std::string(kSudoersPrefix) + user;
}
std::string RulesName(const std::string& user) {
    return std::string(kRulesPrefix) + user + std::string(kRulesSuffix);
}

// A user name that goes into a sudoers rule, a polkit rule (JavaScript) and a file name as it
// is. sudo skips included files whose names hold a dot, so a dot is refused too.
bool IsPlainUserName(std::string_view name) {
    // At most 32 characters with no leading hyphen: "alice_2" passes, "alice.b" fails on its dot
    // and "-x" fails on its first character.
    if (name.empty() || name.size() > 32 || name[0] == '-') return false;
    for (char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!plain) return false;
    }
    return true;
}

// The user name is written unquoted into the rule, which grants root for kHelperPath alone and for
// no other command.
std::string SudoersText(const std::string& user) {
    return "# Written by vantorelctl helper install: " + user +
           " runs the Vantorel helper as root without a password.\n" + user +
           " ALL=(root) NOPASSWD: " + kHelperPath + "\n";
}

// Every subject needs an administrator's authentication, and an active session keeps it for a
// while; the exec.path annotation ties pkexec runs of kHelperPath to this action.
std::string ActionText() {
    return std::string(R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE policyconfig PUBLIC "-//freedesktop//DTD PolicyKit Policy Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/PolicyKit/1/policyconfig.dtd">
<policyconfig>
  <vendor>Vantorel</vendor>
  <action id=")") +
           kHelperPolkitAction + R"(">
    <description>Change the hosts file and the certificate store for Vantorel</description>
    <message>Vantorel wants to change the system's hosts file or certificate store</message>
    <defaults>
      <allow_any>auth_admin</allow_any>
      <allow_inactive>auth_admin</allow_inactive>
      <allow_active>auth_admin_keep</allow_active>
    </defaults>
    <annotate key="org.freedesktop.policykit.exec.path">)" +
           kHelperPath + R"(</annotate>
  </action>
</policyconfig>
)";
}

// The name lands inside a JavaScript string literal, so the quotes and backslashes that
// IsPlainUserName refuses could not end it early.
std::string RulesText(const std::string& user) {
    return "// Written by vantorelctl helper install: " + user +
           " runs the Vantorel helper as root without a password.\n"
           "polkit.addRule(function(action, subject) {\n"
           "    if (action.id == \"" +
           kHelperPolkitAction + "\" && subject.user == \"" + user +
           "\") {\n"
           "        return polkit.Result.YES;\n"
           "    }\n"
           "});\n";
}

// The helper built beside this vantorelctl. Its folder may be the user's, so the file is opened
// without following a link and taken only when it is a plain program of the owner of this
// vantorelctl with no other name (a hard link could be anybody's file).
std::optional<std::string> BuiltHelper(std::string& error) {
    // /proc/self/exe names the running program itself, so the helper is looked for beside the real
    // vantorelctl and not beside a link to it; read_symlink throws if the link cannot be read.
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string path = (fs::path(self).parent_path() / kHelperName).string();
    struct stat own {};
    struct stat info {};
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link, and
    // O_NONBLOCK keeps it from waiting when the name is a FIFO.
    const Fd file(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    // errno holds the error of whichever of the three calls failed, and the message quotes it.
    if (!file || fstat(file.get(), &info) != 0 || stat(self.c_str(), &own) != 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    std::optional<std::string> program;
    // The checks use fstat on the open descriptor, so the file that was checked is the file that
    // is read, even if the name is replaced after the open.
    if (S_ISREG(info.st_mode) && info.st_nlink == 1 && info.st_uid == own.st_uid &&
        (info.st_mode & S_IXUSR)) {
        program = ReadAll(file.get());
    }
    // The first four bytes must be the ELF signature; a script, or a file that failed the checks
    // above, gets the same refusal.
    if (!program || !program->starts_with("\x7f"
                                          "ELF")) {
        error = path + " is not a program of the owner of " + self;
        return std::nullopt;
    }
    return program;
}

// The users a rule was installed for, from the files' names.
std::vector<std::string> UsersIn(const char* folder, std::string_view prefix,
                                 std::string_view suffix) {
    std::vector<std::string> users;
    std::error_code ec;
    // An error ends the listing without a message, so a missing or unreadable folder yields no
    // users.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // "49-vantorel-alice.rules" yields "alice"; with the empty suffix used for sudoers,
        // "vantorel-alice" yields "alice" as well.
        if (name.starts_with(prefix) && name.ends_with(suffix)) {
            users.push_back(
                name.substr(prefix.size(), name.size() - prefix.size() - suffix.size()));
        }
    }
    return users;
}

std::vector<std::string> InstalledUsers() {
    // The union of both folders, without duplicates and sorted, so a user holding only one of the
    // two rules still counts as installed.
    std::vector<std::string> users = UsersIn(kSudoersFolder, kSudoersPrefix, "");
    for (std::string& user : UsersIn(kRulesFolder, kRulesPrefix, kRulesSuffix)) {
        if (std::find(users.begin(), users.end(), user) == users.end()) users.push_back(user);
    }
    std::sort(users.begin(), users.end());
    return users;
}

bool Put(const char* folder, mode_t folderMode, const std::string& name, const std::string& text,
         mode_t mode, const BeforeReplace& check = {}) {
    std::string error;
    const Fd opened = OpenRootFolder(folder, error, folderMode);
    // A folder that cannot be opened carries its error into an IoResult, so the single report
    // below covers both kinds of failure.
    IoResult written =
        opened ? ReplaceFileAt(opened.get(), name, text, mode, 0, 0, check) : IoResult{error, {}};
    if (!written)
        std::cerr << "cannot write " << folder << "/" << name << ": " << written.error << "\n";
    return static_cast<bool>(written);
}

// Removes a file of ours; true when it is gone (also when it never was there).
bool Remove(const char* folder, const std::string& name) {
    std::string error;
    const Fd opened = OpenRootFolder(folder, error);
    // A folder that cannot be opened counts as having nothing of ours in it, so removal goes on.
    if (!opened) return true;
    if (unlinkat(opened.get(), name.c_str(), 0) == 0) {
        std::cout << "removed " << folder << "/" << name << "\n";
        return true;
    }
    // A file that was never there counts as removed.
    if (errno == ENOENT) return true;
    std::cerr << "cannot remove " << folder << "/" << name << ": " << std::strerror(errno) << "\n";
    return false;
}

int Install(Context& context, const std::string& user) {
    std::string error;
    const std::optional<std::string> program = BuiltHelper(error);
    if (!program) {
        std::cerr << error << "\n";
        return 1;
    }
    // The helper goes first; each later step runs only while every earlier one has succeeded, so
    // the first failure stops the chain and the command exits with 1.
    bool ok = Put(kHelperFolder, 0755, kHelperName, *program, 0755);
    if (ok) std::cout << "installed " << kHelperPath << "\n";
    // The presence of visudo is taken as a sign that sudo is installed.
    if (!FindOnPath("visudo")) {
        std::cout << "sudo is not installed: no sudo rule (pkexec asks on the desktop)\n";
    } else {
        // sudo refuses to run at all with a broken file in its folder: it goes in only checked.
        const auto check = [&](const std::string& temp) -> IoResult {
            const std::string path = std::string(kSudoersFolder) + "/" + temp;
            if (context.os.RunAndWait({"visudo", {"-c", "-q", "-f", path}, "/", "", ""}) == 0)
                return {};
            return {"visudo -cf found it faulty", {}};
        };
        // The sudoers folder is opened with mode 0750 and the rule is written with mode 0440.
        ok = ok && Put(kSudoersFolder, 0750, SudoersName(user), SudoersText(user), 0440, check);
        if (ok) std::cout << "sudo: " << user << " may run it without a password\n";
    }
    // The shared action file is written before the user's rule, which refers to its action id.
    ok = ok && Put(kActionFolder, 0755, ActionName(), ActionText(), 0644) &&
         Put(kRulesFolder, 0755, RulesName(user), RulesText(user), 0644);
    if (ok) std::cout << "polkit: " << user << " may run it without a password\n";
    return ok ? 0 : 1;
}

int Uninstall(const std::optional<std::string>& only) {
    // With --user only that user's rules go; without it, every user found in either folder is
    // removed.
    const std::vector<std::string> users = only ? std::vector{*only} : InstalledUsers();
    bool ok = true;
    for (const std::string& user : users) {
        // Remove is called before `&& ok` is evaluated, so every file is tried even after an
        // earlier failure.
        ok = Remove(kSudoersFolder, SudoersName(user)) && ok;
        ok = Remove(kRulesFolder, RulesName(user)) && ok;
    }
    // The helper and the shared action go only when no rule is left: removing alice while bob is
    // still installed keeps both.
    if (ok && InstalledUsers().empty()) {
        ok = Remove(kHelperFolder, kHelperName) && Remove(kActionFolder, ActionName());
        std::string error;
        // The helper's folder is removed last; AT_REMOVEDIR fails on a folder that is not empty,
        // and the result is ignored.
        if (const Fd above = OpenRootFolder(fs::path(kHelperFolder).parent_path(), error)) {
            unlinkat(above.get(), fs::path(kHelperFolder).filename().c_str(), AT_REMOVEDIR);
        }
    }
    return ok ? 0 : 1;
}

int Status(Context& context) {
    std::error_code ec;
    std::cout << "helper: "
              << (fs::is_regular_file(kHelperPath, ec) ? kHelperPath : "not installed") << "\n";
    std::cout << "polkit action: "
              << (fs::exists(std::string(kActionFolder) + "/" + ActionName(), ec)
                      ? kHelperPolkitAction
                      : "none")
              << "\n";
    // Only root lists the rules, since the sudoers folder is written with mode 0750.
    if (geteuid() == 0) {
        for (const std::string& user : UsersIn(kSudoersFolder, kSudoersPrefix, ""))
            std::cout << "sudo rule: " << user << "\n";
        for (const std::string& user : UsersIn(kRulesFolder, kRulesPrefix, kRulesSuffix))
            std::cout << "polkit rule: " << user << "\n";
    }
    // Calling the helper with no arguments serves as a probe: status 0 means it is reachable, any
    // other status prints its message, and no answer means there is no helper.
    const std::optional<HelperAnswer> reachable = context.os.RunHelper({}, "");
    std::cout << "this user: "
              << (geteuid() == 0                        ? "root, needs no helper"
                  : reachable && reachable->status == 0 ? "reaches the helper"
                  : reachable                           ? reachable->message
                                                        : "no helper on this system")
              << "\n";
    return 0;
}

int Helper(Context& context) {
    const std::vector<std::string>& args = context.args;
    const std::string action = args.empty() ? "" : args[0];
    std::optional<std::string> user;
    // Either one argument, or three with --user as the second; any other count is a usage error.
    if (args.size() == 3 && args[1] == "--user") {
        user = args[2];
    } else if (args.size() != 1) {
        std::cerr << kUsage << "\n";
        return 2;
    }
    // A status request that includes --user falls through to the usage error below.
    if (action == "status" && !user) return Status(context);
    if ((action != "install" || !user) && action != "remove") {
        std::cerr << kUsage << "\n";
        return 2;
    }
    // The name is checked before the root check, so a malformed name is refused even when the
    // command is not run as root.
    if (user && !IsPlainUserName(*user)) {
        std::cerr << "refused: a user name of letters, digits, '_' and '-' (at most 32)\n";
        return 2;
    }
    if (geteuid() != 0) {
        std::cerr << "must run as root: sudo vantorelctl helper " << action
                  << (user ? " --user " + *user : "") << "\n";
        return 1;
    }
    if (action == "remove") return Uninstall(user);
    // getpwnam returns null for an unknown name; root is refused as well, since it needs no
    // helper.
    const passwd* account = getpwnam(user->c_str());
    if (!account || account->pw_uid == 0) {
        std::cerr << "refused: " << *user << " is no user of this system other than root\n";
        return 2;
    }
    return Install(context, *user);
}

RegisterCommand registration("helper",
                             "install --user NAME|remove [--user NAME]|status: the privileged "
                             "helper that writes the hosts file and the certificate store for a "
                             "panel that runs as the user",
                             Helper);

}  // namespace

}  // namespace vantorel::cli
