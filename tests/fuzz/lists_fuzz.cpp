// Side lists and discovery on any bytes: the first half of the input is the manual domain list,
// the second the alias list. Whatever they hold, every hosts line the panel writes is one address
// and one host name, so no entry can add a name of its own or cut the panel's section.
#include "core/sites/domains.h"
#include "core/sites/hosts_section.h"
#include "fuzz/fuzz_panel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantorel;
    fuzz::FuzzPanel& f = fuzz::Shared();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::size_t half = text.find('\0') == std::string_view::npos ? size / 2 : text.find('\0');
    static bool folders = false;
    if (!folders) {
        f.Write("domains/site/public_html/index.html", "");
        f.Write("domains/shop.test/index.html", "");
        folders = true;
    }
    f.Write("userdata/profiles/Default_domains.txt", text.substr(0, half));
    f.Write("userdata/profiles/Default_aliases.txt", text.substr(std::min(half + 1, size)));
    f.panel.Settings.SetVar("crdomain", "2");
    f.panel.Settings.SetVar("ip", "127.0.0.1");
    DiscoverDomains(f.panel);
    const std::string section = RewriteHostsContent(f.panel, "", true);
    for (std::size_t from = 0; from < section.size();) {
        const std::size_t end = section.find('\n', from);
        const std::string line = section.substr(from, end - from);
        from = end + 1;
        if (line.rfind("# ", 0) == 0) continue;  // the markers
        fuzz::Require(line.rfind("127.0.0.1 ", 0) == 0, "a line starts with the address");
        const std::string name = line.substr(10);
        fuzz::Require(IsHostFolderName(name), "and holds one host name");
    }
    fuzz::Require(RewriteHostsContent(f.panel, section, false).empty(), "the section strips whole");
    return 0;
}
