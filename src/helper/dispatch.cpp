/*
 * Checks each helper request word by word and hands it on only when every argument fits a narrow
 * shape. Dispatch picks the command from the first word, runs its checks, and then calls
 * RewriteSystemHosts, AddAuthority or RemoveAuthority. A failed check returns status 2 with a
 * message beginning "refused: " before any of them is called.
 */
#include <cstddef>
#include <string_view>

#include "helper/helper.h"

namespace vantorel {

namespace {

constexpr const char* kUsage =
    "usage: vantorel-helper hosts-write PREFIX ADDRESS NAME... | hosts-remove PREFIX | "
    "trust-add ID (PEM on standard input) | trust-remove ID | serve";
constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
constexpr std::string_view kEnd = "-----END CERTIFICATE-----";

Outcome Refuse(const std::string& why) {
    return {2, "refused: " + why};
}

// The authority's id: the start of its SHA-256 in hexadecimal.
bool IsAuthorityId(std::string_view id) {
    // Lower-case hexadecimal only, 1 to 64 characters; 64 is the full length of a SHA-256 in hex.
    if (id.empty() || id.size() > 64) return false;
    for (char c : id) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

// Exactly one PEM certificate block: the markers on lines of their own and base64 between them,
// nothing before, nothing after but the last line end.
bool IsOneCertificate(std::string_view pem) {
    // The size is checked first, so oversized input is never scanned.
    if (pem.size() > kMaxCertificate) return false;
    std::size_t lines = 0, bodyLines = 0;
    bool ended = false;
    while (!pem.empty()) {
        std::size_t cut = pem.find('\n');
        std::string_view line = pem.substr(0, cut);
        pem = cut == std::string_view::npos ? std::string_view() : pem.substr(cut + 1);
        // Lines may end in CRLF. The newline of the last line leaves an empty remainder and ends
        // the loop, but any line after the END marker is refused, even an empty one.
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (ended) return false;
        if (lines++ == 0) {
            if (line != kBegin) return false;
        } else if (line == kEnd) {
            ended = true;
        } else {
            // Body lines must be 1-76 characters of the base64 alphabet, '=' included.
            if (line.empty() || line.size() > 76) return false;
            for (char c : line) {
                const bool base64 = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                    (c >= '0' && c <= '9') || c == '+' || c == '/' || c == '=';
                if (!base64) return false;
            }
            ++bodyLines;
        }
    }
    return ended && bodyLines > 0;
}

Outcome RefusePrefix() {
    return Refuse("PREFIX must be 1-" + std::to_string(kMaxServicePrefix) +
                  " characters of 0-9, a-f and _");
}

Outcome HostsWrite(const std::vector<std::string>& words) {
    // At least four words: the command, PREFIX, ADDRESS and one name. The names start at words[3].
    if (words.size() < 4) return Refuse("hosts-write needs PREFIX ADDRESS NAME...");
    if (!IsServicePrefix(words[1])) return RefusePrefix();
    if (!IsDottedIpv4(words[2])) return Refuse("ADDRESS must be a dotted IPv4 address");
    if (words.size() - 3 > kMaxHostNames)
        return Refuse("at most " + std::to_string(kMaxHostNames) + " names");
    HostsSectionText section{words[1], words[2], {words.begin() + 3, words.end()}};
    for (std::size_t i = 0; i < section.names.size(); ++i) {
        if (!IsHostName(section.names[i])) {
            // Names are numbered from 1 in the message, so the third name given is reported as
            // NAME 3.
            return Refuse("NAME " + std::to_string(i + 1) +
                          " is not a host name (letters, digits, '-' and '.', labels of 1-63 "
                          "characters, at most 253, not starting with '-' or '.')");
        }
    }
    return RewriteSystemHosts(section, true);
}

}  // namespace

Outcome Dispatch(const std::vector<std::string>& words, const std::string& input) {
    const std::string command = words.empty() ? "" : words[0];
    if (command == "hosts-write") return HostsWrite(words);
    // hosts-remove and the trust commands need exactly one argument; any other count or command
    // falls through to the usage refusal.
    if (command == "hosts-remove" && words.size() == 2) {
        if (!IsServicePrefix(words[1])) return RefusePrefix();
        // A section with no address and no names, passed with withSection false, removes that
        // prefix's section.
        return RewriteSystemHosts({words[1], "", {}}, false);
    }
    if ((command == "trust-add" || command == "trust-remove") && words.size() == 2) {
        if (!IsAuthorityId(words[1])) return Refuse("ID must be 1-64 characters of 0-9 and a-f");
        if (command == "trust-remove") return RemoveAuthority(words[1]);
        // Only trust-add reads the input. The ID is checked first, so a bad ID is refused without
        // looking at the certificate.
        if (!IsOneCertificate(input)) {
            return Refuse("standard input must be one PEM CERTIFICATE block of at most " +
                          std::to_string(kMaxCertificate) + " bytes");
        }
        return AddAuthority(words[1], input);
    }
    return Refuse(kUsage);
}

}  // namespace vantorel
