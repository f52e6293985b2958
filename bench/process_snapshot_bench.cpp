// A process snapshot with the port tables on a busy machine, against what an administrator
// would run for the same facts: `ss -ltnp` (listeners with their processes) plus
// `ps -eo pid,ppid,exe` (every process with its parent and executable). The benchmark first
// starts 1000 extra processes, each listening on its own port on 127.0.0.1, and ends them when
// it is done.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "core/processes/process_control.h"
#include "core/settings/panel.h"
#include "platform/posix/posix_platform.h"

namespace {

constexpr int kCrowd = 1000;

// The extra processes; each dies with the benchmark even if it is killed.
class Crowd {
  public:
    explicit Crowd(int size) {
        int ready[2];
        if (pipe(ready) != 0) return;
        for (int i = 0; i < size; ++i) {
            pid_t child = fork();
            if (child == 0) {
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                close(ready[0]);
                int listener = socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in address{};
                address.sin_family = AF_INET;
                address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                bool ok =
                    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                    listen(listener, 1) == 0;
                char byte = ok ? '1' : '0';
                if (write(ready[1], &byte, 1) != 1) _exit(1);
                for (;;)
                    pause();
            }
            if (child > 0) pids_.push_back(child);
        }
        close(ready[1]);
        char byte;
        for (std::size_t i = 0; i < pids_.size() && read(ready[0], &byte, 1) == 1; ++i) {
            listening_ += byte == '1';
        }
        close(ready[0]);
    }
    ~Crowd() {
        for (pid_t pid : pids_)
            kill(pid, SIGKILL);
        for (pid_t pid : pids_)
            waitpid(pid, nullptr, 0);
    }
    int Size() const { return static_cast<int>(pids_.size()); }
    int Listening() const { return listening_; }

  private:
    std::vector<pid_t> pids_;
    int listening_ = 0;
};

void SnapshotWithPortTables(benchmark::State& state) {
    vantorel::PosixPlatform os;
    vantorel::PanelHost host;
    vantorel::Clock clock;
    vantorel::Panel panel(os, host, clock);
    panel.RootDir = os.TempDir();
    panel.OwnPid = os.OwnPid();
    panel.Settings.SetVar("ip", "127.0.0.1");
    for (auto _ : state) {
        vantorel::SnapshotProcesses(panel, true, false, true);
        benchmark::DoNotOptimize(panel.PortPids.Length());
    }
    state.counters["processes"] = panel.PidPaths.Length();
    state.counters["ports"] = panel.PortPids.Length();
}

void SsPlusPs(benchmark::State& state) {
    vantorel::PosixPlatform os;
    for (auto _ : state) {
        int ss = os.RunAndWait({"ss", {"-ltnp"}, "/", "/dev/null", ""});
        int ps = os.RunAndWait({"ps", {"-eo", "pid,ppid,exe"}, "/", "/dev/null", ""});
        if (ss != 0 || ps != 0) state.SkipWithError("ss or ps failed");
    }
}

// The two system reads on their own, to show where the snapshot's time goes.
void ListProcesses(benchmark::State& state) {
    vantorel::PosixPlatform os;
    for (auto _ : state)
        benchmark::DoNotOptimize(os.ListProcesses().size());
}

void ReadTcpTable(benchmark::State& state) {
    vantorel::PosixPlatform os;
    for (auto _ : state)
        benchmark::DoNotOptimize(os.ReadTcpTable().size());
}

// Wall time: most of the commands' work happens in child processes.
BENCHMARK(SnapshotWithPortTables)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();
BENCHMARK(SsPlusPs)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();
BENCHMARK(ListProcesses)->Unit(benchmark::kMillisecond)->MinTime(1)->UseRealTime();
BENCHMARK(ReadTcpTable)->Unit(benchmark::kMillisecond)->MinTime(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Crowd crowd(kCrowd);
    std::printf("extra processes: %d, listening on 127.0.0.1: %d\n", crowd.Size(),
                crowd.Listening());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
