/*
 * Prints the loaded panel's fixed fields, then every setting, with the password keys masked and
 * the language text entries only counted. It needs LoadPanel to succeed and reads the panel
 * without changing it.
 */
#include <iostream>

#include "cli/command.h"

namespace vantorel::cli {

namespace {

// These three setting keys are the ones whose values are masked when they are not empty.
bool IsSecret(const std::string& key) {
    return key == "pass" || key == "auth_password" || key == "pop3_password";
}

// True for keys made of "sv" followed by one or more digits, such as "sv12". "sv" alone and "sv1a"
// are false, because the size check asks for at least one digit and the search asks that all the
// rest be digits.
bool IsLanguageText(const std::string& key) {
    return key.size() > 2 && key.rfind("sv", 0) == 0 &&
           key.find_first_not_of("0123456789", 2) == std::string::npos;
}

int ShowSettings(Context& context) {
    if (!context.LoadPanel()) return 1;
    const Panel& p = *context.panel;
    std::cout << "[panel]\n"
              << "RootDir = " << p.RootDir << "\n"
              << "Title = " << p.Title << "\n"
              << "ProfileName = " << p.ProfileName << "\n"
              << "LangName = " << p.LangName << "\n"
              << "ServicePrefix = " << p.ServicePrefix << "\n"
              << "ExeHash = " << p.ExeHash << "\n"
              << "InstallKey = " << p.InstallKey << "\n"
              << "VirtualDiskNeeded = " << p.VirtualDiskNeeded << "\n"
              << "RunCopyDir = " << p.RunCopyDir << "\n"
              << "WebDir = " << p.WebDir << "\n"
              << "RemotePort = " << p.RemotePort << "\n"
              << "RemoteLogin = " << p.RemoteLogin << "\n"
              << "RemoteEnabled = " << p.RemoteEnabled << "\n"
              << "DnsTtl = " << p.DnsTtl << "\n"
              << "\n[settings]\n";
    int texts = 0;
    p.Settings.ForEach([&](std::int32_t, const std::string& key, const std::string& value) {
        if (IsLanguageText(key)) {
            ++texts;
        } else {
            // Passwords are never printed: the output ends up in terminals and bug reports.
            std::cout << key << " = " << (IsSecret(key) && !value.empty() ? "********" : value)
                      << "\n";
        }
        return true;
    });
    // The counted texts are reported as one line, next to the file name formed from the panel's
    // language name.
    std::cout << "\n[language]\n" << texts << " texts from " << p.LangName << ".xml\n";
    return 0;
}

RegisterCommand registration("settings", "print the loaded settings and derived variables",
                             ShowSettings);

}  // namespace

}  // namespace vantorel::cli
