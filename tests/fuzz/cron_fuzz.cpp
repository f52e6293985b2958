// Cron entries on any bytes: five schedule fields separated by blanks. The settings dialog adds
// exactly the entries the cron program runs, and neither of them breaks on a field (a step as
// large as an int once overflowed the cron program).
#include <algorithm>

#include "core/settings/side_list_editors.h"
#include "fuzz/fuzz_panel.h"
#include "tools/cron/cron_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantorel;
    fuzz::FuzzPanel& f = fuzz::Shared();
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto fields = SplitCronSchedule(text);
    if (!fields) return 0;
    std::vector<ListRow> rows;
    const bool added = AddCronJob(f.panel, rows, *fields, "true").kind == AddOutcome::Added;
    if (added) {
        fuzz::Require(
            rows.size() == 1 && tools::ParseCronTable(rows[0][0] + " true", nullptr).size() == 1,
            "cron runs what the dialog adds");
    } else if (std::all_of(fields->begin(), fields->end(), [](const std::string& field) {
                   return !field.empty() && std::none_of(field.begin(), field.end(), [](char c) {
                       return static_cast<unsigned char>(c) <= ' ';
                   });
               })) {
        fuzz::Require(tools::ParseCronTable(text + " true", nullptr).empty(),
                      "cron skips what the dialog refuses");
    }
    return 0;
}
