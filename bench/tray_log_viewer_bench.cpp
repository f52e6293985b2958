// How long the log viewer takes to open on a 1 GB log and on a 1 KB log: only the tail is read,
// so the two should take about the same time. The large log is sparse except for its last
// 80 MB of text, so the tail the viewer reads is real lines at any `logreadsize` up to 64 MB.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <filesystem>
#include <fstream>

#include "core/settings/language.h"
#include "core/settings/settings_load.h"
#include "platform/posix/posix_platform.h"
#include "ui/tray/log_viewer.h"

namespace fs = std::filesystem;
using namespace vantorel;

namespace {

constexpr std::uint64_t kLargeSize = 1ull << 30;
constexpr std::uint64_t kTextAtEnd = 80ull << 20;

struct BenchRoot {
    BenchRoot() {
        dir = (fs::temp_directory_path() / "vantorel-bench-logs").string();
        fs::remove_all(dir);
        fs::copy(std::string(VANTOREL_SOURCE_DIR) + "/dist/root", dir, fs::copy_options::recursive);
        panel.RootDir = dir;
        panel.LangName = "English";
        LoadSettings(panel);
        LoadLanguage(panel);
        fs::create_directories(dir + "/userdata/logs");
    }
    ~BenchRoot() { fs::remove_all(dir); }

    // main.log of the given size: a hole, then lines up to the end.
    void WriteLog(std::uint64_t size) {
        const std::string path = dir + "/userdata/logs/main.log";
        fs::remove(path);
        const std::uint64_t text = std::min(size, kTextAtEnd);
        {
            std::ofstream out(path, std::ios::binary);
            out.seekp(static_cast<std::streamoff>(size - text));
            const std::string line = "2026-12-13 18:00:00  Port 8080 is used by another program\n";
            std::uint64_t written = 0;
            while (written + line.size() <= text) {
                out << line;
                written += line.size();
            }
            out << std::string(text - written, '.');
        }
        fs::resize_file(path, size);
    }

    std::string dir;
    PosixPlatform os;
    PanelHost host;
    Clock clock;
    Panel panel{os, host, clock};
};

// Made on first use, once the application exists.
BenchRoot& Root() {
    static BenchRoot root;
    return root;
}

void OpenViewer(benchmark::State& state, std::uint64_t size) {
    Root().WriteLog(size);
    Root().panel.Settings.SetVar("logreadsize", std::to_string(state.range(0)));
    ui::LogViewer viewer(Root().panel);
    for (auto _ : state) {
        viewer.OpenLogsOn(0);
        QApplication::processEvents();
        benchmark::DoNotOptimize(viewer.View(0)->LineCount());
    }
    state.counters["lines_at_open"] = viewer.View(0)->LineCount();
}

void BM_LogViewer1GB(benchmark::State& state) {
    OpenViewer(state, kLargeSize);
}
void BM_LogViewer1KB(benchmark::State& state) {
    OpenViewer(state, 1024);
}

// 64 KB is a typical tail; 65536 KB (64 MB) is what the shipped profile sets.
BENCHMARK(BM_LogViewer1GB)->Arg(64)->Arg(65536)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LogViewer1KB)->Arg(64)->Arg(65536)->Unit(benchmark::kMillisecond);

}  // namespace
