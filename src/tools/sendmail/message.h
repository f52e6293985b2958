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
// command lines of PHP and of common mail libraries work unchanged. Each recipient argument is
// an address list; -f names one address. nullopt with `error` set for a command line that cannot
// be honoured, or one whose arguments hold a line break or addresses that are not valid.
std::optional<SendmailOptions> ParseSendmailOptions(const std::vector<std::string>& args,
                                                    std::string* error);

// A message's lines end at CR LF, a bare LF, a bare CR or a NUL: every part of the program
// reads them so, and the relay sends each of them ended by CR LF, so a bare CR can never be one
// line to us and two to the server that receives it.

// The unfolded values of every header field of that name (any case) in the message's header.
std::vector<std::string> HeaderValues(std::string_view message, std::string_view name);

// The addresses of an RFC 5322 address list: "A <a@x>, b@y (Bee), list: c@z;" gives a@x, b@y
// and c@z. Quoted strings and comments are taken apart properly, and only a phrase before a
// colon opens a group: in "a@x Bcc: b@y" nothing is a group and the list is not valid. nullopt
// for a value that is not an address list (or holds a control character).
std::optional<std::vector<std::string>> ParseAddresses(std::string_view value);

// The addresses of the To, Cc and Bcc fields, in that order; nullopt with `error` naming the
// field when one of them is not a valid address list.
std::optional<std::vector<std::string>> HeaderRecipients(std::string_view message,
                                                         std::string* error);

// The message as it travels: each line ended by CR LF, and the header without its Bcc fields (a
// blind copy's address is for the envelope only).
std::string RelayedMessage(std::string_view message);

// An address the SMTP dialogue can carry inside <...>: not empty, no control character (CR, LF,
// NUL above all) and no angle bracket.
bool IsEnvelopeAddress(std::string_view address);

}  // namespace vantorel::tools
