// The mail program on any bytes. The input is a command line (arguments separated by 0x1F), a
// 0x1E, then the message, or with -bs the SMTP dialogue. Whatever they hold, no envelope address
// and so no "MAIL FROM"/"RCPT TO" line the client builds carries a CR, a LF or a NUL, every line
// of the message it sends ends with CR LF, and no Bcc field travels in the header.
#include <sstream>

#include "core/settings/text.h"
#include "fuzz/fuzz_panel.h"
#include "tools/sendmail/envelope.h"
#include "tools/sendmail/message.h"
#include "tools/sendmail/smtp_session.h"

namespace {

using namespace vantorel;
using namespace vantorel::tools;

bool HasLineBreak(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

void CheckRelay(std::string_view message, const std::string& sender,
                const std::vector<std::string>& recipients, bool fromHeaders) {
    MailConfig config;
    config.hostname = "localhost";
    config.defaultDomain = "localhost";
    auto envelope = PrepareRelay(config, message, sender, recipients, fromHeaders, nullptr);
    if (!envelope) return;
    fuzz::Require(!HasLineBreak(envelope->sender), "the sender holds no line break");
    fuzz::Require(!envelope->recipients.empty(), "a relayed message has recipients");
    for (const std::string& recipient : envelope->recipients)
        fuzz::Require(!HasLineBreak(recipient), "no recipient holds a line break");
    const std::string& sent = envelope->message;
    std::vector<std::string> fields;  // the header as its reader unfolds it
    bool header = true;
    for (std::size_t at = 0; at < sent.size();) {
        const std::size_t end = sent.find("\r\n", at);
        fuzz::Require(end != std::string::npos, "the message ends with CR LF");
        const std::string_view line = std::string_view(sent).substr(at, end - at);
        fuzz::Require(!HasLineBreak(line), "each line of the message ends with CR LF only");
        if (line.empty()) header = false;
        if (header && !fields.empty() && (line.front() == ' ' || line.front() == '\t')) {
            fields.back() += line;
        } else if (header) {
            fields.emplace_back(line);
        }
        at = end + 2;
    }
    for (const std::string& field : fields) {
        const std::size_t colon = field.find(':');
        if (colon == std::string::npos) continue;
        std::string name = Lower(field.substr(0, colon));
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
            name.pop_back();
        fuzz::Require(name != "bcc", "no Bcc field is sent");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\x1E');
    if (split == std::string_view::npos) return 0;
    std::vector<std::string> args;
    for (std::size_t at = 0; at <= split;) {
        const std::size_t end = std::min(input.find('\x1F', at), split);
        // An argument vector cannot hold a NUL: it would end the argument there.
        std::string arg(input.substr(at, end - at));
        args.push_back(arg.substr(0, arg.find('\0')));
        at = end + 1;
    }
    const std::string_view rest = input.substr(split + 1);
    auto options = ParseSendmailOptions(args, nullptr);
    if (!options) return 0;
    if (!options->smtpSession) {
        CheckRelay(rest, options->sender, options->recipients, options->recipientsFromHeaders);
        return 0;
    }
    std::istringstream in{std::string(rest)};
    std::ostringstream out;
    SmtpSession(in, out, "localhost",
                [](const std::string& message, const std::string& sender,
                   const std::vector<std::string>& recipients) {
                    fuzz::Require(!HasLineBreak(sender), "a dialogue's sender has no line break");
                    for (const std::string& recipient : recipients)
                        fuzz::Require(!HasLineBreak(recipient), "nor has a recipient");
                    CheckRelay(message, sender, recipients, false);
                    return true;
                });
    return 0;
}
