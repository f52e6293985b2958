/*
 * Builds the one panel every fuzz target shares: a fresh temporary folder gets a recursive copy of
 * the shipped root, then the panel loads its settings and English texts from there. The folder is
 * removed when the process ends. Write lets a target place files in that folder, and Require turns
 * a broken property into an abort.
 */
#include "fuzz/fuzz_panel.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/settings/language.h"
#include "core/settings/settings_load.h"

namespace fs = std::filesystem;

namespace vantorel::fuzz {

// The panel is built from os, host and clock, which are declared before it in the struct and so
// already exist.
FuzzPanel::FuzzPanel() : panel(os, host, clock) {
    std::string dir = (fs::temp_directory_path() / "vantorel-fuzz-XXXXXX").string();
    // mkdtemp fills in the X's inside dir's own buffer, so dir then names the folder it made;
    // without a folder nothing else can work.
    if (!mkdtemp(dir.data())) std::abort();
    fs::copy(VANTOREL_SOURCE_DIR "/dist/root", dir, fs::copy_options::recursive);
    panel.RootDir = dir;
    panel.ServicePrefix = "fuzz_";
    panel.LangName = "English";
    LoadSettings(panel);
    LoadLanguage(panel);
}

FuzzPanel::~FuzzPanel() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal at exit from throwing.
    fs::remove_all(panel.RootDir, ignored);
}

void FuzzPanel::Write(const std::string& relative, std::string_view content) const {
    const std::string path = Path(relative);
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(content.data(), static_cast<std::streamsize>(content.size()));
}

FuzzPanel& Shared() {
    // Made on the first call and destroyed at process exit, so every input reuses one panel.
    static FuzzPanel panel;
    return panel;
}

void Require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

}  // namespace vantorel::fuzz
