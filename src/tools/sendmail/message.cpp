#include "tools/sendmail/message.h"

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

// The header lines, each with its continuation lines joined, up to the first empty line.
std::vector<std::string> HeaderFields(std::string_view message) {
    std::vector<std::string> fields;
    std::size_t at = 0;
    while (at < message.size()) {
        std::size_t end = message.find('\n', at);
        if (end == std::string_view::npos) end = message.size();
        std::string_view line = message.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        at = end + 1;
        if (line.empty()) break;
        if ((line.front() == ' ' || line.front() == '\t') && !fields.empty()) {
            fields.back() += ' ';
            fields.back() += Trim(line);
        } else {
            fields.emplace_back(line);
        }
    }
    return fields;
}

bool IsField(std::string_view line, std::string_view name) {
    return line.size() > name.size() && line[name.size()] == ':' &&
           EqualsNoCase(line.substr(0, name.size()), name);
}

}  // namespace

std::optional<SendmailOptions> ParseSendmailOptions(const std::vector<std::string>& args,
                                                    std::string* error) {
    SendmailOptions options;
    bool onlyRecipients = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (onlyRecipients || arg.size() < 2 || arg[0] != '-') {
            if (!arg.empty()) options.recipients.push_back(arg);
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
            if (error) *error = "sendmail: the mode " + arg + " is not supported";
            return std::nullopt;
        } else if (arg[1] == 'f' || arg[1] == 'r') {
            if (arg.size() > 2) {
                options.sender = arg.substr(2);
            } else if (i + 1 < args.size()) {
                options.sender = args[++i];
            } else {
                if (error) *error = "sendmail: " + arg + " needs the sender's address";
                return std::nullopt;
            }
        } else if (TakesValue(arg[1]) && arg.size() == 2) {
            ++i;  // its value follows as the next word
        }
    }
    return options;
}

std::vector<std::string> HeaderValues(std::string_view message, std::string_view name) {
    std::vector<std::string> values;
    for (const std::string& field : HeaderFields(message)) {
        if (IsField(field, name)) values.push_back(Trim(field.substr(name.size() + 1)));
    }
    return values;
}

std::vector<std::string> ParseAddresses(std::string_view value) {
    std::vector<std::string> addresses;
    std::string current;
    std::string angle;
    bool quoted = false;
    bool inAngle = false;
    bool sawAngle = false;
    int comment = 0;
    auto finish = [&] {
        std::string address = Trim(sawAngle ? angle : current);
        if (!address.empty()) addresses.push_back(address);
        current.clear();
        angle.clear();
        sawAngle = false;
    };
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (quoted) {
            if (c == '\\' && i + 1 < value.size()) {
                current += value[++i];
            } else if (c == '"') {
                quoted = false;
            }
            continue;
        }
        if (comment > 0) {
            if (c == '(') ++comment;
            if (c == ')') --comment;
            continue;
        }
        if (inAngle) {
            if (c == '>') {
                inAngle = false;
            } else {
                angle += c;
            }
            continue;
        }
        switch (c) {
            case '"':
                quoted = true;
                break;
            case '(':
                comment = 1;
                break;
            case '<':
                inAngle = true;
                sawAngle = true;
                angle.clear();
                break;
            case ':':  // "list name:" opens a group; its members follow
                current.clear();
                break;
            case ',':
            case ';':
                finish();
                break;
            case ' ':
            case '\t':
                break;
            default:
                current += c;
        }
    }
    finish();
    return addresses;
}

std::vector<std::string> HeaderRecipients(std::string_view message) {
    std::vector<std::string> recipients;
    for (const char* name : {"To", "Cc", "Bcc"}) {
        for (const std::string& value : HeaderValues(message, name)) {
            for (std::string& address : ParseAddresses(value))
                recipients.push_back(std::move(address));
        }
    }
    return recipients;
}

std::string WithoutBcc(std::string_view message) {
    std::string out;
    out.reserve(message.size());
    std::size_t at = 0;
    bool dropping = false;
    while (at < message.size()) {
        std::size_t end = message.find('\n', at);
        end = end == std::string_view::npos ? message.size() : end + 1;
        std::string_view line = message.substr(at, end - at);
        std::string_view bare = line;
        while (!bare.empty() && (bare.back() == '\n' || bare.back() == '\r'))
            bare.remove_suffix(1);
        if (bare.empty()) {
            out.append(message.substr(at));  // the body travels untouched
            break;
        }
        const bool continuation = line.front() == ' ' || line.front() == '\t';
        if (!continuation) dropping = IsField(bare, "Bcc");
        if (!dropping) out.append(line);
        at = end;
    }
    return out;
}

std::string WithCrlf(std::string_view message) {
    std::string out;
    out.reserve(message.size() + message.size() / 32);
    for (std::size_t i = 0; i < message.size(); ++i) {
        const char c = message[i];
        if (c == '\n' && (i == 0 || message[i - 1] != '\r')) {
            out += "\r\n";
        } else if (c == '\r' && (i + 1 == message.size() || message[i + 1] != '\n')) {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace vantorel::tools
