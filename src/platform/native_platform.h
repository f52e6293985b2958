#pragma once

// The implementation of the operating-system services for the system this build is for: the one
// place outside CMake that knows which it is.
#ifdef _WIN32
#include "platform/windows/windows_platform.h"
namespace vantorel {
using NativePlatform = WindowsPlatform;
}
#else
#include "platform/posix/posix_platform.h"
namespace vantorel {
using NativePlatform = PosixPlatform;
}
#endif
