// The /proc parsers on any text: a malformed stat or TCP table is skipped, never a crash.
#include "fuzz/fuzz_panel.h"
#include "platform/posix/procfs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantorel;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (std::optional<procfs::ProcStat> stat = procfs::ParseStat(text)) {
        fuzz::Require(stat->comm.size() <= text.size(), "the name comes from the text");
    }
    for (const procfs::SocketRow& row : procfs::ParseNetTcp(text))
        fuzz::Require(row.row.state >= 0, "a row has a state");
    return 0;
}
