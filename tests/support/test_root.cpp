/*
 * Implements the portable test helpers: path spelling, file reading, temporary root folders,
 * saving TMP and TEMP, and the panel fixture. TempRoot makes its folder through MakeTempFolder,
 * optionally fills it from dist/root and removes it in its destructor; KeepTempVariables captures
 * both variables when built and restores them through RestoreEnv when destroyed.
 */
#include "support/test_root.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/settings/ini_file.h"
#include "support/test_os.h"

namespace fs = std::filesystem;

namespace vantorel::test {

std::string Slashed(const std::string& path) {
    return std::filesystem::path(path).generic_string();
}

// A missing file leaves the input stream failed, so nothing is copied and the result is empty.
std::string ReadFile(const std::string& path) {
    std::ifstream in(fs::path(path), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

TempRoot::TempRoot(bool fromDist) {
    dir_ = MakeTempFolder();
    // As a root folder usually is (a clone, an unpacked archive): a panel started as root runs
    // as another user, who must be able to enter it.
    std::error_code ec;
    // The mode becomes rwxr-xr-x; a failure is ignored through ec.
    fs::permissions(dir_,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec,
                    ec);
    if (fromDist) {
        fs::copy(std::string(VANTOREL_SOURCE_DIR) + "/dist/root", dir_,
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
}

TempRoot::~TempRoot() {
    std::error_code ignored;
    // Owner rights are added back first so remove_all can enter and empty the folder even if a
    // test narrowed its mode.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(dir_, ignored);
}

std::string TempRoot::Write(const std::string& relative, const std::string& content) const {
    std::string path = Path(relative);
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(fs::path(path), std::ios::binary | std::ios::trunc) << content;
    return path;
}

std::string TempRoot::Read(const std::string& relative) const {
    return ReadFile(Path(relative));
}

KeepTempVariables::KeepTempVariables() {
    for (const char* name : {"TMP", "TEMP"}) {
        const char* value = std::getenv(name);
        // An unset variable is kept as nullopt, so the destructor removes it instead of setting it
        // empty.
        saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
}

KeepTempVariables::~KeepTempVariables() {
    for (const auto& [name, value] : saved_)
        RestoreEnv(name, value);
}

// Members are built in declaration order, so os, host and clock exist before panel takes them.
PanelFixture::PanelFixture(bool fromDist) : root(fromDist), panel(os, host, clock) {
    panel.RootDir = root.Dir();
    panel.LangName = "English";
}

void RemotePageOn(const TempRoot& root, const std::string& password) {
    const std::string init = root.Path("userdata/init.ini");
    WriteIniString(init, "main", "web", "1");
    // FreePort finds a port that is free only at this moment, and 0 when it could find none.
    WriteIniString(init, "main", "port", std::to_string(FreePort()));
    WriteIniString(init, "main", "webip", "127.0.0.1");
    WriteIniString(init, "main", "pass", password);
}

}  // namespace vantorel::test
