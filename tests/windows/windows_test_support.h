#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

namespace vantorel::test {

// The small test program (tests/windows/helper), as a path with Windows separators.
std::filesystem::path TestProgram();

// Polls `done` until it holds or a generous limit passes (Wine on a loaded machine is slow).
bool Eventually(const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::seconds(60));

// True under Wine, where a few services of Windows are missing or partial.
bool UnderWine();

}  // namespace vantorel::test
