/*
 * Fixes the panel's start-up state and checks the files it cannot start without. InitStartupValues
 * fills the Panel from the operating-system facade, the arguments and the clock. ReadPanelIni
 * needs the RootDir set there to find userdata/init.ini; it reads the panel keys and makes the
 * password files owner-only. CheckProfileAndLanguage then needs the ProfileName and LangName that
 * ReadPanelIni read. A failed check comes back as a StartupFailure rather than an exception, and
 * the caller decides how to show it.
 */
#include "core/settings/startup.h"

#include <ctime>
#include <filesystem>

#include "core/settings/ini_file.h"
#include "core/settings/text.h"
#include "platform/file_access.h"

namespace fs = std::filesystem;

namespace vantorel {

namespace {

// The path comes from std::filesystem, which ends a folder with the system's own separator.
std::string WithoutTrailingSeparator(std::string path, char sep) {
    // Strips both the configured separator and the one std::filesystem uses, however many trail:
    // "/srv/panel//" becomes "/srv/panel".
    while (!path.empty() && (path.back() == sep || path.back() == fs::path::preferred_separator))
        path.pop_back();
    return path;
}

// On a system with case-insensitive paths the path is lowercased, so ExeHash, RootDir and the
// ServicePrefix hashed from RootDir stay the same however the path's letters were cased.
std::string FoldPath(const Panel& panel, const std::string& path) {
    return panel.Os.Constants().caseSensitivePaths ? path : Lower(path);
}

// Local time to the second, then the milliseconds zero-padded to three digits: 7 ms gives a "-007"
// ending. Two starts within the same millisecond get the same name.
std::string RunCopyName(std::chrono::system_clock::time_point now) {
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local = *std::localtime(&seconds);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%d_%H-%M-%S", &local);
    auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    char suffix[8];
    std::snprintf(suffix, sizeof suffix, "-%03d", static_cast<int>(millis));
    return std::string(text) + suffix;
}

// Messages are written with CR LF and turned into the platform's own line end here.
StartupFailure Fatal(const Panel& panel, const std::string& text) {
    return {panel.Title + ": Ошибка!", ReplaceAll(text, "\r\n", panel.Os.Constants().lineEnd)};
}

}  // namespace

// The suffix is matched without regard to case and only at the end. Example with suffix ".exe":
// "Panel x64.EXE" gives "Panel x64", then "Panel " once "x64" is removed, then "Panel" after
// trimming. "x86" and "x64" are removed wherever they appear in the name.
std::string TitleFromExecutable(const Panel& panel, const std::string& exePath) {
    std::string name = fs::path(exePath).filename().string();
    const std::string& suffix = panel.Os.Constants().exeSuffix;
    if (!suffix.empty() && name.size() >= suffix.size() &&
        EqualsNoCase(std::string_view(name).substr(name.size() - suffix.size()), suffix)) {
        name.resize(name.size() - suffix.size());
    }
    return Trim(ReplaceAllNoCase(ReplaceAllNoCase(name, "x86", ""), "x64", ""));
}

// Only ASCII letters, digits and the listed punctuation count. A blank or any byte of 0x80 and
// above, such as part of a UTF-8 Cyrillic letter, makes the result true. An empty path gives
// false.
bool NeedsVirtualDisk(const std::string& rootDir) {
    static constexpr std::string_view kSafe = "!._-():{}+~$%&/\\";
    for (char c : rootDir) {
        bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum && kSafe.find(c) == std::string_view::npos) return true;
    }
    return false;
}

// The order matters: RootDir must be folded and stripped before ServicePrefix and
// VirtualDiskNeeded are derived from it. ExeHash hashes the trimmed executable path, folded for
// case, in upper-case hex. An override root is made absolute and normalised; without one, the
// executable's folder is used.
void InitStartupValues(Panel& panel, const std::vector<std::string>& args,
                       const std::optional<std::string>& rootOverride) {
    const char sep = panel.Os.Constants().pathSeparator;
    const std::string exe = panel.Os.ExecutablePath();
    panel.IsAdmin = panel.Os.IsAdmin();
    panel.OwnPid = panel.Os.OwnPid();
    panel.ExeHash = Md5Hex(FoldPath(panel, Trim(exe)), true);
    panel.Settings.Clear();
    std::string root = rootOverride ? fs::absolute(*rootOverride).lexically_normal().string()
                                    : fs::path(exe).parent_path().string();
    panel.RootDir = WithoutTrailingSeparator(FoldPath(panel, root), sep);
    panel.ServicePrefix = Md5Hex(panel.RootDir, false) + "_";
    // Only the first argument is checked, and only for an exact "/debug".
    panel.DebugTrace = !args.empty() && args[0] == "/debug";
    panel.Title = TitleFromExecutable(panel, exe);
    panel.VirtualDiskNeeded = NeedsVirtualDisk(panel.RootDir);
    panel.SystemPath = Trim(panel.Os.GetEnv("PATH").value_or(""));
    panel.RunCopyDir = panel.Os.TempDir() + sep + RunCopyName(panel.Time.Now());
}

// Missing keys take defaults: profile "Default", version 0, ttl 60. The ttl is stored as text,
// e.g. "60". A missing init.ini stops here, before any key is read.
std::optional<StartupFailure> ReadPanelIni(Panel& panel) {
    panel.Trace("  Корневая папка: " + panel.RootDir);
    panel.Trace("  Проверка существования файла настроек");
    const std::string path = panel.Path("userdata/init.ini");
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        return Fatal(panel, "Не найден файл конфигурации.\r\nПрограмма будет закрыта!");
    }
    IniFile init = IniFile::Load(path);
    panel.ProfileName = init.ReadString("main", "profile", "Default");
    panel.SkippedVersion = init.ReadInteger("main", "version", 0);
    panel.DnsTtl = std::to_string(init.ReadInteger("main", "ttl", 60));
    panel.LangName = init.ReadString("main", "lang", "");
    panel.InstallKey = init.ReadString("main", "key", "");
    // Runs on every start, so a password file that became readable by others since the last start
    // is locked down again.
    MakeSecretsPrivate(panel);
    panel.Trace(panel.VirtualDiskNeeded ? "  Определено что требуется виртуальный диск"
                                        : "  Определено что виртуальный диск не требуется");
    panel.Trace("  Системная переменная PATH: " + panel.SystemPath);
    panel.Trace("  Служебный префикс: " + panel.ServicePrefix);
    return std::nullopt;
}

// symlink_status does not follow links, so a link named like a secret is skipped and its target's
// mode is left alone. Names are compared lowercased, so "Main_FTPUsers.TXT" counts. An error while
// listing the profiles folder silently ends the scan; init.ini is still handled.
void MakeSecretsPrivate(const Panel& panel) {
    std::vector<fs::path> secrets = {panel.Path("userdata/init.ini")};
    std::error_code ec;
    for (fs::directory_iterator it(panel.Path("userdata/profiles"), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = Lower(it->path().filename().string());
        if (name.ends_with(".ini") || name.ends_with("_ftpusers.txt"))
            secrets.push_back(it->path());
    }
    for (const fs::path& secret : secrets) {
        if (fs::is_regular_file(fs::symlink_status(secret, ec))) MakeOwnerOnly(secret.string());
    }
}

// Only an empty key is replaced. The tick count is hashed to upper-case hex and written back to
// init.ini, so later starts read the same key.
void EnsureInstallKey(Panel& panel) {
    if (!panel.InstallKey.empty()) return;
    panel.InstallKey = Md5Hex(std::to_string(panel.Os.TickCount()), true);
    WriteIniString(panel.Path("userdata/init.ini"), "main", "key", panel.InstallKey);
}

// Both names come from init.ini and are joined into paths as they are. A profile file and a
// language file of those names must be regular files.
std::optional<StartupFailure> CheckProfileAndLanguage(Panel& panel) {
    std::error_code ec;
    if (!fs::is_regular_file(panel.Path("userdata/profiles/" + panel.ProfileName + ".ini"), ec)) {
        return Fatal(panel, "Не найден файл конфигурации.\r\nПрограмма будет закрыта!");
    }
    if (!fs::is_regular_file(panel.Path("modules/system/langs/" + panel.LangName + ".xml"), ec)) {
        return Fatal(panel, "Не найден языковой файл.\r\nПрограмма будет закрыта!");
    }
    return std::nullopt;
}

}  // namespace vantorel
