// The HTTP configuration of a large profile: 1 000 domains with 1 000 aliases, for each layout.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "core/config/http_config.h"
#include "core/settings/settings_load.h"
#include "platform/posix/posix_platform.h"

namespace fs = std::filesystem;

namespace {

// A PanelHost subclass that overrides nothing; it is the host of the panel built below.
class QuietHost : public vantorel::PanelHost {};

// Fills the panel's domain maps by hand instead of running discovery, so each timed round measures
// the HTTP writer alone.
void BM_WriteHttpConfig(benchmark::State& state, const std::string& driver) {
    const fs::path root = fs::temp_directory_path() / "vantorel-bench-http";
    // The folder name is fixed, so whatever an interrupted run left there is removed first;
    // copying onto existing files would otherwise fail.
    fs::remove_all(root);
    fs::copy(std::string(VANTOREL_SOURCE_DIR) + "/dist/root", root, fs::copy_options::recursive);
    // The driver string becomes a single folder name, e.g.
    // modules/http/Apache_2.4.72+Nginx-1.22.1.
    fs::create_directories(root / "modules/http" / driver);

    vantorel::PosixPlatform os;
    QuietHost host;
    vantorel::Clock clock;
    vantorel::Panel panel(os, host, clock);
    panel.RootDir = root.string();
    vantorel::ChangeLang(panel);
    // Set after ChangeLang has filled Settings, so this value is the one in Settings when the
    // writer runs.
    panel.Settings.SetVar("httpdriver", driver);
    for (int i = 0; i < 1000; ++i) {
        const std::string name = "site" + std::to_string(i) + ".test";
        fs::create_directories(root / "domains" / name);
        panel.SitePaths.SetVar(name, panel.Settings.GetVar("ssitedir") + "/" + name);
        panel.SiteFolders.SetVar(name, panel.WebDir + "/" + name);
        panel.DomainGroups.SetVar(name, name);
        panel.MenuDomains.push_back(name);
        panel.AliasTargets.SetVar("www." + name, name);
        // The host's aliases as one string, each name followed by a space.
        panel.HostAliases.SetVar(name, "www." + name + " ");
    }
    // The panel does not change between rounds, so each round writes the same configuration again.
    for (auto _ : state)
        benchmark::DoNotOptimize(vantorel::WriteHttpConfig(panel));
    fs::remove_all(root);
}

// The captured string becomes the driver argument; one benchmark per layout.
BENCHMARK_CAPTURE(BM_WriteHttpConfig, nginx, std::string("Nginx-1.22.1"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WriteHttpConfig, apache, std::string("Apache_2.4.72"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WriteHttpConfig, apache_behind_nginx,
                  std::string("Apache_2.4.72+Nginx-1.22.1"))
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
