/*
 * Builds the fixture declared in the header. The constructor points the panel at the temporary
 * root folder, its own pid and the English texts, and gives the platform its temporary folder.
 * Install copies the test program into place, Start launches it, and Count and WaitForCount poll
 * the OS process list. The destructor ends every listed process whose program lies under the root
 * folder.
 */
#include "integration/real_stack.h"

#include <unistd.h>

#include <filesystem>
#include <thread>

#include "core/settings/language.h"
#include "support/run_command.h"

namespace fs = std::filesystem;

namespace vantorel::test {

RealStack::RealStack() {
    panel.RootDir = root.Dir();
    panel.LangName = "English";
    panel.OwnPid = os.OwnPid();
    os.tempDir = root.Path("tmp");
    fs::create_directories(os.tempDir);
    LoadLanguage(panel);
}

RealStack::~RealStack() {
    const std::string prefix = root.Dir() + "/";
    for (const ProcessInfo& process : os.ListProcesses()) {
        // The prefix ends in a slash, so a sibling folder whose name merely begins with the root's
        // name does not match.
        if (process.exePath.rfind(prefix, 0) == 0) os.Terminate(process.pid);
    }
}

std::string RealStack::Install(const std::string& relative) const {
    const std::string path = root.Path(relative);
    fs::create_directories(fs::path(path).parent_path());
    fs::copy_file(VANTOREL_TEST_PROGRAM, path, fs::copy_options::overwrite_existing);
    return path;
}

std::optional<std::uint32_t> RealStack::Start(const std::string& program,
                                              const std::vector<std::string>& args) {
    // As the stack's own servers run: a panel started as root runs as www-data for a root folder
    // of root's, and sees only that user's processes.
    return os.Launch({program, args, root.Dir(), "", geteuid() == 0 ? "www-data" : ""});
}

int RealStack::Count(const std::string& path) const {
    int count = 0;
    for (const ProcessInfo& process : os.ListProcesses())
        count += process.exePath == path;
    return count;
}

bool RealStack::WaitForCount(const std::string& path, int count) const {
    // 500 polls 20 ms apart give the ten seconds the header promises.
    for (int i = 0; i < 500; ++i) {
        if (Count(path) == count) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

std::string RunCtl(const std::string& root, const std::string& command) {
    return RunCommand(VantorelCtl() + " --root '" + root + "' " + command).out;
}

}  // namespace vantorel::test
