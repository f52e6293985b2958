// The trust stores of a Debian-like system: the local certificate folder that
// update-ca-certificates gathers into /etc/ssl/certs, and the NSS databases (certutil) that
// Chromium (~/.pki/nssdb) and Firefox (its profiles) read.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "base/file_io.h"
#include "platform/trust_store.h"

namespace fs = std::filesystem;

namespace vantorel {

namespace {

constexpr const char* kSystemFolder = "/usr/local/share/ca-certificates";

// The user whose browsers are meant: the one who called sudo, else the caller.
struct Invoker {
    std::string name;  // empty: the process's own user
    std::string home;
};

Invoker FindInvoker() {
    Invoker invoker;
    const char* sudoUser = std::getenv("SUDO_USER");
    if (geteuid() == 0 && sudoUser && *sudoUser && std::string(sudoUser) != "root") {
        if (const passwd* pw = getpwnam(sudoUser)) {
            invoker.name = sudoUser;
            invoker.home = pw->pw_dir;
            return invoker;
        }
    }
    if (const char* home = std::getenv("HOME"); home && *home) {
        invoker.home = home;
    } else if (const passwd* pw = getpwuid(geteuid())) {
        invoker.home = pw->pw_dir;
    }
    return invoker;
}

class PosixTrustStore : public TrustStore {
  public:
    PosixTrustStore(Platform& os, std::string logFile)
        : os_(os), logFile_(std::move(logFile)), invoker_(FindInvoker()) {}

    bool Trust(const std::string& authorityFile, const std::string& id,
               std::vector<std::string>& report) override {
        bool ok = true;
        const std::string systemCopy = SystemCopy(id);
        if (geteuid() != 0) {
            report.push_back("system store: not changed, it needs root (run it with sudo)");
            ok = false;
        } else {
            const std::optional<std::string> pem = ReadWholeFile(authorityFile);
            std::error_code ec;
            fs::create_directories(kSystemFolder, ec);
            const IoResult written = pem ? WriteFileAtomic(systemCopy, *pem)
                                         : IoResult{"cannot read " + authorityFile, {}};
            fs::permissions(systemCopy,
                            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                fs::perms::others_read,
                            ec);
            const bool done = written && Run("update-ca-certificates", {}, "") == 0;
            report.push_back(
                "system store: " +
                (done ? "trusted (" + systemCopy + ")"
                      : "FAILED (" + systemCopy + ": " +
                            (written ? "update-ca-certificates failed" : written.error) + ")"));
            ok = ok && done;
        }
        // certutil runs as the browsers' user, who may not read the root folder's ssl folder:
        // it reads a copy of the (public) certificate.
        const std::optional<std::string> pem = ReadWholeFile(authorityFile);
        const std::string copy = os_.TempDir() + "/vantorel-ca-" + id + ".pem";
        if (!pem || !WriteFileAtomic(copy, *pem)) {
            report.push_back("browsers: FAILED (cannot read " + authorityFile + ")");
            return false;
        }
        std::error_code ec;
        fs::permissions(copy,
                        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                            fs::perms::others_read,
                        ec);
        MakeChromiumDatabase();
        for (const std::string& db : Databases()) {
            Run("certutil", {"-D", "-d", db, "-n", Nickname(id)}, invoker_.name);
            const bool done =
                Run("certutil", {"-A", "-d", db, "-t", "C,,", "-n", Nickname(id), "-i", copy},
                    invoker_.name) == 0;
            report.push_back("browsers " + db + ": " + (done ? "trusted" : "FAILED"));
            ok = ok && done;
        }
        fs::remove(copy, ec);
        if (Databases().empty()) report.push_back("browsers: no NSS database found");
        return ok;
    }

    bool Untrust(const std::string& id, std::vector<std::string>& report) override {
        bool ok = true;
        const std::string systemCopy = SystemCopy(id);
        std::error_code ec;
        if (fs::exists(systemCopy, ec)) {
            if (geteuid() != 0) {
                report.push_back("system store: not changed, it needs root (run it with sudo)");
                ok = false;
            } else {
                const bool done =
                    fs::remove(systemCopy, ec) && Run("update-ca-certificates", {}, "") == 0;
                report.push_back("system store: " +
                                 std::string(done ? "removed" : "FAILED to remove ") + systemCopy);
                ok = ok && done;
            }
        }
        for (const std::string& db : Databases()) {
            if (!InDatabase(db, id)) continue;
            while (InDatabase(db, id)) {
                if (Run("certutil", {"-D", "-d", db, "-n", Nickname(id)}, invoker_.name) != 0)
                    break;
            }
            const bool done = !InDatabase(db, id);
            report.push_back("browsers " + db + ": " + (done ? "removed" : "FAILED to remove"));
            ok = ok && done;
        }
        if (report.empty()) report.push_back("the authority was trusted nowhere");
        return ok;
    }

    std::vector<TrustPlace> Status(const std::string& id) override {
        std::vector<TrustPlace> places;
        std::error_code ec;
        places.push_back({"system store " + SystemCopy(id), fs::exists(SystemCopy(id), ec)});
        for (const std::string& db : Databases())
            places.push_back({"browsers " + db, InDatabase(db, id)});
        return places;
    }

  private:
    static std::string SystemCopy(const std::string& id) {
        return std::string(kSystemFolder) + "/vantorel-" + id + ".crt";
    }
    static std::string Nickname(const std::string& id) { return "Vantorel local CA " + id; }

    int Run(const std::string& program, std::vector<std::string> args, const std::string& user) {
        LaunchOptions run;
        run.program = program;
        run.args = std::move(args);
        run.workDir = "/";
        run.logFile = logFile_;
        run.runAsUser = user;
        return os_.RunAndWait(run);
    }

    bool InDatabase(const std::string& db, const std::string& id) {
        return Run("certutil", {"-L", "-d", db, "-n", Nickname(id)}, invoker_.name) == 0;
    }

    // Chromium keeps its database in ~/.pki/nssdb and reads one made before its first run.
    void MakeChromiumDatabase() {
        if (invoker_.home.empty()) return;
        const fs::path folder = fs::path(invoker_.home) / ".pki" / "nssdb";
        std::error_code ec;
        if (fs::exists(folder / "cert9.db", ec) || fs::exists(folder / "cert8.db", ec)) return;
        if (!invoker_.name.empty()) {
            // Made by the user, so the folders are the user's own.
            Run("mkdir", {"-p", "-m", "700", folder.string()}, invoker_.name);
        } else {
            fs::create_directories(folder, ec);
            fs::permissions(folder.parent_path(), fs::perms::owner_all, ec);
            fs::permissions(folder, fs::perms::owner_all, ec);
        }
        Run("certutil", {"-N", "-d", "sql:" + folder.string(), "--empty-password"}, invoker_.name);
    }

    // The NSS databases of the user's browsers, in the "sql:"/"dbm:" form certutil takes.
    std::vector<std::string> Databases() const {
        std::vector<std::string> dbs;
        if (invoker_.home.empty()) return dbs;
        std::error_code ec;
        auto add = [&](const fs::path& folder) {
            if (fs::exists(folder / "cert9.db", ec)) {
                dbs.push_back("sql:" + folder.string());
            } else if (fs::exists(folder / "cert8.db", ec)) {
                dbs.push_back("dbm:" + folder.string());
            }
        };
        const fs::path home = invoker_.home;
        add(home / ".pki" / "nssdb");
        for (const fs::path& profiles :
             {home / ".mozilla" / "firefox",
              home / "snap" / "firefox" / "common" / ".mozilla" / "firefox"}) {
            for (fs::directory_iterator it(profiles, ec), end; !ec && it != end; it.increment(ec)) {
                if (it->is_directory(ec) && !it->is_symlink(ec)) add(it->path());
            }
        }
        return dbs;
    }

    Platform& os_;
    std::string logFile_;
    Invoker invoker_;
};

}  // namespace

std::unique_ptr<TrustStore> MakeTrustStore(Platform& os, const std::string& logFile) {
    return std::make_unique<PosixTrustStore>(os, logFile);
}

}  // namespace vantorel
