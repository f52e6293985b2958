/*
 * Keeps the main log and the panel's waits. A log line is appended by opening the file for that
 * one write and retrying a bounded number of times. Sleeps and WaitUntil split a pause into slices
 * and handle the host's events between them, which keeps the window answering. Time goes through
 * Clock and the Platform tick count, so a test clock that does not sleep still ends every loop.
 */
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/settings/panel.h"

namespace vantorel {

std::chrono::system_clock::time_point Clock::Now() const {
    return std::chrono::system_clock::now();
}

void Clock::Sleep(std::chrono::milliseconds duration) {
    std::this_thread::sleep_for(duration);
}

namespace {

// Ten slices of `pause` / 10 ms with the host's events handled before each.
void SliceWait(Panel& panel, int slices, std::chrono::milliseconds slice) {
    // The total wait is slices times slice, with events pumped before each sleep.
    for (int i = 0; i < slices; ++i) {
        panel.Host.Pump();
        panel.Time.Sleep(slice);
    }
}

constexpr int kLogAttempts = 11;

}  // namespace

std::string LogStamp(std::chrono::system_clock::time_point when) {
    std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    // localtime returns a shared static buffer, so it is copied at once.
    std::tm local = *std::localtime(&seconds);
    char text[32];
    // The stamp is 19 characters, which fits the 32-byte buffer.
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

std::string Panel::Path(const std::string& relative) const {
    std::string path = RootDir;
    path += Os.Constants().pathSeparator;
    // Only `relative` is rewritten; RootDir is used as it stands.
    for (char c : relative)
        path += c == '/' ? Os.Constants().pathSeparator : c;
    return path;
}

std::string Panel::AppendLogLine(const std::string& message, bool stamped) {
    const std::string file = Path("userdata/logs/main.log");
    const std::string line = stamped ? LogStamp(Time.Now()) + message : message;
    // At most 11 tries with 500 ms of waiting after each failure. After the last one the line is
    // still returned, so Log hands it to EventTap even though it was never written.
    for (int attempt = 1; attempt <= kLogAttempts; ++attempt) {
        {
            // The file is opened anew for each line and never held open between lines.
            std::ofstream out(std::filesystem::path(file), std::ios::binary | std::ios::app);
            if (out) {
                out << line << Os.Constants().lineEnd;
                // The stream is closed before the check, so a failed flush also counts as a
                // failure.
                out.close();
                if (out) return line;
            }
        }
        // A missing logs folder would otherwise cost every line the whole retry time.
        std::error_code ignored;
        // Errors are ignored here; the next attempt shows whether the folder is usable.
        std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ignored);
        // The retry wait writes no trace line of its own: that line would land here again.
        SliceWait(*this, 10, std::chrono::milliseconds(50));
    }
    return line;
}

void Panel::Log(const std::string& message) {
    const std::string line = AppendLogLine(message);
    if (EventTap) EventTap(line);
}

void Panel::Trace(const std::string& message) {
    if (DebugTrace) AppendLogLine(message);
}

void Panel::TraceUnstamped(const std::string& message) {
    if (DebugTrace) AppendLogLine(message, false);
}

void Panel::SleepS(int pause, int count) {
    Trace("  Спим " + std::to_string(pause) + " секунд");
    // A count of 0 or less would divide by zero; the trace line is still written. For pause 3 and
    // count 10 the wait is ten slices of 300 ms.
    if (count <= 0) return;
    SliceWait(*this, count, std::chrono::milliseconds((1000 / count) * pause));
}

void Panel::SleepM(int pause) {
    Trace("  Спим " + std::to_string(pause) + " миллисекунд");
    // Integer division: a pause of 125 gives ten 12 ms slices, 120 ms in all.
    SliceWait(*this, 10, std::chrono::milliseconds(pause / 10));
}

bool Panel::WaitUntil(long long limitMs, const std::function<bool()>& ready) {
    const std::uint64_t began = Os.TickCount();
    // A limit of 1000 gives 20 looks, so `ready` runs at most 21 times, the first one without
    // waiting.
    const long long looks = limitMs / kLookInterval;
    for (long long look = 0;; ++look) {
        if (ready()) return true;
        // The unsigned difference stays right across a wrap of the tick count.
        if (look >= looks || static_cast<long long>(Os.TickCount() - began) >= limitMs) {
            return false;
        }
        Host.Pump();
        Time.Sleep(std::chrono::milliseconds(kLookInterval));
    }
}

void Panel::DumpMap(const TAssocArray& map, const std::string& name) {
    // Written whether or not tracing is on.
    AppendLogLine("  Дамп переменной " + name);
    map.ForEach([this](std::int32_t, const std::string& key, const std::string& value) {
        AppendLogLine("  " + key + " - " + value);
        return true;
    });
    AppendLogLine("  Конец дампа");
}

}  // namespace vantorel
