#pragma once

#include <string>

namespace vantorel::test {

// The bytes of a Windows shell link to `target` as the shell writes one: header, an item id
// list to skip, LinkInfo with the local base path (and its Unicode form when asked), and the
// working folder and arguments as string data.
std::string MakeShellLink(const std::string& target, bool unicodePath,
                          const std::string& arguments = "", const std::string& workingDir = "");

}  // namespace vantorel::test
