/*
 * Builds shell-link bytes in memory so the link reader can be tested without the Windows shell.
 * Put writes numbers little-endian and Wide widens ASCII to UTF-16; MakeShellLink appends the
 * header with its flags, a one-item id list, a LinkInfo block whose offsets follow from the pieces
 * before them, the optional strings, and a closing zero.
 */
#include "support/shell_link_maker.h"

#include <cstdint>

namespace vantorel::test {

namespace {

void Put(std::string& out, std::uint32_t value, int width) {
    // Least significant byte first: Put(out, 0x4C, 4) appends 4C 00 00 00.
    for (int i = 0; i < width; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// ASCII-only test texts as UTF-16.
std::string Wide(const std::string& text) {
    std::string out;
    for (char c : text) {
        out += c;
        out += '\0';
    }
    return out;
}

}  // namespace

std::string MakeShellLink(const std::string& target, bool unicodePath, const std::string& arguments,
                          const std::string& workingDir) {
    std::uint32_t flags = 0x01 | 0x02 | 0x80;  // item id list, LinkInfo, Unicode strings
    if (!workingDir.empty()) flags |= 0x10;
    if (!arguments.empty()) flags |= 0x20;
    std::string out;
    Put(out, 0x4C, 4);
    out += std::string("\x01\x14\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16);
    Put(out, flags, 4);
    // Pads the header with zeros up to 0x4C bytes, the size written first.
    out.append(0x4C - out.size(), '\0');

    const std::string idList(
        "\x05\x00"
        "abc",
        5);  // one opaque item; the terminator follows
    // Size 7: the 5-byte item plus the 2-byte zero terminator written after it.
    Put(out, static_cast<std::uint32_t>(idList.size() + 2), 2);
    out += idList;
    Put(out, 0, 2);

    // Offsets count from the block's start, including the 4-byte size put in front of info later:
    // 4 plus six 4-byte fields make 0x1C, and the two Unicode fields add 8.
    const std::uint32_t headerSize = unicodePath ? 0x24 : 0x1C;
    const std::string volume =
        std::string("\x10\x00\x00\x00\x03\x00\x00\x00\x00\x00\x00\x00\x10\x00\x00\x00", 16);
    const std::uint32_t volumeAt = headerSize;
    const std::uint32_t baseAt = volumeAt + static_cast<std::uint32_t>(volume.size());
    // An ANSI path the reader must not prefer over the Unicode one.
    const std::string ansi = unicodePath ? std::string("C:\\WRONG") : target;
    // The suffix is an empty string right after the path's terminator, and the wide path follows
    // it: for the 8-byte "C:\WRONG", suffixAt is baseAt + 9 and wideAt baseAt + 10.
    const std::uint32_t suffixAt = baseAt + static_cast<std::uint32_t>(ansi.size()) + 1;
    const std::uint32_t wideAt = suffixAt + 1;
    std::string info;
    Put(info, headerSize, 4);
    Put(info, 0x1, 4);  // volume id and local base path
    Put(info, volumeAt, 4);
    Put(info, baseAt, 4);
    Put(info, 0, 4);
    Put(info, suffixAt, 4);
    if (unicodePath) {
        Put(info, wideAt, 4);
        Put(info, 0, 4);
    }
    info += volume + ansi + '\0' + '\0';
    if (unicodePath) info += Wide(target) + std::string(2, '\0');
    Put(out, static_cast<std::uint32_t>(info.size() + 4), 4);
    out += info;

    for (const std::string* text : {&workingDir, &arguments}) {
        if (text->empty()) continue;
        // The count is in characters; each character takes two bytes once widened.
        Put(out, static_cast<std::uint32_t>(text->size()), 2);
        out += Wide(*text);
    }
    Put(out, 0, 4);  // no extra data blocks
    return out;
}

}  // namespace vantorel::test
