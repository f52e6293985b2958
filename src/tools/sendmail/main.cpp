// sendmail for the stack's PHP: keeps every message in userdata/temp/email/ (-local) or hands it
// to the SMTP server of sendmail.ini. The exit status tells the caller whether the message was
// kept or sent, so PHP's mail() returns false for a message that went nowhere.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <iterator>

#include "tools/common/tool_log.h"
#include "tools/common/tool_os.h"
#include "tools/sendmail/envelope.h"
#include "tools/sendmail/mail_config.h"
#include "tools/sendmail/message.h"
#include "tools/sendmail/relay.h"
#include "tools/sendmail/smtp_session.h"

namespace vantorel::tools {
namespace {

// sysexits.h values, which callers of sendmail understand.
constexpr int kUsage = 64;
// kDataError is for a message that cannot become an envelope, kUnavailable for a failed relay,
// kCannotCreate for a failed store, and kTempFail for unreadable input or an unfinished SMTP
// session.
constexpr int kDataError = 65;
constexpr int kUnavailable = 69;
constexpr int kCannotCreate = 73;
constexpr int kTempFail = 75;

// Bundles what Deliver needs, so the same call serves a message read from standard input and each
// message of an SMTP session.
struct Context {
    SendmailOptions options;
    MailConfig config;
    std::string rootFolder;
};

// Joins with ", ", as in "a@x, b@y"; an empty list gives "(nobody)".
std::string JoinAddresses(const std::vector<std::string>& addresses) {
    std::string text;
    for (const std::string& address : addresses)
        text += (text.empty() ? "" : ", ") + address;
    return text.empty() ? "(nobody)" : text;
}

// Gives the unfolded value of the first Subject field, or an empty string when there is none.
std::string Subject(std::string_view message) {
    auto subjects = HeaderValues(message, "Subject");
    return subjects.empty() ? "" : subjects.front();
}

// Keeps or sends one message. Returns the exit status: 0 only for a message kept or accepted.
int Deliver(const Context& context, std::string_view message, std::string sender,
            std::vector<std::string> recipients) {
    const MailConfig& config = context.config;
    const bool local = context.options.local;
    Delivery delivery;
    std::vector<std::string> trace;
    int failure = kTempFail;
    // Recipients from the header are added to those on the command line, so one address may appear
    // twice in the log. A header that does not parse adds nothing, and the message is still
    // stored.
    if (local) {
        // Kept whole: the log names every recipient the header lists.
        if (auto listed = HeaderRecipients(message, nullptr))
            recipients.insert(recipients.end(), listed->begin(), listed->end());
        if (sender.empty()) sender = HeaderSender(message);
        // This changes only the sender named in the log: the stored file keeps the message byte
        // for byte.
        if (!config.forceSender.empty()) sender = config.forceSender;
        delivery = StoreMessage(LocalMailFolder(config, context.rootFolder), message,
                                std::chrono::system_clock::now());
        failure = kCannotCreate;
    } else if (auto envelope =
                   PrepareRelay(config, message, sender, recipients,
                                context.options.recipientsFromHeaders, &delivery.error)) {
        // The log names the envelope that was actually given to the server, not the one the caller
        // supplied.
        sender = envelope->sender;
        recipients = envelope->recipients;
        delivery = RelayMessage(config, envelope->sender, envelope->recipients, envelope->message,
                                config.debug ? &trace : nullptr);
        failure = kUnavailable;
    } else {
        failure = kDataError;
    }
    // For example: from a@x to b@y, c@z, subject "Hi", 812 bytes.
    const std::string summary = "from " + (sender.empty() ? "(nobody)" : sender) + " to " +
                                JoinAddresses(recipients) + ", subject \"" + Subject(message) +
                                "\", " + std::to_string(message.size()) + " bytes";
    // The dialogue trace is written before the result line, so the debug log reads in order.
    for (const std::string& line : trace)
        AppendLogLine(config.debugLog, line);
    if (delivery.ok) {
        AppendLogLine(config.debugLog, (local ? "stored " + delivery.detail : "sent") + ": " +
                                           summary + (local ? "" : " (" + delivery.detail + ")"));
        return 0;
    }
    // A failure goes to both logs and to standard error, so the caller sees the reason even with
    // logging off.
    const std::string line =
        "not " + std::string(local ? "stored" : "sent") + ": " + summary + ": " + delivery.error;
    AppendLogLine(config.debugLog, line);
    AppendLogLine(config.errorLog, line);
    std::cerr << "sendmail: " << delivery.error << "\n";
    return failure;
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
    if (context.options.smtpSession) {
        // With a copy that has -t turned off, the recipients come from the RCPT commands alone,
        // even when -t was also given.
        Context plain = context;
        plain.options.recipientsFromHeaders = false;  // the dialogue names the recipients
        const bool whole = SmtpSession(std::cin, std::cout, context.config.hostname,
                                       [&](const std::string& message, const std::string& sender,
                                           const std::vector<std::string>& recipients) {
                                           return Deliver(plain, message, sender, recipients) == 0;
                                       });
        // The session's status depends on whether the dialogue ran to its end; a callback result
        // of false reports one refused message to the client.
        return whole ? 0 : kTempFail;
    }
    // The message is every byte up to the end of input; no lone dot ends it.
    std::string message((std::istreambuf_iterator<char>(std::cin)),
                        std::istreambuf_iterator<char>());
    // Only bad() marks a read error: reaching the end of input sets eofbit and failbit, which are
    // normal here.
    if (std::cin.bad()) {
        std::cerr << "sendmail: cannot read the message from standard input\n";
        return kTempFail;
    }
    return Deliver(context, message, context.options.sender, context.options.recipients);
}

}  // namespace
}  // namespace vantorel::tools

int main(int argc, char** argv) {
    // Unsyncing C and C++ streams before any I/O speeds the whole-input read.
    std::ios::sync_with_stdio(false);
    vantorel::tools::BinaryStandardStreams();
    return vantorel::tools::Run(argc, argv);
}
