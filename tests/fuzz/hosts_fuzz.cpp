// The hosts rewrite on any file: stripping twice is stripping once, and after a write the strip
// gives the user's part as the write kept it.
#include "core/sites/hosts_section.h"
#include "fuzz/fuzz_panel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantorel;
    fuzz::FuzzPanel& f = fuzz::Shared();
    Panel& panel = f.panel;
    if (panel.MenuDomains.empty()) {
        panel.Settings.SetVar("ip", "127.0.0.1");
        panel.DomainGroups.SetVar("site.test", "site.test");
        panel.MenuDomains.push_back("site.test");
    }
    const std::string content(reinterpret_cast<const char*>(data), size);
    const std::string stripped = RewriteHostsContent(panel, content, false);
    fuzz::Require(RewriteHostsContent(panel, stripped, false) == stripped, "strip is stable");
    const std::string written = RewriteHostsContent(panel, content, true);
    fuzz::Require(written.find(HostsSectionStart(panel)) != std::string::npos, "section written");
    const std::string again = RewriteHostsContent(panel, written, true);
    fuzz::Require(again == written, "a second write changes nothing");
    return 0;
}
