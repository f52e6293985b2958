// The INI reader on any bytes: every read and a write of one key over the damaged file.
#include "core/settings/ini_file.h"
#include "fuzz/fuzz_panel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantorel;
    fuzz::FuzzPanel& f = fuzz::Shared();
    f.Write("userdata/fuzz.ini", std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string path = f.Path("userdata/fuzz.ini");
    IniFile ini = IniFile::Load(path);
    for (const auto& [key, value] : ini.ReadSection("main")) {
        ini.ReadString("main", key, "");
        ini.ReadInteger("main", key, 0);
        ini.ReadBool("main", key, false);
        fuzz::Require(value.size() <= IniFile::kMaxValueLength + 2, "values are cut");
    }
    ini.ReadSection("ports");
    // A key written into whatever the file holds reads back as written.
    if (WriteIniString(path, "main", "fuzzkey", "written")) {
        fuzz::Require(IniFile::Load(path).ReadString("main", "fuzzkey", "") == "written",
                      "a written key reads back");
    }
    return 0;
}
