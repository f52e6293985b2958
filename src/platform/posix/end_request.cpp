#include "platform/end_request.h"

#include <csignal>

namespace vantorel {

void CatchEndRequests(void (*handler)(int)) {
    std::signal(SIGINT, handler);
    std::signal(SIGTERM, handler);
    std::signal(SIGHUP, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace vantorel
