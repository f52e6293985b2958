/*
 * Reads the [sendmail] section of an ini file into a MailConfig with defaults. It also picks the
 * folder where mail is kept when the server setting names a folder.
 */
#include "tools/sendmail/mail_config.h"

#include <filesystem>

#include "core/settings/ini_file.h"

namespace vantorel::tools {

MailConfig LoadMailConfig(const std::string& path, const std::string& rootFolder) {
    const IniFile ini = IniFile::Load(path);
    // A key that is present but empty also gets the fallback, so an empty setting never clears a
    // default.
    auto text = [&](const char* key, const std::string& fallback = "") {
        std::string value = ini.ReadString("sendmail", key, fallback);
        return value.empty() ? fallback : value;
    };
    MailConfig config;
    config.smtpServer = text("smtp_server", "localhost");
    config.smtpPort = ini.ReadInteger("sendmail", "smtp_port", 25);
    config.encryption = text("smtp_ssl", "auto");
    config.username = text("auth_username");
    config.password = text("auth_password");
    config.forceSender = text("force_sender");
    config.forceRecipient = text("force_recipient");
    config.hostname = text("hostname", "localhost");
    config.defaultDomain = text("default_domain", "localhost");
    config.errorLog = text("error_logfile", rootFolder + "/userdata/logs/mail_error.log");
    config.debugLog = text("debug_logfile", rootFolder + "/userdata/logs/mail_debug.log");
    config.debug = ini.ReadBool("sendmail", "debugmail", false);
    return config;
}

std::string LocalMailFolder(const MailConfig& config, const std::string& rootFolder) {
    // A folder (of this system's spelling) in place of a server keeps the messages there.
    if (std::filesystem::path(config.smtpServer).is_absolute()) return config.smtpServer;
    return rootFolder + "/userdata/temp/email/";
}

}  // namespace vantorel::tools
