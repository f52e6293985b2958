// vantorel-helper: the few things the panel needs root for, each checked word by word. Run
// through sudo or pkexec with a request as its arguments, or by a panel started as root that
// keeps it beside itself after giving up its own rights (`serve`).
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "helper/helper.h"

namespace vantorel {

namespace {

// Requests of `serve` are words ended by a NUL each, a request ended by an empty word. The
// largest word is a certificate; the most words a hosts-write with every name.
constexpr std::size_t kMaxWord = kMaxCertificate;
constexpr std::size_t kMaxWords = kMaxHostNames + 4;

// Reads standard input up to `limit` bytes; one more tells the caller it was too long.
std::string ReadInput(std::size_t limit) {
    std::string input;
    char buffer[4096];
    while (input.size() <= limit) {
        const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        input.append(buffer, static_cast<std::size_t>(got));
    }
    if (input.size() > limit) input.resize(limit + 1);
    return input;
}

class WordReader {
  public:
    // The next word; nullopt at the end of the input or for a word that is too long.
    std::optional<std::string> Next() {
        std::string word;
        for (;;) {
            if (at_ == size_) {
                const ssize_t got = read(STDIN_FILENO, buffer_, sizeof buffer_);
                if (got < 0 && errno == EINTR) continue;
                if (got <= 0) return std::nullopt;
                at_ = 0;
                size_ = static_cast<std::size_t>(got);
            }
            const char c = buffer_[at_++];
            if (c == '\0') return word;
            if (word.size() == kMaxWord) return std::nullopt;
            word += c;
        }
    }

  private:
    char buffer_[4096];
    std::size_t at_ = 0, size_ = 0;
};

void Answer(const Outcome& outcome) {
    std::string line = outcome.status == 0 ? "0" : "1 " + outcome.message;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

// One answer line per request until the input ends. A request that cannot be read whole leaves
// no way to find the next one: it is answered and serving ends.
int Serve() {
    WordReader reader;
    for (;;) {
        std::vector<std::string> words;
        std::optional<std::string> word;
        while ((word = reader.Next()) && !word->empty() && words.size() < kMaxWords)
            words.push_back(std::move(*word));
        if (!word && words.empty()) return 0;
        if (!word || !word->empty()) {
            Answer({2, "refused: a request that is cut off or too long"});
            return 2;
        }
        std::string input;
        if (!words.empty() && words[0] == "trust-add" && words.size() == 3) {
            input = std::move(words.back());
            words.pop_back();
        }
        Answer(Dispatch(words, input));
    }
}

}  // namespace

}  // namespace vantorel

int main(int argc, char** argv) {
    using namespace vantorel;
    // Nothing of the caller's reaches a program the helper runs, and what it writes is readable
    // as the system's files are.
    clearenv();
    umask(022);
    if (geteuid() != 0) {
        std::fputs("vantorel-helper: must run as root (through sudo or pkexec)\n", stderr);
        return 1;
    }
    const std::vector<std::string> words(argv + 1, argv + argc);
    if (words.size() == 1 && words[0] == "serve") return Serve();
    const std::string input =
        !words.empty() && words[0] == "trust-add" ? ReadInput(kMaxCertificate) : "";
    const Outcome outcome = Dispatch(words, input);
    if (!outcome.message.empty())
        std::fprintf(stderr, "vantorel-helper: %s\n", outcome.message.c_str());
    return outcome.status;
}
