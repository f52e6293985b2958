#pragma once

// Where the one-time install puts the privileged helper and what it names its rules after. The
// installed path is fixed and root's: neither sudo's rule nor polkit's action may name a program
// a user could replace.

namespace vantorel {

inline constexpr const char* kHelperName = "vantorel-helper";
inline constexpr const char* kHelperFolder = "/usr/local/libexec/vantorel";
inline constexpr const char* kHelperPath = "/usr/local/libexec/vantorel/vantorel-helper";
inline constexpr const char* kHelperPolkitAction = "org.vantorel.helper";

}  // namespace vantorel
