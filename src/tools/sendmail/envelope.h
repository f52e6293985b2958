#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/sendmail/mail_config.h"

namespace vantorel::tools {

// Everything a relayed message puts on the wire: the SMTP client builds "MAIL FROM:<sender>" and
// one "RCPT TO:<recipient>" per recipient, then sends `message`.
struct Envelope {
    std::string sender;
    std::vector<std::string> recipients;
    std::string message;
};

// The envelope of one message to relay. `recipients` come from the caller (arguments or the
// SMTP dialogue); with `fromHeaders` the To, Cc and Bcc fields add theirs. An empty `sender`
// is taken from the From field. The configuration's forced sender and recipient and its default
// domain apply. nullopt with `error` for a message that must not be sent: no recipients, an
// address field that is not a valid address list, or an address the dialogue cannot carry.
std::optional<Envelope> PrepareRelay(const MailConfig& config, std::string_view message,
                                     std::string sender, std::vector<std::string> recipients,
                                     bool fromHeaders, std::string* error);

// The sender named by the From field, or "" when it names none.
std::string HeaderSender(std::string_view message);

}  // namespace vantorel::tools
