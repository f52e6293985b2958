#include "platform/leave_root.h"

namespace vantorel {

// Windows has no root to leave: a panel runs elevated only when the user asked for it.
std::string LeaveRoot(int, char**, const std::string&) {
    return {};
}

}  // namespace vantorel
