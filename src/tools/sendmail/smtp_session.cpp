/*
 * Runs a minimal SMTP server dialogue over a pair of streams, one command line at a time, with
 * `sender`, `recipients` and `hasSender` holding the open transaction. MAIL FROM opens a
 * transaction and drops any earlier recipients, RCPT TO needs a sender, and DATA needs both. DATA
 * then collects dot-unstuffed lines up to a lone "." and passes the message to the delivery
 * callback, whose result picks the reply. PathArgument pulls out and checks the address in MAIL
 * FROM and RCPT TO lines through ParseAddresses.
 */
#include "tools/sendmail/smtp_session.h"

#include "core/settings/text.h"
#include "tools/sendmail/message.h"

namespace vantorel::tools {

namespace {

// The address inside "MAIL FROM:<a@b> SIZE=10" or "RCPT TO: <c@d>"; "" for the null path <>,
// nullopt for anything that is not one valid address.
std::optional<std::string> PathArgument(const std::string& line, std::size_t from) {
    // `from` is the length of the command prefix, so `rest` is the trimmed text after the colon: "
    // <c@d>" becomes "<c@d>".
    const std::string rest = Trim(std::string_view(line).substr(from));
    const std::size_t open = rest.find('<');
    // The '>' is searched only after the '<', so a stray '>' before it is not taken as the end.
    const std::size_t close = rest.find('>', open == std::string::npos ? 0 : open);
    // With both brackets the path lies between them and parameters after '>' are ignored ("<a@b>
    // SIZE=10" gives "a@b"); without them the first word is taken, so "a@b SIZE=10" gives "a@b"
    // too.
    const std::string path = open != std::string::npos && close != std::string::npos
                                 ? rest.substr(open + 1, close - open - 1)
                                 : rest.substr(0, rest.find(' '));
    // "<>" yields "" without parsing; MAIL FROM accepts it as the null sender and RCPT TO refuses
    // it.
    if (path.empty()) return path;
    auto addresses = ParseAddresses(path);
    // A parse failure or several addresses ("a@b, c@d") are refused alike: exactly one is
    // required.
    if (!addresses || addresses->size() != 1) return std::nullopt;
    return addresses->front();
}

}  // namespace

bool SmtpSession(std::istream& in, std::ostream& out, const std::string& hostname,
                 const SessionDelivery& deliver) {
    // Each reply is flushed at once because the client waits for it before sending the next
    // command.
    auto reply = [&](const std::string& text) { out << text << "\r\n" << std::flush; };
    reply("220 " + hostname + " Vantorel sendmail ready");
    std::string sender;
    std::vector<std::string> recipients;
    bool hasSender = false;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The trailing CR is already gone, so any CR left lies inside the line; the string_view
        // has length 2 so that the NUL is searched for as well.
        if (line.find_first_of(std::string_view("\r\0", 2)) != std::string::npos) {
            reply("501 5.5.2 a command line may not hold a bare CR or a NUL");
            continue;
        }
        // The verb is the text up to the first space, upper-cased, so "ehlo x" matches EHLO; MAIL
        // FROM and RCPT TO are two words and are matched below as case-insensitive prefixes.
        const std::string verb = Upper(line.substr(0, line.find(' ')));
        if (verb == "HELO" || verb == "EHLO") {
            reply("250 " + hostname);
        } else if (EqualsNoCase(line.substr(0, 10), "MAIL FROM:")) {
            // 10 is the length of "MAIL FROM:".
            auto path = PathArgument(line, 10);
            if (!path) {
                reply("501 5.1.7 the sender is not one valid address");
                continue;
            }
            sender = *path;
            // A new MAIL FROM starts a fresh transaction, so recipients from an unfinished one are
            // dropped.
            recipients.clear();
            hasSender = true;
            reply("250 2.1.0 OK");
        } else if (EqualsNoCase(line.substr(0, 8), "RCPT TO:")) {
            if (!hasSender) {
                reply("503 5.5.1 MAIL FROM first");
                continue;
            }
            // 8 is the length of "RCPT TO:".
            auto path = PathArgument(line, 8);
            if (!path || path->empty()) {
                reply("501 5.1.3 the recipient is not one valid address");
                continue;
            }
            recipients.push_back(*path);
            reply("250 2.1.5 OK");
        } else if (verb == "DATA") {
            if (!hasSender || recipients.empty()) {
                reply("503 5.5.1 MAIL FROM and RCPT TO first");
                continue;
            }
            reply("354 End data with <CR><LF>.<CR><LF>");
            std::string message;
            bool ended = false;
            for (std::string data; std::getline(in, data);) {
                if (!data.empty() && data.back() == '\r') data.pop_back();
                if (data == ".") {
                    ended = true;
                    break;
                }
                // Dot-unstuffing: "..x" becomes ".x". Every line is stored with CRLF, whether it
                // arrived with LF or CRLF.
                message += (data.rfind("..", 0) == 0 ? data.substr(1) : data) + "\r\n";
            }
            // Input ended before the closing ".": nothing is delivered and no reply is sent.
            if (!ended) return false;
            const bool kept = deliver(message, sender, recipients);
            // 451 is a temporary failure, so the client may send the message again later.
            reply(kept ? "250 2.0.0 OK" : "451 4.3.0 the message was neither kept nor sent");
            // After DATA the transaction is over; another message needs MAIL FROM again.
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
            return true;
        } else {
            reply("502 5.5.2 command not implemented");
        }
    }
    // Input that ends between commands without QUIT still counts as a normal end.
    return true;
}

}  // namespace vantorel::tools
