// sendmail for the stack's PHP: keeps every message in userdata/temp/email/ (-local) or hands it
// to the SMTP server of sendmail.ini. The exit status tells the caller whether the message was
// kept or sent, so PHP's mail() returns false for a message that went nowhere.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <sstream>

#include "core/settings/text.h"
#include "tools/common/tool_log.h"
#include "tools/sendmail/mail_config.h"
#include "tools/sendmail/message.h"
#include "tools/sendmail/relay.h"

namespace vantorel::tools {
namespace {

// sysexits.h values, which callers of sendmail understand.
constexpr int kUsage = 64;
constexpr int kUnavailable = 69;
constexpr int kCannotCreate = 73;
constexpr int kTempFail = 75;

struct Context {
    SendmailOptions options;
    MailConfig config;
    std::string rootFolder;
};

std::string JoinAddresses(const std::vector<std::string>& addresses) {
    std::string text;
    for (const std::string& address : addresses)
        text += (text.empty() ? "" : ", ") + address;
    return text.empty() ? "(nobody)" : text;
}

std::string WithDomain(const std::string& address, const std::string& domain) {
    return address.find('@') == std::string::npos && !domain.empty() ? address + "@" + domain
                                                                     : address;
}

std::string Subject(std::string_view message) {
    auto subjects = HeaderValues(message, "Subject");
    return subjects.empty() ? "" : subjects.front();
}

// Keeps or sends one message. Returns the exit status: 0 only for a message kept or accepted.
int Deliver(const Context& context, std::string_view message, std::string sender,
            std::vector<std::string> recipients) {
    const MailConfig& config = context.config;
    const bool local = context.options.local;
    if (local || context.options.recipientsFromHeaders) {
        for (std::string& address : HeaderRecipients(message))
            recipients.push_back(std::move(address));
    }
    if (sender.empty()) {
        auto from = HeaderValues(message, "From");
        auto addresses = from.empty() ? std::vector<std::string>() : ParseAddresses(from.front());
        sender = addresses.empty() ? "" : addresses.front();
    }
    if (!config.forceSender.empty()) sender = config.forceSender;
    const std::string summary = "from " + (sender.empty() ? "(nobody)" : sender) + " to " +
                                JoinAddresses(recipients) + ", subject \"" + Subject(message) +
                                "\", " + std::to_string(message.size()) + " bytes";
    Delivery delivery;
    std::vector<std::string> trace;
    int failure = kTempFail;
    if (local) {
        delivery = StoreMessage(LocalMailFolder(config, context.rootFolder), message,
                                std::chrono::system_clock::now());
        failure = kCannotCreate;
    } else if (recipients.empty()) {
        delivery.error = "no recipients: name them as arguments or use -t with To, Cc or Bcc";
        failure = kUsage;
    } else {
        if (!config.forceRecipient.empty()) recipients = {config.forceRecipient};
        for (std::string& address : recipients)
            address = WithDomain(address, config.defaultDomain);
        if (sender.empty()) sender = "nobody@" + config.hostname;
        delivery = RelayMessage(config, WithDomain(sender, config.defaultDomain), recipients,
                                WithCrlf(WithoutBcc(message)), config.debug ? &trace : nullptr);
        failure = kUnavailable;
    }
    for (const std::string& line : trace)
        AppendLogLine(config.debugLog, line);
    if (delivery.ok) {
        AppendLogLine(config.debugLog, (local ? "stored " + delivery.detail : "sent") + ": " +
                                           summary + (local ? "" : " (" + delivery.detail + ")"));
        return 0;
    }
    const std::string line =
        "not " + std::string(local ? "stored" : "sent") + ": " + summary + ": " + delivery.error;
    AppendLogLine(config.debugLog, line);
    AppendLogLine(config.errorLog, line);
    std::cerr << "sendmail: " << delivery.error << "\n";
    return failure;
}

// The address inside "MAIL FROM:<a@b> SIZE=10" or "RCPT TO: <c@d>".
std::string PathArgument(const std::string& line, std::size_t from) {
    std::string rest = Trim(line.substr(from));
    const std::size_t open = rest.find('<');
    const std::size_t close = rest.find('>', open == std::string::npos ? 0 : open);
    if (open != std::string::npos && close != std::string::npos)
        return rest.substr(open + 1, close - open - 1);
    return rest.substr(0, rest.find(' '));
}

// An SMTP dialogue on standard input and output (-bs), as mail libraries speak it to a local
// sendmail: every message is kept or sent as it arrives and its outcome is the reply to DATA.
int SmtpSession(const Context& context) {
    auto reply = [](const std::string& text) { std::cout << text << "\r\n" << std::flush; };
    reply("220 " + context.config.hostname + " Vantorel sendmail ready");
    std::string sender;
    std::vector<std::string> recipients;
    bool hasSender = false;
    for (std::string line; std::getline(std::cin, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string verb = Upper(line.substr(0, line.find(' ')));
        if (verb == "HELO" || verb == "EHLO") {
            reply("250 " + context.config.hostname);
        } else if (EqualsNoCase(line.substr(0, 10), "MAIL FROM:")) {
            sender = PathArgument(line, 10);
            recipients.clear();
            hasSender = true;
            reply("250 2.1.0 OK");
        } else if (EqualsNoCase(line.substr(0, 8), "RCPT TO:")) {
            if (!hasSender) {
                reply("503 5.5.1 MAIL FROM first");
                continue;
            }
            recipients.push_back(PathArgument(line, 8));
            reply("250 2.1.5 OK");
        } else if (verb == "DATA") {
            if (!hasSender || recipients.empty()) {
                reply("503 5.5.1 MAIL FROM and RCPT TO first");
                continue;
            }
            reply("354 End data with <CR><LF>.<CR><LF>");
            std::string message;
            bool ended = false;
            for (std::string data; std::getline(std::cin, data);) {
                if (!data.empty() && data.back() == '\r') data.pop_back();
                if (data == ".") {
                    ended = true;
                    break;
                }
                message += (data.rfind("..", 0) == 0 ? data.substr(1) : data) + "\r\n";
            }
            if (!ended) return kTempFail;
            Context plain = context;
            plain.options.recipientsFromHeaders = false;  // the dialogue named the recipients
            const int status = Deliver(plain, message, sender, recipients);
            reply(status == 0 ? "250 2.0.0 OK" : "451 4.3.0 the message was neither kept nor sent");
            hasSender = false;
            recipients.clear();
        } else if (verb == "RSET") {
            hasSender = false;
            recipients.clear();
            reply("250 2.0.0 OK");
        } else if (verb == "NOOP") {
            reply("250 2.0.0 OK");
        } else if (verb == "QUIT") {
            reply("221 2.0.0 Bye");
            return 0;
        } else {
            reply("502 5.5.2 command not implemented");
        }
    }
    return 0;
}

int Run(int argc, char** argv) {
    std::string error;
    auto options = ParseSendmailOptions(std::vector<std::string>(argv + 1, argv + argc), &error);
    if (!options) {
        std::cerr << error << "\n";
        return kUsage;
    }
    Context context;
    context.options = *options;
    const std::string folder = ProgramFolder();
    // The program lives in <root>/modules/sendmail/.
    context.rootFolder = std::filesystem::path(folder).parent_path().parent_path().string();
    context.config = LoadMailConfig(folder + "/sendmail.ini", context.rootFolder);
    if (context.options.smtpSession) return SmtpSession(context);
    std::string message((std::istreambuf_iterator<char>(std::cin)),
                        std::istreambuf_iterator<char>());
    if (std::cin.bad()) {
        std::cerr << "sendmail: cannot read the message from standard input\n";
        return kTempFail;
    }
    return Deliver(context, message, context.options.sender, context.options.recipients);
}

}  // namespace
}  // namespace vantorel::tools

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    return vantorel::tools::Run(argc, argv);
}
