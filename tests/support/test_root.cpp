#include "support/test_root.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace vantorel::test {

TempRoot::TempRoot(bool fromDist) {
    std::string pattern = (fs::temp_directory_path() / "vantorel-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    if (fromDist) {
        fs::copy(std::string(VANTOREL_SOURCE_DIR) + "/dist/root", dir_,
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
}

TempRoot::~TempRoot() {
    std::error_code ignored;
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(dir_, ignored);
}

std::string TempRoot::Write(const std::string& relative, const std::string& content) const {
    std::string path = Path(relative);
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    return path;
}

std::string TempRoot::Read(const std::string& relative) const {
    std::ifstream in(Path(relative), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

PanelFixture::PanelFixture(bool fromDist) : root(fromDist), panel(os, host, clock) {
    panel.RootDir = root.Dir();
    panel.LangName = "English";
}

}  // namespace vantorel::test
