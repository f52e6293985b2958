#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/settings/panel.h"
#include "platform/posix/posix_platform.h"

// Entry point of every fuzz target: libFuzzer calls it, and in the test run replay_main.cpp
// feeds it the stored corpus.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace vantorel::fuzz {

// A panel on a copy of the shipped root folder (its Default profile loaded, English texts), made
// once per fuzzing process and removed at its end. The same panel serves every input.
struct FuzzPanel {
    FuzzPanel();
    ~FuzzPanel();
    FuzzPanel(const FuzzPanel&) = delete;
    FuzzPanel& operator=(const FuzzPanel&) = delete;

    std::string Path(const std::string& relative) const { return panel.Path(relative); }
    // Writes a file of the root folder, replacing it whole.
    void Write(const std::string& relative, std::string_view content) const;

    PosixPlatform os;
    PanelHost host;
    Clock clock;
    Panel panel;
};

FuzzPanel& Shared();

// Aborts with the message when a property of the code under test does not hold: libFuzzer then
// keeps the input that broke it.
void Require(bool condition, const char* what);

}  // namespace vantorel::fuzz
