// A stand-in for a server that the process and port tests copy under a temporary root folder,
// so that it is recognised by its path. It runs the steps its arguments give, then waits:
//   chain N          start a copy of itself that runs "chain N-1" (a same-named child)
//   spawn PATH       start PATH without arguments (a child with another name)
//   listen ADDR PORT listen on a TCP port
// Other arguments are ignored, so it can stand in for a server started with its own options.
// It ends by itself after two minutes, so a failed test leaves nothing behind for long.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

void Start(const char* path, const char* arg0, const char* arg1, const char* arg2) {
    pid_t child = fork();
    if (child != 0) return;
    execl(path, arg0, arg1, arg2, static_cast<char*>(nullptr));
    _exit(127);
}

}  // namespace

int main(int argc, char** argv) {
    alarm(120);
    for (int i = 1; i < argc; ++i) {
        std::string step = argv[i];
        if (step == "chain" && i + 1 < argc) {
            int depth = std::atoi(argv[++i]);
            if (depth > 0) {
                std::string next = std::to_string(depth - 1);
                Start("/proc/self/exe", argv[0], "chain", next.c_str());
            }
        } else if (step == "spawn" && i + 1 < argc) {
            const char* path = argv[++i];
            Start(path, path, nullptr, nullptr);
        } else if (step == "listen" && i + 2 < argc) {
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<uint16_t>(std::atoi(argv[i + 2])));
            if (inet_pton(AF_INET, argv[i + 1], &address.sin_addr) != 1) return 2;
            i += 2;
            int listener = socket(AF_INET, SOCK_STREAM, 0);
            int on = 1;
            setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
            if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
                listen(listener, 8) != 0) {
                return 3;
            }
        }
        // Anything else is a server option of the command line it stands in for: ignored.
    }
    for (;;)
        pause();
}
