#include "tools/sendmail/message.h"

#include <algorithm>

#include "core/settings/text.h"

namespace vantorel::tools {

namespace {

// Options of other sendmail programs that take a value, either attached or as the next word.
bool TakesValue(char option) {
    switch (option) {
        case 'B':
        case 'C':
        case 'F':
        case 'L':
        case 'N':
        case 'O':
        case 'R':
        case 'V':
        case 'X':
        case 'h':
        case 'p':
        case 'q':
            return true;
        default:
            return false;
    }
}

// The message's lines, whatever ends them (see message.h).
std::vector<std::string_view> MessageLines(std::string_view message) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < message.size(); ++i) {
        const char c = message[i];
        if (c != '\r' && c != '\n' && c != '\0') continue;
        lines.push_back(message.substr(start, i - start));
        if (c == '\r' && i + 1 < message.size() && message[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < message.size()) lines.push_back(message.substr(start));
    return lines;
}

bool IsContinuation(std::string_view line) {
    return !line.empty() && (line.front() == ' ' || line.front() == '\t');
}

// A header field with its continuation lines joined, and how many lines it spans.
struct HeaderField {
    std::string text;
    std::size_t lines = 0;
};

// The fields of the header: the lines up to the first empty one.
std::vector<HeaderField> HeaderFields(const std::vector<std::string_view>& lines) {
    std::vector<HeaderField> fields;
    for (std::string_view line : lines) {
        if (line.empty()) break;
        if (IsContinuation(line) && !fields.empty()) {
            fields.back().text += ' ';
            fields.back().text += Trim(line);
            ++fields.back().lines;
        } else {
            fields.push_back({std::string(line), 1});
        }
    }
    return fields;
}

// The length of "Name:" (blanks before the colon allowed, as older mail writes them) at the
// start of `line`; 0 when the line is not a field of that name.
std::size_t FieldPrefix(std::string_view line, std::string_view name) {
    if (line.size() <= name.size() || !EqualsNoCase(line.substr(0, name.size()), name)) return 0;
    std::size_t at = name.size();
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
        ++at;
    return at < line.size() && line[at] == ':' ? at + 1 : 0;
}

bool IsControl(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

// The pieces of an address list, comments left out.
struct Token {
    enum Kind { Word, Quoted, Literal, Special } kind;
    std::string text;  // a Special's one character
};

bool IsWordChar(char c) {
    return c != ' ' && c != '\t' && std::string_view("()<>[]:;@\\,\"").find(c) == std::string::npos;
}

std::optional<std::vector<Token>> Tokenize(std::string_view value) {
    std::vector<Token> tokens;
    for (std::size_t i = 0; i < value.size();) {
        const char c = value[i];
        if (c == ' ' || c == '\t') {
            ++i;
        } else if (c == '(') {
            int depth = 0;
            do {
                if (i == value.size()) return std::nullopt;
                const char d = value[i++];
                if (d == '\\') {
                    if (i == value.size()) return std::nullopt;
                    ++i;
                } else if (d == '(') {
                    ++depth;
                } else if (d == ')') {
                    --depth;
                }
            } while (depth > 0);
        } else if (c == '"') {
            std::string text;
            for (++i;; ++i) {
                if (i == value.size()) return std::nullopt;
                if (value[i] == '"') break;
                if (value[i] == '\\' && ++i == value.size()) return std::nullopt;
                text += value[i];
            }
            ++i;
            tokens.push_back({Token::Quoted, std::move(text)});
        } else if (c == '[') {
            const std::size_t close = value.find(']', i);
            if (close == std::string_view::npos ||
                value.substr(i + 1, close - i - 1).find_first_of("[\\") != std::string_view::npos)
                return std::nullopt;
            tokens.push_back({Token::Literal, std::string(value.substr(i, close + 1 - i))});
            i = close + 1;
        } else if (std::string_view("<>:;@,").find(c) != std::string_view::npos) {
            tokens.push_back({Token::Special, std::string(1, c)});
            ++i;
        } else if (IsWordChar(c)) {
            const std::size_t start = i;
            while (i < value.size() && IsWordChar(value[i]))
                ++i;
            tokens.push_back({Token::Word, std::string(value.substr(start, i - start))});
        } else {
            return std::nullopt;  // a stray ')', ']' or backslash
        }
    }
    return tokens;
}

// RFC 5322's address-list grammar over the tokens.
class AddressParser {
  public:
    explicit AddressParser(const std::vector<Token>& tokens) : t_(tokens) {}

    std::optional<std::vector<std::string>> List() {
        std::vector<std::string> addresses;
        while (p_ < t_.size()) {
            if (At(',')) {  // empty members, as older mail writes them
                ++p_;
                continue;
            }
            if (!Entry(addresses) || (p_ < t_.size() && !At(','))) return std::nullopt;
        }
        return addresses;
    }

  private:
    bool At(char special) const {
        return p_ < t_.size() && t_[p_].kind == Token::Special && t_[p_].text[0] == special;
    }
    bool AtWord() const {
        return p_ < t_.size() && (t_[p_].kind == Token::Word || t_[p_].kind == Token::Quoted);
    }

    // A mailbox, or a group: a phrase of words, a colon, mailboxes and a semicolon.
    bool Entry(std::vector<std::string>& addresses) {
        const std::size_t start = p_;
        while (AtWord())
            ++p_;
        if (p_ == start || !At(':')) {
            p_ = start;
            return Mailbox(addresses);
        }
        ++p_;
        while (!At(';')) {
            if (p_ == t_.size()) return true;  // a group left open at the end
            if (At(',')) {
                ++p_;
                continue;
            }
            if (!Mailbox(addresses) || !(At(',') || At(';') || p_ == t_.size())) return false;
        }
        ++p_;
        return true;
    }

    // An address, or a display name and an address in angle brackets. The name may hold "@" and
    // dots, as senders write "a@x <a@x>"; it is never part of the address.
    bool Mailbox(std::vector<std::string>& addresses) {
        const std::size_t start = p_;
        while (AtWord() || At('@'))
            ++p_;
        if (At('<')) {
            ++p_;
            auto address = AddrSpec();
            if (!address || !At('>')) return false;
            ++p_;
            addresses.push_back(std::move(*address));
            return true;
        }
        p_ = start;
        auto address = AddrSpec();
        if (!address) return false;
        addresses.push_back(std::move(*address));
        return true;
    }

    // local-part ["@" domain]; a local part that needs quotes keeps them.
    std::optional<std::string> AddrSpec() {
        if (!AtWord()) return std::nullopt;
        const Token& local = t_[p_++];
        std::string address = local.text;
        if (local.kind == Token::Quoted &&
            (local.text.empty() ||
             !std::all_of(local.text.begin(), local.text.end(), IsWordChar))) {
            address = "\"" + ReplaceAll(ReplaceAll(local.text, "\\", "\\\\"), "\"", "\\\"") + "\"";
        }
        if (!At('@')) return address;
        ++p_;
        if (p_ == t_.size() || (t_[p_].kind != Token::Word && t_[p_].kind != Token::Literal))
            return std::nullopt;
        return address + "@" + t_[p_++].text;
    }

    const std::vector<Token>& t_;
    std::size_t p_ = 0;
};

}  // namespace

std::optional<SendmailOptions> ParseSendmailOptions(const std::vector<std::string>& args,
                                                    std::string* error) {
    auto refuse = [&](std::string text) {
        if (error) *error = "sendmail: " + std::move(text);
        return std::nullopt;
    };
    // A line break in an argument would end up in the header or the SMTP dialogue.
    for (const std::string& arg : args) {
        if (arg.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
            return refuse("an argument holds a line break");
    }
    SendmailOptions options;
    bool onlyRecipients = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (onlyRecipients || arg.size() < 2 || arg[0] != '-') {
            auto addresses = ParseAddresses(arg);
            if (!addresses) return refuse("the recipient " + arg + " is not a valid address");
            for (std::string& address : *addresses)
                options.recipients.push_back(std::move(address));
            continue;
        }
        if (arg == "--") {
            onlyRecipients = true;
        } else if (arg == "-local") {
            options.local = true;
        } else if (arg == "-t") {
            options.recipientsFromHeaders = true;
        } else if (arg == "-bs") {
            options.smtpSession = true;
        } else if (arg == "-bm" || arg == "-i" || arg.rfind("-o", 0) == 0) {
            // -bm is the default mode; -oi (like -i) turns off the lone-dot end of input, which
            // this program never applies: a message is everything up to the end of input.
        } else if (arg[1] == 'b') {
            return refuse("the mode " + arg + " is not supported");
        } else if (arg[1] == 'f' || arg[1] == 'r') {
            std::string sender;
            if (arg.size() > 2) {
                sender = arg.substr(2);
            } else if (i + 1 < args.size()) {
                sender = args[++i];
            } else {
                return refuse(arg + " needs the sender's address");
            }
            auto addresses = ParseAddresses(sender);
            if (!addresses || addresses->size() > 1)
                return refuse("the sender " + sender + " is not one valid address");
            options.sender = addresses->empty() ? "" : addresses->front();
        } else if (TakesValue(arg[1]) && arg.size() == 2) {
            ++i;  // its value follows as the next word
        }
    }
    return options;
}

std::vector<std::string> HeaderValues(std::string_view message, std::string_view name) {
    std::vector<std::string> values;
    for (const HeaderField& field : HeaderFields(MessageLines(message))) {
        if (const std::size_t prefix = FieldPrefix(field.text, name))
            values.push_back(Trim(std::string_view(field.text).substr(prefix)));
    }
    return values;
}

std::optional<std::vector<std::string>> ParseAddresses(std::string_view value) {
    if (std::any_of(value.begin(), value.end(), [](char c) { return c != '\t' && IsControl(c); }))
        return std::nullopt;
    auto tokens = Tokenize(value);
    if (!tokens) return std::nullopt;
    return AddressParser(*tokens).List();
}

std::optional<std::vector<std::string>> HeaderRecipients(std::string_view message,
                                                         std::string* error) {
    std::vector<std::string> recipients;
    for (const char* name : {"To", "Cc", "Bcc"}) {
        for (const std::string& value : HeaderValues(message, name)) {
            auto addresses = ParseAddresses(value);
            if (!addresses) {
                if (error)
                    *error = std::string("the ") + name + " field is not a valid address list";
                return std::nullopt;
            }
            for (std::string& address : *addresses)
                recipients.push_back(std::move(address));
        }
    }
    return recipients;
}

std::string RelayedMessage(std::string_view message) {
    std::string out;
    out.reserve(message.size() + message.size() / 32 + 2);
    const std::vector<std::string_view> lines = MessageLines(message);
    std::size_t at = 0;
    // A field is judged as a whole, as its reader unfolds it: "Bcc" with " : x" below is one.
    for (const HeaderField& field : HeaderFields(lines)) {
        const bool keep = FieldPrefix(field.text, "Bcc") == 0;
        for (const std::size_t end = at + field.lines; at < end; ++at) {
            if (!keep) continue;
            out.append(lines[at]);
            out += "\r\n";
        }
    }
    for (; at < lines.size(); ++at) {
        out.append(lines[at]);
        out += "\r\n";
    }
    return out;
}

bool IsEnvelopeAddress(std::string_view address) {
    return !address.empty() && std::none_of(address.begin(), address.end(), [](char c) {
        return IsControl(c) || c == '<' || c == '>';
    });
}

}  // namespace vantorel::tools
