// The language loader on any file: a document it cannot use is a SettingsError naming it, never
// a crash.
#include "core/settings/errors.h"
#include "core/settings/language.h"
#include "fuzz/fuzz_panel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantorel;
    fuzz::FuzzPanel& f = fuzz::Shared();
    f.Write("modules/system/langs/Fuzz.xml",
            std::string_view(reinterpret_cast<const char*>(data), size));
    f.panel.LangName = "Fuzz";
    try {
        LoadLanguage(f.panel);
    } catch (const SettingsError& error) {
        fuzz::Require(std::string(error.what()).find("Fuzz.xml") != std::string::npos,
                      "the error names the file");
    }
    return 0;
}
