/*
 * Reads a Windows shell link (.lnk) and pulls out its target path, working folder and arguments.
 * Reader makes bounds-checked little-endian reads and turns ANSI text (through ConvertToUtf8 with
 * the given code page) and UTF-16 text into UTF-8. LinkInfoPath builds the target from the
 * LinkInfo structure. ParseShellLink checks the header, steps over the optional sections in order
 * and fills a ShellLink, giving nullopt when no target is found.
 */
#include "platform/shell_link.h"

#include <cstdint>

#include "platform/text_codec.h"

namespace vantorel {

namespace {

// Bits of the header's flags word at offset 20, each telling that its section is present.
constexpr std::uint32_t kHasIdList = 0x01;
constexpr std::uint32_t kHasLinkInfo = 0x02;
constexpr std::uint32_t kHasName = 0x04;
constexpr std::uint32_t kHasRelativePath = 0x08;
constexpr std::uint32_t kHasWorkingDir = 0x10;
constexpr std::uint32_t kHasArguments = 0x20;
constexpr std::uint32_t kIsUnicode = 0x80;

// The header's own size, which its first word must hold; the sections start right after it.
constexpr std::size_t kHeaderSize = 0x4C;
// {00021401-0000-0000-C000-000000000046} as stored.
constexpr std::string_view kLinkClsid(
    "\x01\x14\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16);

// Little-endian reads that fail instead of running past the end.
class Reader {
  public:
    // Keeps a reference to the code page, so that string must outlive the Reader.
    Reader(std::string_view bytes, const std::string& ansiCodePage)
        : bytes_(bytes), ansiCodePage_(ansiCodePage) {}
    std::optional<std::uint32_t> U32(std::size_t at) const { return Number(at, 4); }
    std::optional<std::uint32_t> U16(std::size_t at) const { return Number(at, 2); }
    // A NUL-terminated string in the link's code page, as UTF-8.
    std::optional<std::string> Ansi(std::size_t at) const {
        // Fails when no NUL follows within the data, instead of reading to the end.
        if (at >= bytes_.size()) return std::nullopt;
        const std::size_t end = bytes_.find('\0', at);
        if (end == std::string_view::npos) return std::nullopt;
        return ConvertToUtf8(bytes_.substr(at, end - at), ansiCodePage_);
    }
    // A NUL-terminated UTF-16 string, as UTF-8.
    std::optional<std::string> Unicode(std::size_t at) const {
        std::u16string units;
        // Fails when the data end before a zero unit.
        for (;; at += 2) {
            auto unit = U16(at);
            if (!unit) return std::nullopt;
            if (*unit == 0) break;
            units += static_cast<char16_t>(*unit);
        }
        return Utf8(units);
    }
    // `count` UTF-16 units (or bytes in the link's code page), as UTF-8. Some writers (Wine)
    // count a terminating NUL in: the text ends at the first one.
    std::optional<std::string> Counted(std::size_t at, std::size_t count, bool unicode) const {
        const std::size_t width = unicode ? 2 : 1;
        // The bounds check comes first, so every U16 in the loop below lies inside the data.
        if (at + count * width > bytes_.size()) return std::nullopt;
        if (!unicode) {
            const std::string_view text = bytes_.substr(at, count);
            return ConvertToUtf8(text.substr(0, text.find('\0')), ansiCodePage_);
        }
        std::u16string units;
        for (std::size_t i = 0; i < count; ++i) {
            const char16_t unit = static_cast<char16_t>(*U16(at + 2 * i));
            if (unit == 0) break;
            units += unit;
        }
        return Utf8(units);
    }
    static std::string Utf8(const std::u16string& units) {
        std::string out;
        for (std::size_t i = 0; i < units.size(); ++i) {
            std::uint32_t c = units[i];
            // A high surrogate followed by a low one becomes one code point. D83D DE00 gives
            // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as four bytes. An unpaired
            // surrogate is written as a three-byte sequence of its own value.
            if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
                units[i + 1] < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
            }
            if (c < 0x80) {
                out += static_cast<char>(c);
            } else if (c < 0x800) {
                out += static_cast<char>(0xC0 | (c >> 6));
                out += static_cast<char>(0x80 | (c & 0x3F));
            } else if (c < 0x10000) {
                out += static_cast<char>(0xE0 | (c >> 12));
                out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (c & 0x3F));
            } else {
                out += static_cast<char>(0xF0 | (c >> 18));
                out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
                out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (c & 0x3F));
            }
        }
        return out;
    }

  private:
    std::optional<std::uint32_t> Number(std::size_t at, std::size_t width) const {
        // Written as at > size or size - at < width so the check cannot overflow, as at + width
        // could.
        if (at > bytes_.size() || bytes_.size() - at < width) return std::nullopt;
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < width; ++i)
            value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes_[at + i]))
                     << (8 * i);
        return value;
    }
    std::string_view bytes_;
    const std::string& ansiCodePage_;
};

// The target path of a LinkInfo structure starting at `at`.
std::optional<std::string> LinkInfoPath(const Reader& in, std::size_t at) {
    // Every offset in the structure is relative to its start at `at`, and any unreadable field
    // gives nullopt.
    const auto headerSize = in.U32(at + 4);
    const auto flags = in.U32(at + 8);
    const auto basePath = in.U32(at + 16);
    const auto network = in.U32(at + 20);
    const auto suffix = in.U32(at + 24);
    if (!headerSize || !flags || !basePath || !network || !suffix) return std::nullopt;
    // A header of at least 0x24 bytes carries the offsets of Unicode copies at 28 and 32. An
    // offset of 0 there falls back to the ANSI string.
    const bool unicode = *headerSize >= 0x24;
    std::optional<std::string> base;
    std::optional<std::string> tail;
    // Bit 0x1 takes a local base path, else bit 0x2 a network share. With neither bit set, base
    // stays unset and the result is nullopt.
    if (*flags & 0x1) {
        const auto wide = unicode ? in.U32(at + 28) : std::optional<std::uint32_t>(0);
        if (!wide) return std::nullopt;
        base = *wide ? in.Unicode(at + *wide) : in.Ansi(at + *basePath);
    } else if (*flags & 0x2) {
        // A network share: its name, then the path on it.
        if (auto netName = in.U32(at + *network + 8)) base = in.Ansi(at + *network + *netName);
        if (base && !base->empty()) *base += '\\';
    }
    const auto wideTail = unicode ? in.U32(at + 32) : std::optional<std::uint32_t>(0);
    if (!wideTail) return std::nullopt;
    tail = *wideTail ? in.Unicode(at + *wideTail) : in.Ansi(at + *suffix);
    if (!base || !tail) return std::nullopt;
    return *base + *tail;
}

}  // namespace

std::optional<ShellLink> ParseShellLink(std::string_view bytes, const std::string& ansiCodePage) {
    const Reader in(bytes, ansiCodePage);
    // Data shorter than four bytes make U32(0) nullopt, which differs from kHeaderSize, so they
    // are refused. Once the size check passes, reading the flags at 20 cannot fail.
    if (in.U32(0) != kHeaderSize || bytes.size() < kHeaderSize || bytes.substr(4, 16) != kLinkClsid)
        return std::nullopt;
    const std::uint32_t flags = *in.U32(20);
    std::size_t at = kHeaderSize;
    if (flags & kHasIdList) {
        const auto size = in.U16(at);
        if (!size) return std::nullopt;
        // The ID list is skipped; its 16-bit size counts the bytes after the size field itself.
        at += 2 + *size;
    }
    ShellLink link;
    if (flags & kHasLinkInfo) {
        const auto size = in.U32(at);
        // At least 28 bytes are needed for the fields LinkInfoPath reads. The section is skipped
        // by its size even when no path came from it.
        if (!size || *size < 28) return std::nullopt;
        if (auto path = LinkInfoPath(in, at)) link.target = *path;
        at += *size;
    }
    // The string data follow in a fixed order, each present only with its flag.
    const bool unicode = flags & kIsUnicode;
    for (std::uint32_t flag : {kHasName, kHasRelativePath, kHasWorkingDir, kHasArguments}) {
        if (!(flags & flag)) continue;
        const auto count = in.U16(at);
        // A string that cannot be read ends the loop. The strings after it are lost too, since
        // their offset is then unknown.
        if (!count) break;
        const auto text = in.Counted(at + 2, *count, unicode);
        if (!text) break;
        at += 2 + *count * (unicode ? 2 : 1);
        // The name and the relative path are read only to step over them.
        if (flag == kHasWorkingDir) link.workingDir = *text;
        if (flag == kHasArguments) link.arguments = *text;
    }
    // A link without a target from LinkInfo gives nullopt, whatever strings it has.
    if (link.target.empty()) return std::nullopt;
    return link;
}

}  // namespace vantorel
