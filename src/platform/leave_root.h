#pragma once

#include <string>

namespace vantorel {

// The descriptor through which a panel that was started as root reaches the root helper it kept
// (the hosts file, the system's trust store), and the variable that says the panel has one.
inline constexpr int kRootHelperFd = 3;
inline constexpr const char* kRootHelperVariable = "VANTOREL_ROOT_HELPER_FD";

// Called first thing by a front end, before it opens anything in the root folder. A process that
// is not root returns at once. As root it keeps only what needs root — a helper program beside
// it, reached through the descriptor named above — and becomes the user the root folder belongs
// to (`www-data` for a folder of root's, whose server-written parts are handed to that user).
// When that user cannot reach the root folder by its path (a folder of root's is closed above
// it), the program runs again from the root folder's access path, and does not return.
// `rootFlag` is the option that names the root folder on the command line ("--root").
// Returns an error text when the rights could not be left; the program must then end.
std::string LeaveRoot(int argc, char** argv, const std::string& rootFlag);

}  // namespace vantorel
