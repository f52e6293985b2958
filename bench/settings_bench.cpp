// How long a settings reload and a template substitution take on the shipped root folder.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "core/settings/settings_load.h"
#include "core/settings/variables.h"
#include "platform/posix/posix_platform.h"

namespace fs = std::filesystem;
using namespace vantorel;

namespace {

// The fixed folder is removed before copying, so a leftover from an interrupted run does not make
// the copy fail.
struct BenchRoot {
    BenchRoot() {
        dir = (fs::temp_directory_path() / "vantorel-bench-root").string();
        fs::remove_all(dir);
        fs::copy(std::string(VANTOREL_SOURCE_DIR) + "/dist/root", dir, fs::copy_options::recursive);
        panel.RootDir = dir;
        panel.LangName = "English";
    }
    ~BenchRoot() { fs::remove_all(dir); }
    std::string dir;
    PosixPlatform os;
    PanelHost host;
    Clock clock;
    // Declared after os, host and clock, so those are already constructed when the panel receives
    // them.
    Panel panel{os, host, clock};
};

// Times a full reload; the counter reports how many settings the last reload left.
void BM_ChangeLang(benchmark::State& state) {
    BenchRoot root;
    for (auto _ : state) {
        ChangeLang(root.panel);
        benchmark::DoNotOptimize(root.panel.Settings.Length());
    }
    // Reported once after timing, so it does not add to the measured rounds.
    state.counters["settings"] = root.panel.Settings.Length();
}
BENCHMARK(BM_ChangeLang)->Unit(benchmark::kMillisecond);

// A 2 000-line template shaped like a web server configuration: most lines carry placeholders.
void BM_AutoReplaceFile(benchmark::State& state) {
    BenchRoot root;
    // Loaded once before the template is written, so placeholders such as %ip% and %httpport% have
    // values during the timed rounds.
    ChangeLang(root.panel);
    std::string tpl = root.dir + "/userdata/bench.tpl";
    {
        std::ofstream out(tpl);
        for (int i = 0; i < 500; ++i) {
            // 500 blocks of four lines give 2 000 lines; the trailing "# 100%" adds a lone percent
            // sign that opens no placeholder.
            out << "    server {\n"
                << "        listen %ip%:%httpport%;\n"
                << "        root \"%sprogdir%/domains/site" << i << ".test/public_html\";\n"
                << "        access_log %sprogdir%/userdata/logs/site" << i << ".log; # 100%\n";
        }
    }
    // The size is read once, so SetBytesProcessed can turn the time into throughput.
    const auto bytes = static_cast<std::int64_t>(fs::file_size(tpl));
    for (auto _ : state) {
        // Every round writes the same output path, replacing the previous round's file.
        AutoReplaceFile(root.panel, tpl, root.dir + "/userdata/bench.conf", "", true);
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_AutoReplaceFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
