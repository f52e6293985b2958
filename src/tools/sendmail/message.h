#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel::tools {

// What a caller of sendmail asked for on the command line.
struct SendmailOptions {
    bool local = false;                  // -local: keep every message on this machine
    bool recipientsFromHeaders = false;  // -t: To, Cc and Bcc name the recipients
    bool smtpSession = false;            // -bs: an SMTP dialogue on standard input and output
    std::string sender;                  // -f
    std::vector<std::string> recipients;
};

// Parses sendmail's command line (without the program name). Options of other sendmail
// programs that change nothing here (-i, -oi, -F name, ...) are accepted and ignored, so the
// command lines of PHP and of common mail libraries work unchanged. nullopt with `error` set for
// a command line that cannot be honoured.
std::optional<SendmailOptions> ParseSendmailOptions(const std::vector<std::string>& args,
                                                    std::string* error);

// The unfolded values of every header field of that name (any case) in the message's header.
std::vector<std::string> HeaderValues(std::string_view message, std::string_view name);

// The addresses of an address-list header value: "A <a@x>, b@y (Bee), list: c@z;" gives a@x,
// b@y and c@z.
std::vector<std::string> ParseAddresses(std::string_view value);

// The addresses of the To, Cc and Bcc fields, in that order.
std::vector<std::string> HeaderRecipients(std::string_view message);

// The message without its Bcc fields, as it must travel: a blind copy's address is for the
// envelope only.
std::string WithoutBcc(std::string_view message);

// Every line break as CR LF, as SMTP requires (PHP hands over bare LF).
std::string WithCrlf(std::string_view message);

}  // namespace vantorel::tools
