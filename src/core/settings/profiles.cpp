/*
 * Carries out the profile operations of the tray menu, the settings dialog and the remote page:
 * listing, name checks, switching, copying, deleting, resetting to the shipped defaults and saving
 * the dialog. Switch, create, reset and save share one sequence. Each refuses while PanelState is
 * 1, checks everything that can fail, asks through the host when a running stack would be
 * restarted, and stops the stack through StackControl. It then writes the files and calls
 * ReloadFor, which starts the stack again if it had run. Delete only removes files. The `profile`
 * key of init.ini records the current profile.
 */
#include "core/settings/profiles.h"

#include <algorithm>
#include <filesystem>

#include "base/file_io.h"
#include "core/settings/errors.h"
#include "core/settings/ini_file.h"
#include "core/settings/settings_load.h"
#include "core/settings/side_list_editors.h"
#include "core/settings/text.h"
#include "core/settings/variables.h"

namespace fs = std::filesystem;

namespace vantorel {

namespace {

// The next code point of UTF-8 text, or nullopt for a broken or over-long sequence.
std::optional<char32_t> NextCodePoint(std::string_view text, std::size_t& i) {
    // Bytes are read as unsigned, so lead bytes of 0x80 and above compare correctly.
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    unsigned char lead = byte(i);
    // The length comes from the lead byte's top bits: 110xxxxx gives 2, 1110xxxx gives 3, 11110xxx
    // gives 4. A continuation byte or a byte from 0xF8 up gives 0 and is refused.
    int length = lead < 0x80         ? 1
                 : (lead >> 5) == 6  ? 2
                 : (lead >> 4) == 14 ? 3
                 : (lead >> 3) == 30 ? 4
                                     : 0;
    if (length == 0 || i + length > text.size()) return std::nullopt;
    // The mask `0x7F >> length` keeps 5, 4 or 3 payload bits. For `ё` (D1 91): D1 & 1F = 0x11,
    // then (0x11 << 6) | 0x11 = 0x451.
    char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return std::nullopt;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // An over-long form such as C0 80 decodes to 0, which is below 0x80 for length 2, so it is
    // refused.
    if (cp < kSmallest[length]) return std::nullopt;
    i += length;
    return cp;
}

bool IsProfileCharacter(char32_t c) {
    // U+0410 to U+044F covers the basic Cyrillic capitals and small letters. `ё` lies outside that
    // range and is listed alone.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::u32string_view(U" _-(){}[]+").find(c) != std::u32string_view::npos ||
           (c >= U'А' && c <= U'я') || c == U'ё';
}

std::string ErrorCaption(const Panel& panel) {
    return panel.Title + LanguageText(panel, "sv187");
}

void ShowError(Panel& panel, const std::string& text) {
    panel.Host.ShowError(ErrorCaption(panel), text);
}

// The warning of an operation that restarts a running stack; false unless the user agreed.
bool Confirm(Panel& panel, const char* textKey) {
    // Even a yes counts as no when exit was requested while the question was open.
    return panel.Host.Ask(panel.Title, LanguageText(panel, textKey)) && !panel.ExitRequested;
}

void ShowBusy(Panel& panel) {
    panel.Host.SetTrayImage(1);
    panel.Host.ShowStackLook(StackLook::Busy);
}

// Busy look, the stack stopped when it ran, PanelState 1. Returns whether it ran.
bool StopForChange(Panel& panel, StackControl& stack) {
    const bool wasRunning = panel.PanelState == 2;
    // The busy look is shown before Stop, so it is visible while the stack stops. It is shown
    // again afterwards, so it is what remains whatever Stop displayed.
    ShowBusy(panel);
    if (wasRunning) stack.Stop();
    panel.PanelState = 1;
    ShowBusy(panel);
    return wasRunning;
}

std::string ProfileFile(const Panel& panel, const std::string& name) {
    return panel.Path("userdata/profiles/" + name + ".ini");
}

void WriteCurrentProfile(Panel& panel, const std::string& name) {
    // The name is written in quotes, so blanks and brackets survive. IniFile strips one pair of
    // quotes on read.
    WriteIniString(panel.Path("userdata/init.ini"), "main", "profile", "\"" + name + "\"");
}

// Why the profile's settings cannot be loaded (a missing key, a damaged file), or nothing. The
// load is tried on a copy of the panel, so the current settings stay as they are.
std::optional<std::string> LoadProblem(const Panel& panel, const std::string& name) {
    // Copying the panel shares its Os, Host and Time references and copies every table. The trial
    // load changes only the copy.
    Panel trial = panel;
    trial.ProfileName = name;
    try {
        LoadSettings(trial);
    } catch (const std::exception& error) {
        // Any std::exception is reported, not only SettingsError.
        return std::string(error.what());
    }
    return std::nullopt;
}

void Reload(Panel& panel, StackControl& stack, bool restart) {
    // The windows that HideWindows reports are handed on, so ReloadFor can show the same ones
    // again.
    ReloadFor(panel, stack, panel.Host.HideWindows(), restart);
}

}  // namespace

std::vector<std::string> ListProfiles(const Panel& panel) {
    std::vector<std::string> names;
    std::error_code ec;
    // A missing or unreadable folder gives an empty list.
    for (fs::directory_iterator it(panel.Path("userdata/profiles"), ec), end; !ec && it != end;
         it.increment(ec)) {
        const fs::path& file = it->path();
        // The extension comparison is case-sensitive, so a `.INI` file is not listed.
        if (file.extension() == ".ini" && it->is_regular_file(ec)) {
            names.push_back(file.stem().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool IsProfileName(const std::string& name) {
    // NextCodePoint advances `i`. An empty name passes here, so callers check emptiness
    // themselves.
    for (std::size_t i = 0; i < name.size();) {
        auto c = NextCodePoint(name, i);
        if (!c || !IsProfileCharacter(*c)) return false;
    }
    return true;
}

void ReloadFor(Panel& panel, StackControl& stack, const OpenWindows& windows, bool restart) {
    try {
        ChangeLang(panel);
    } catch (const SettingsError& error) {
        // The stack is not started on settings that cannot be read; the message says which.
        ShowError(panel, error.what());
        // The stack stays stopped after a failed language or settings load.
        restart = false;
    }
    panel.Host.RebuildMenu();
    panel.Host.ShowWindows(windows);
    panel.PanelState = 0;
    if (restart) {
        panel.Host.ShowStackLook(StackLook::Busy);
        stack.Start();
    } else {
        panel.Host.ShowStackLook(StackLook::Stopped);
        // The tray image takes the state number; here it is 0, the stopped picture, while ShowBusy
        // uses 1.
        panel.Host.SetTrayImage(panel.PanelState);
    }
}

bool SwitchProfile(Panel& panel, StackControl& stack, const std::string& nameText,
                   SwitchFrom from) {
    const std::string name = Trim(nameText);
    // A busy panel refuses silently.
    if (panel.PanelState == 1) return false;
    // From the dialog, choosing the current profile does nothing. From other sources the same name
    // reloads it.
    if (from == SwitchFrom::Dialog && name == panel.ProfileName) return false;
    // A name from the remote page or a stale menu must name a profile that is there: a switch to
    // a missing file would leave the panel on a profile it cannot load.
    if (!IsProfileName(name) || name.empty() || !FileExists(ProfileFile(panel, name))) {
        ShowError(panel, "The profile \"" + name + "\" does not exist (" +
                             ProfileFile(panel, name) + "); the profile " + panel.ProfileName +
                             " stays in use.");
        return false;
    }
    // The load is tried before anything is stopped or written.
    if (auto problem = LoadProblem(panel, name)) {
        ShowError(panel, "The profile \"" + name + "\" cannot be loaded: " + *problem +
                             "; the profile " + panel.ProfileName + " stays in use.");
        return false;
    }
    if (panel.PanelState == 2) {
        const bool asks = from == SwitchFrom::Dialog ||
                          (from == SwitchFrom::TrayMenu && !BoolSetting(panel, "speed"));
        if (asks && !Confirm(panel, "sv206")) return false;
    }
    const bool wasRunning = StopForChange(panel, stack);
    panel.ProfileName = name;
    // init.ini is written before the reload, so the next start of the panel also opens this
    // profile.
    WriteCurrentProfile(panel, name);
    Reload(panel, stack, wasRunning);
    return true;
}

bool CreateProfile(Panel& panel, StackControl& stack, const std::string& nameText,
                   const SettingsForm* form) {
    const std::string name = Trim(nameText);
    // An empty name is refused without a message.
    if (name.empty() || panel.PanelState == 1) return false;
    if (!IsProfileName(name)) {
        ShowError(panel, BadCharactersMessage(panel, "sv138"));
        return false;
    }
    if (FileExists(ProfileFile(panel, name))) {
        ShowError(panel, LanguageText(panel, "sv143"));
        return false;
    }
    // The dialog's contents must be savable before anything is copied.
    if (form) {
        // The form is checked before the stack is stopped.
        if (auto error = ValidateSettingsForm(panel, *form)) {
            ShowError(panel, error->message);
            return false;
        }
    }
    if (panel.PanelState == 2 && !Confirm(panel, "sv207")) return false;
    const bool wasRunning = StopForChange(panel, stack);
    WriteCurrentProfile(panel, name);

    // The old name is kept for the copies below; ProfileName changes only after them.
    const std::string from = panel.ProfileName;
    // The new profile's files hold the same passwords as the old one's.
    if (auto content = ReadWholeFile(ProfileFile(panel, from))) {
        WriteFileAtomic(ProfileFile(panel, name), *content, {}, FileAccess::OwnerOnly);
    }
    for (SideListKind list : kAllSideLists) {
        auto content = ReadWholeFile(SideListPath(panel, from, list));
        // A side list is copied only when it holds more than blanks or a lone UTF-8 byte order
        // mark.
        if (content && !Trim(*content).empty() && Trim(*content) != "\xEF\xBB\xBF") {
            WriteFileAtomic(SideListPath(panel, name, list), *content, {}, SideListAccess(list));
        }
    }
    // ProfileName is set before Reload, which then reads the new profile.
    panel.ProfileName = name;
    if (form) {
        // A failed save is shown, but the profile stays created and the panel reloads.
        if (auto error = SaveSettingsForm(panel, *form, name)) ShowError(panel, error->message);
    }
    Reload(panel, stack, wasRunning);
    return true;
}

bool DeleteProfile(Panel& panel, const std::string& name) {
    if (panel.PanelState == 1 || name.empty() || !IsProfileName(name)) return false;
    if (name == panel.ProfileName) {
        ShowError(panel, LanguageText(panel, "sv144"));
        return false;
    }
    if (!Confirm(panel, "sv202")) return false;
    // The stack is not stopped here. The state is kept so that the tray and stack look return to
    // it after the busy look.
    const int state = panel.PanelState;
    ShowBusy(panel);
    DeleteFile(ProfileFile(panel, name));
    for (SideListKind list : kAllSideLists)
        DeleteFile(SideListPath(panel, name, list));
    panel.Host.RebuildMenu();
    panel.Host.SetTrayImage(state);
    panel.Host.ShowStackLook(state == 2 ? StackLook::Running : StackLook::Stopped);
    return true;
}

bool ResetToDefaults(Panel& panel, StackControl& stack) {
    if (panel.PanelState == 1) return false;
    // The shipped defaults are read before anything is changed: a profile is never written from
    // a file that could not be read. The first FTP user comes with the stack, not the panel.
    const std::string& eol = panel.Os.Constants().lineEnd;
    std::string profile, ftpUsers;
    // Both files are read before the question, so a read failure leaves every file untouched. Each
    // line is rejoined with this system's line end.
    for (auto [name, into] : {std::pair{"confsetup.txt", &profile}, {"ftpsetup.txt", &ftpUsers}}) {
        const std::string path = panel.Path(std::string("modules/system/") + name);
        std::string error;
        const auto shipped = ReadWholeFile(path, &error);
        if (!shipped) {
            ShowError(panel, "The defaults cannot be read from " + path + ": " + error +
                                 "; the profile " + panel.ProfileName + " stays as it is.");
            return false;
        }
        for (const std::string& line : TextLines(*shipped))
            *into += line + eol;
    }
    if (!Confirm(panel, "sv195")) return false;
    const bool wasRunning = StopForChange(panel, stack);

    // The Default profile is written whichever profile was current, and the panel then switches to
    // it.
    WriteFileAtomic(ProfileFile(panel, "Default"), profile, {}, FileAccess::OwnerOnly);
    WriteFileAtomic(SideListPath(panel, "Default", SideListKind::FtpUsers), ftpUsers, {},
                    SideListAccess(SideListKind::FtpUsers));
    // The remaining side lists are removed, so Default starts without them. FTP users were
    // rewritten above instead.
    for (SideListKind list : {SideListKind::Aliases, SideListKind::Cron, SideListKind::Domains,
                              SideListKind::Autostart, SideListKind::SitePhp}) {
        DeleteFile(SideListPath(panel, "Default", list));
    }
    // These are fallbacks. A missing initsetup.ini reads as empty, so they stay as they are.
    std::vector<IniValue> values = {{"main", "profile", "\"Default\""},
                                    {"main", "port", "1515"},
                                    {"main", "login", "\"admin\""},
                                    {"main", "pass", "\"\""},
                                    {"main", "web", "0"},
                                    {"main", "autostart", "0"},
                                    {"main", "admin", "0"},
                                    {"main", "clearlogs", "1"},
                                    {"main", "checkupdate", "1"},
                                    {"main", "skin", "\"Windows\""},
                                    {"main", "wait", "20"}};
    const IniFile shipped = IniFile::Load(panel.Path("modules/system/initsetup.ini"));
    for (const auto& [key, raw] : shipped.ReadSection("main")) {
        for (IniValue& value : values) {
            // Keys match ignoring case. The raw values keep their quotes, as ReadSection returns
            // them. `profile` always stays Default.
            if (value.key != "profile" && EqualsNoCase(value.key, key)) value.value = raw;
        }
    }
    // All the keys go into init.ini in one atomic write.
    WriteIniValues(panel.Path("userdata/init.ini"), values);
    panel.ProfileName = "Default";
    Reload(panel, stack, wasRunning);
    return true;
}

std::optional<FormError> SaveAndReload(Panel& panel, StackControl& stack,
                                       const SettingsForm& form) {
    // A busy panel gets no error and nothing happens; declining the question below gives the same
    // result.
    if (panel.PanelState == 1) return std::nullopt;
    if (auto error = ValidateSettingsForm(panel, form)) return error;
    if (panel.PanelState == 2 && !Confirm(panel, "sv205")) return std::nullopt;
    const bool wasRunning = StopForChange(panel, stack);
    // The save's error is returned only after the reload, which runs even when the save failed.
    auto error = SaveSettingsForm(panel, form, panel.ProfileName);
    Reload(panel, stack, wasRunning);
    return error;
}

}  // namespace vantorel
