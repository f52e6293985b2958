#pragma once

#include <string>

namespace vantorel::tools {

// The settings the panel writes into sendmail.ini beside the program.
struct MailConfig {
    std::string smtpServer;  // a host name, or with mail kept local the folder for the messages
    long long smtpPort = 25;
    std::string encryption;  // none, auto (STARTTLS when offered), ssl (implicit) or tls (STARTTLS)
    std::string username;
    std::string password;
    std::string forceSender;     // not empty: the envelope sender of every message
    std::string forceRecipient;  // not empty: every relayed message goes to this address only
    std::string hostname;        // this machine's name in the SMTP greeting
    std::string defaultDomain;   // completes a recipient given without a domain
    std::string errorLog;
    std::string debugLog;
    bool debug = false;  // the SMTP dialogue goes into the debug log too
};

// Reads `path` (a missing file gives the defaults). `rootFolder` is the panel's root folder: the
// logs and the local mail folder default to its userdata/.
MailConfig LoadMailConfig(const std::string& path, const std::string& rootFolder);

// Where a message kept on this machine goes: the configured server value when it names a folder
// (the panel writes the folder there when mail stays local), else userdata/temp/email/.
std::string LocalMailFolder(const MailConfig& config, const std::string& rootFolder);

}  // namespace vantorel::tools
