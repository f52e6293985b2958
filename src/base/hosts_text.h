#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The text of a root folder's section of the hosts file, and the checks of what may go into one.
// The panel and the privileged helper both rewrite the file with it, so a section written by one
// is found and removed by the other byte for byte.

namespace vantorel {

// The section's markers. `prefix` is the root folder's ServicePrefix, so panels in several root
// folders can share one hosts file.
std::string HostsStartMarker(std::string_view prefix);
std::string HostsEndMarker(std::string_view prefix);

// What the section says: every name at one address.
struct HostsSectionText {
    std::string prefix;
    std::string address;
    std::vector<std::string> names;
    // The line end when the file has none of its own to copy.
    std::string lineEnd = "\n";
};

// The hosts file's new content: `content` without that prefix's sections, with a fresh section on
// top when `withSection`. Every byte of the user's part stays as it was (line ends, byte-order
// mark, blank lines, spacing), except that a fresh section comments out "::" localhost lines with
// a mark by which the removal gives them back as they were. A start marker without an end marker
// after it is removed alone.
std::string RewriteHostsText(std::string_view content, const HostsSectionText& section,
                             bool withSection);

// A rewrite in place writes a shorter content padded with line ends to the old length and
// shortens the file after, noting the content first. A rewrite cut off in between left the noted
// content and padding only: that content is what the file holds, as the user's own trailing blank
// lines would otherwise be. `onDisk` as it stands in every other case.
std::string CompletedHostsText(const std::optional<std::string>& pending,
                               const std::string& onDisk);

// What the privileged helper accepts, so that nothing it is handed can add a line, a comment or
// an option to the hosts file. A ServicePrefix is the hexadecimal MD5 of the root folder and an
// underscore.
constexpr std::size_t kMaxServicePrefix = 64;
constexpr std::size_t kMaxHostNames = 2000;
bool IsServicePrefix(std::string_view text);
// Four decimal numbers 0-255 joined by dots, without leading zeros (read as octal by some).
bool IsDottedIpv4(std::string_view text);
// A host name of letters, digits and hyphens in dot-separated labels of 1-63 characters, at most
// 253 in all, beginning with neither a hyphen nor a dot. Internationalised names come as their
// ASCII ("xn--") form.
bool IsHostName(std::string_view text);

}  // namespace vantorel
