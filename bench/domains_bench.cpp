// Discovery for 1 000 domains with 1 000 aliases, alone and with every configuration file a start
// writes for them; and a hosts file rewrite with 10 000 user lines.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "base/file_io.h"
#include "core/settings/ini_file.h"
#include "core/settings/language.h"
#include "core/settings/settings_load.h"
#include "core/sites/domains.h"
#include "core/sites/hosts_section.h"
#include "core/stack/start.h"
#include "platform/posix/posix_platform.h"

namespace fs = std::filesystem;
using namespace vantorel;

namespace {

constexpr int kDomains = 1000, kAliases = 1000, kUserLines = 10000;

// A copy of the shipped root folder with 1 000 sites (half of them with a public_html folder, in
// groups of ten), 1 000 aliases and a hosts file of its own; removed at the end.
struct BenchRoot {
    BenchRoot() : panel(os, host, clock) {
        std::string pattern = (fs::temp_directory_path() / "vantorel-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        dir = pattern;
        fs::copy(std::string(VANTOREL_SOURCE_DIR) + "/dist/root", dir, fs::copy_options::recursive);
        for (int i = 0; i < kDomains; ++i) {
            std::string site = dir + "/domains/site" + std::to_string(i) + ".group" +
                               std::to_string(i / 10) + ".test";
            fs::create_directories(i % 2 ? site + "/public_html" : site);
        }
        std::ofstream aliases(dir + "/userdata/profiles/Default_aliases.txt");
        for (int i = 0; i < kAliases; ++i) {
            aliases << (i % 4 ? "www" : "*") << i << ".alias.test;site" << i << ".group" << i / 10
                    << ".test\n";
        }
        aliases.close();
        std::ofstream hosts(dir + "/hosts");
        for (int i = 0; i < kUserLines; ++i) {
            hosts << "10." << i / 65536 % 256 << "." << i / 256 % 256 << "." << i % 256
                  << " user-host-" << i << ".lan  # the user's own line\n";
        }
        hosts.close();
        // Empty build folders are enough for the writers: they only put files there.
        for (const char* build :
             {"http/Nginx-1.22", "php/PHP-8.2", "database/MariaDB-10.11", "database/PostgreSQL-15",
              "redis/Redis-7.0", "memcached/Memcached-1.6", "dns/Bind-9.18"}) {
            fs::create_directories(dir + "/modules/" + build);
        }
        WriteIniString(dir + "/userdata/profiles/Default.ini", "main", "dnsdriver",
                       getenv("NODNS") ? "none" : "Bind-9.18");

        panel.RootDir = dir;
        panel.LangName = "English";
        panel.ServicePrefix = "0123456789abcdef0123456789abcdef_";
        LoadSettings(panel);
        LoadLanguage(panel);
        panel.Settings.SetVar("crdomain", "2");
        panel.Settings.SetVar("selfhosts", "0");
        panel.Settings.SetVar("hostsfile", dir + "/hosts");
    }
    ~BenchRoot() {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    std::string dir;
    PosixPlatform os;
    PanelHost host;
    Clock clock;
    Panel panel;
};

void BM_DiscoverDomains(benchmark::State& state) {
    BenchRoot root;
    for (auto _ : state)
        benchmark::DoNotOptimize(DiscoverDomains(root.panel));
    state.counters["hosts"] = static_cast<double>(root.panel.MenuDomains.size());
    state.counters["aliases"] = root.panel.AliasTargets.Length();
}

// What a start writes between discovery and launch: databases, DNS zones for every domain, PHP,
// mail and tools, and the HTTP server with one virtual host per domain.
void BM_DiscoveryAndConfiguration(benchmark::State& state) {
    BenchRoot root;
    for (auto _ : state) {
        DiscoverDomains(root.panel);
        WriteConfiguration(root.panel);
    }
}

// One start's worth of hosts work: strip the old section, then write the fresh one.
void BM_HostsRewrite(benchmark::State& state) {
    BenchRoot root;
    DiscoverDomains(root.panel);
    for (auto _ : state) {
        if (!StripHostsSection(root.panel) || !WriteHostsSection(root.panel)) {
            state.SkipWithError("hosts rewrite failed");
            break;
        }
    }
    state.counters["file_lines"] =
        static_cast<double>(kUserLines + root.panel.MenuDomains.size() + kAliases * 3 / 4 + 2);
}

}  // namespace

BENCHMARK(BM_DiscoverDomains)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DiscoveryAndConfiguration)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostsRewrite)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
