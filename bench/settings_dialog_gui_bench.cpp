// Opening the settings dialog on a large profile (1 000 domains, 1 000 aliases, 100 cron jobs)
// and saving it. Runs offscreen; the figures go into the issue note.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QTabWidget>
#include <filesystem>
#include <fstream>

#include "core/settings/settings_load.h"
#include "platform/posix/posix_platform.h"
#include "ui/shell/settings_dialog.h"

namespace fs = std::filesystem;
using namespace vantorel;

namespace {

// A StackControl whose Start and Stop do nothing, so the dialog can be given a stack without any
// service being launched.
class NoStack : public StackControl {
  public:
    void Start() override {}
    void Stop() override {}
};

// A copy of the shipped root with 1 000 domains, 1 000 aliases and 100 cron jobs written into the
// Default profile's lists; Profile() keeps one instance that both benchmarks share.
struct LargeProfile {
    LargeProfile() {
        std::string pattern = (fs::temp_directory_path() / "vantorel-bench-XXXXXX").string();
        root = mkdtemp(pattern.data());
        fs::copy(std::string(VANTOREL_SOURCE_DIR) + "/dist/root", root,
                 fs::copy_options::recursive);
        std::ofstream domains(root + "/userdata/profiles/Default_domains.txt");
        std::ofstream aliases(root + "/userdata/profiles/Default_aliases.txt");
        for (int i = 0; i < 1000; ++i) {
            const std::string host = "site" + std::to_string(i) + ".test";
            domains << host << ";/" << host << "/public_html\n";
            aliases << "www." << host << ";" << host << "\n";
        }
        std::ofstream cron(root + "/userdata/profiles/Default_cron.txt");
        for (int i = 0; i < 100; ++i)
            cron << "\"*/5 * * * 1-5\";\"php %sitedir%/job" << i << ".php\"\n";
        panel.RootDir = root;
        panel.LangName = "English";
        ChangeLang(panel);
        // The menu's domains are set directly, with no discovery run.
        for (int i = 0; i < 1000; ++i)
            panel.MenuDomains.push_back("site" + std::to_string(i) + ".test");
    }
    ~LargeProfile() { fs::remove_all(root); }

    std::string root;
    PosixPlatform os;
    PanelHost host;
    Clock clock;
    // Declared after os, host and clock, which it takes, so they exist before it is built.
    Panel panel{os, host, clock};
    NoStack stack;
};

// A function-local static: built on the first call, shared by both benchmarks, and destroyed at
// exit, which removes the folder.
LargeProfile& Profile() {
    static LargeProfile profile;
    return profile;
}

void BM_OpenSettingsDialog(benchmark::State& state) {
    LargeProfile& p = Profile();
    for (auto _ : state) {
        // A new dialog each round, so the time covers construction and Open; processEvents lets
        // events queued by the opening run inside the timed round.
        ui::SettingsDialog dialog(p.panel, p.stack);
        dialog.Open();
        QApplication::processEvents();
        benchmark::DoNotOptimize(dialog.Pages().count());
    }
}
BENCHMARK(BM_OpenSettingsDialog)->Unit(benchmark::kMillisecond);

// The save writes every file whose content changed: a port each round, so the profile file is
// rewritten, and the three large lists compared against the files.
void BM_SaveSettingsDialog(benchmark::State& state) {
    LargeProfile& p = Profile();
    // One dialog for the whole run; each round takes a fresh copy of its form.
    ui::SettingsDialog dialog(p.panel, p.stack);
    dialog.Open();
    int round = 0;
    for (auto _ : state) {
        SettingsForm form = dialog.Form();
        // Ports cycle through 8000 to 8099: round 0 gives "8000", round 99 "8099", round 100
        // "8000" again, so two rounds in a row never save the same value.
        form.ports[3] = std::to_string(8000 + (round++ % 100));
        if (SaveSettingsForm(p.panel, form, "Default")) state.SkipWithError("save refused");
    }
}
BENCHMARK(BM_SaveSettingsDialog)->Unit(benchmark::kMillisecond);

}  // namespace
