// Punycode and the host-name conversions: whatever the encoder writes, the decoder reads back,
// and whatever the decoder accepts encodes to a text that decodes to the same.
#include "core/sites/idn.h"
#include "fuzz/fuzz_panel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantorel;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (std::optional<std::u16string> units = Utf8ToUtf16(text)) {
        PunyEncoded encoded = PunyEncode(*units);
        if (encoded.result == PunyResult::Success) {
            PunyDecoded decoded = PunyDecode(encoded.ascii);
            fuzz::Require(decoded.result == PunyResult::Success && decoded.units == *units,
                          "the decoder reads what the encoder wrote");
        }
        fuzz::Require(Utf16ToUtf8(*units) == std::string(text), "UTF-8 round trip");
    }
    PunyDecoded decoded = PunyDecode(text);
    if (decoded.result == PunyResult::Success) {
        PunyEncoded again = PunyEncode(decoded.units);
        fuzz::Require(again.result == PunyResult::Success, "decoded text encodes");
        fuzz::Require(PunyDecode(again.ascii).units == decoded.units, "and decodes the same");
    }
    DomainToUnicode(DomainToAscii(text));
    DomainToAscii(DomainToUnicode(text));
    return 0;
}
