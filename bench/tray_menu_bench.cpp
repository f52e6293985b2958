// The tray menu built anew (domain discovery included, as every build does) for 1 000 domains in
// groups of ten with 1 000 aliases, on the offscreen platform.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QMenu>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "core/settings/language.h"
#include "core/settings/settings_load.h"
#include "core/sites/domains.h"
#include "platform/posix/posix_platform.h"
#include "ui/tray/tray_menu.h"

namespace fs = std::filesystem;
using namespace vantorel;

namespace {

// 1 000 domains in groups of ten and 1 000 aliases, one alias per domain.
constexpr int kDomains = 1000, kAliases = 1000;

// Unlike the discovery benchmark's root, every domain here has a public_html folder; i = 37 gives
// domains/site37.group3.test/public_html.
struct BenchRoot {
    BenchRoot() : panel(os, host, clock) {
        std::string pattern = (fs::temp_directory_path() / "vantorel-menu-bench-XXXXXX").string();
        // mkdtemp fills in the XXXXXX in place and returns null on failure; throwing then stops
        // the benchmark before any timing.
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        dir = pattern;
        fs::copy(std::string(VANTOREL_SOURCE_DIR) + "/dist/root", dir, fs::copy_options::recursive);
        for (int i = 0; i < kDomains; ++i) {
            fs::create_directories(dir + "/domains/site" + std::to_string(i) + ".group" +
                                   std::to_string(i / 10) + ".test/public_html");
        }
        std::ofstream aliases(dir + "/userdata/profiles/Default_aliases.txt");
        for (int i = 0; i < kAliases; ++i)
            aliases << "www" << i << ".alias.test;site" << i << ".group" << i / 10 << ".test\n";
        aliases.close();
        panel.RootDir = dir;
        panel.LangName = "English";
        LoadSettings(panel);
        LoadLanguage(panel);
        // Set after LoadSettings, so these two values are the ones every build sees.
        panel.Settings.SetVar("hdomains", "0");
        panel.Settings.SetVar("favorite", "0");
    }
    ~BenchRoot() { fs::remove_all(dir); }

    std::string dir;
    PosixPlatform os;
    PanelHost host;
    Clock clock;
    // Built in the constructor's initializer list from os, host and clock, which are declared
    // before it and so already exist.
    Panel panel;
};

// The builder fills the same QMenu every round, so each round is a full rebuild with discovery
// included.
void BM_TrayMenuBuild(benchmark::State& state) {
    BenchRoot root;
    ui::FixedIcons icons;
    ui::TrayHooks hooks;
    ui::MenuActions actions(root.panel);
    ui::MenuCommands commands;
    ui::TrayMenu builder(root.panel, icons, actions, commands, hooks);
    QMenu menu;
    for (auto _ : state) {
        builder.Build(menu);
        benchmark::DoNotOptimize(menu.actions().size());
    }
    // Checked after timing: when discovery did not list exactly 1 000 domains, the run is reported
    // as an error instead of a time.
    if (root.panel.MenuDomains.size() != kDomains) state.SkipWithError("not every domain listed");
}
BENCHMARK(BM_TrayMenuBuild)->Unit(benchmark::kMillisecond);

// The discovery alone, which every build runs first: the rest of a build is the menu's own cost.
void BM_DiscoveryAlone(benchmark::State& state) {
    // A root of its own, so the figure can be compared with the build's to see how much of a build
    // discovery takes.
    BenchRoot root;
    for (auto _ : state)
        benchmark::DoNotOptimize(DiscoverDomains(root.panel));
}
BENCHMARK(BM_DiscoveryAlone)->Unit(benchmark::kMillisecond);

}  // namespace
