// The trust stores of a Debian-like system: the local certificate folder that
// update-ca-certificates gathers into /etc/ssl/certs, and the NSS databases (certutil) that
// Chromium (~/.pki/nssdb) and Firefox (its profiles) read.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "base/file_io.h"
#include "platform/posix/posix_platform.h"
#include "platform/trust_store.h"

namespace fs = std::filesystem;

namespace vantorel {

namespace {

// Each trusted authority gets one file here, named by SystemCopy; writing it needs root.
constexpr const char* kSystemFolder = "/usr/local/share/ca-certificates";

// The user whose browsers are meant: the one who called sudo, else the caller.
struct Invoker {
    std::string name;  // empty: the process's own user
    std::string home;
};

// The sudo caller is taken only when the effective user is root, SUDO_USER names someone other
// than root, and that name is in the password database. Otherwise the name stays empty. The home
// then comes from HOME, else from the effective user's password entry, and may stay empty.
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

// Lines of a report and whether every step in them succeeded.
struct Lines {
    std::vector<std::string> lines;
    bool ok = true;
};

// Writes all of text across partial writes and interrupted calls. A write that fails or writes
// nothing gives false.
bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

class PosixTrustStore : public TrustStore {
  public:
    // The invoker is settled once, at construction, and every later browser step uses it.
    PosixTrustStore(Platform& os, std::string logFile)
        : os_(os), logFile_(std::move(logFile)), invoker_(FindInvoker()) {}

    bool Trust(const std::string& authorityFile, const std::string& id,
               std::vector<std::string>& report) override {
        const std::optional<std::string> pem = ReadWholeFile(authorityFile);
        if (!pem) {
            report.push_back("FAILED: cannot read " + authorityFile);
            return false;
        }
        // The browser step runs even when the system store fails, so the report covers both. The
        // result is true only when both succeed.
        bool ok = AddToSystem(*pem, id, report);
        const Lines browsers = AsInvoker([&] { return AddToBrowsers(*pem, id); });
        report.insert(report.end(), browsers.lines.begin(), browsers.lines.end());
        return ok && browsers.ok;
    }

    bool Untrust(const std::string& id, std::vector<std::string>& report) override {
        bool ok = true;
        const std::string systemCopy = SystemCopy(id);
        std::error_code ec;
        if (fs::exists(systemCopy, ec)) {
            bool done = false;
            // Without root, removal goes to the privileged helper. As root, the file is removed
            // and update-ca-certificates is run directly. Nothing is done for the system store
            // when the copy is absent.
            if (geteuid() != 0) {
                const HelperAnswer answer = Helped({"trust-remove", id}, "");
                done = answer.status == 0;
                if (!done)
                    report.push_back("system store: FAILED to remove " + systemCopy + " (" +
                                     answer.message + ")");
            } else {
                done = fs::remove(systemCopy, ec) && Run("update-ca-certificates", {}) == 0;
                if (!done) report.push_back("system store: FAILED to remove " + systemCopy);
            }
            if (done) report.push_back("system store: removed " + systemCopy);
            ok = done;
        }
        const Lines browsers = AsInvoker([&] { return RemoveFromBrowsers(id); });
        report.insert(report.end(), browsers.lines.begin(), browsers.lines.end());
        // Both steps add lines only for places that held the authority or failed, so an empty
        // report means none did.
        if (report.empty()) report.push_back("the authority was trusted nowhere");
        return ok && browsers.ok;
    }

    std::vector<TrustPlace> Status(const std::string& id) override {
        std::vector<TrustPlace> places;
        std::error_code ec;
        // The system copy's presence alone counts as trusted, and an error from exists reads as
        // not trusted.
        places.push_back({"system store " + SystemCopy(id), fs::exists(SystemCopy(id), ec)});
        // Each line: '1' or '0' for trusted, then the place.
        const Lines browsers = AsInvoker([&] {
            Lines found;
            for (const std::string& db : Databases())
                found.lines.push_back((InDatabase(db, id) ? "1browsers " : "0browsers ") + db);
            return found;
        });
        // The first character carries the trust bit through AsInvoker, which passes only text; the
        // rest of the line is the place.
        for (const std::string& line : browsers.lines)
            places.push_back({line.substr(1), line[0] == '1'});
        return places;
    }

  private:
    // An id of "abc" gives /usr/local/share/ca-certificates/vantorel-abc.crt.
    static std::string SystemCopy(const std::string& id) {
        return std::string(kSystemFolder) + "/vantorel-" + id + ".crt";
    }
    // The same nickname is used to add, list and delete the authority in every NSS database.
    static std::string Nickname(const std::string& id) { return "Vantorel local CA " + id; }

    // The helper's answer; a system without one cannot happen here.
    HelperAnswer Helped(const std::vector<std::string>& words, const std::string& input) {
        // A missing helper becomes status -1, which AddToSystem reports as needing root rather
        // than as a failure.
        return os_.RunHelper(words, input).value_or(HelperAnswer{-1, "no privileged helper"});
    }

    bool AddToSystem(const std::string& pem, const std::string& id,
                     std::vector<std::string>& report) {
        const std::string systemCopy = SystemCopy(id);
        // Status 0 is success. A negative status means the helper could not be used and yields the
        // install hint, and a positive one is a failure carrying the helper's message.
        if (geteuid() != 0) {
            const HelperAnswer answer = Helped({"trust-add", id}, pem);
            report.push_back("system store: " +
                             (answer.status == 0 ? "trusted (" + systemCopy + ")"
                              : answer.status < 0
                                  ? "not changed, it needs root (" + answer.message +
                                        "; sudo vantorelctl helper install --user " +
                                        os_.GetEnv("USER").value_or("$USER") +
                                        " lets Vantorel do it)"
                                  : "FAILED (" + answer.message + ")"));
            return answer.status == 0;
        }
        std::error_code ec;
        // Errors from creating the folder and setting modes go to ec and are not reported. Only
        // the write and the rebuild decide done. The file is made readable by everyone.
        fs::create_directories(kSystemFolder, ec);
        const IoResult written = WriteFileAtomic(systemCopy, pem);
        fs::permissions(systemCopy,
                        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                            fs::perms::others_read,
                        ec);
        // update-ca-certificates runs only after a successful write.
        const bool done = written && Run("update-ca-certificates", {}) == 0;
        report.push_back("system store: " +
                         (done ? "trusted (" + systemCopy + ")"
                               : "FAILED (" + systemCopy + ": " +
                                     (written ? "update-ca-certificates failed" : written.error) +
                                     ")"));
        return done;
    }

    // Runs as the browsers' user. certutil reads a copy of the (public) certificate in a folder
    // of that user's own.
    Lines AddToBrowsers(const std::string& pem, const std::string& id) {
        Lines result;
        // mkdtemp replaces the XXXXXX in place, which needs the string's own writable buffer, and
        // it creates a folder only its owner can enter.
        std::string folder = os_.TempDir() + "/vantorel-ca-XXXXXX";
        if (!mkdtemp(folder.data()) || !WriteFileAtomic(folder + "/ca.pem", pem)) {
            result.lines.push_back("browsers: FAILED (cannot write a copy of the certificate)");
            result.ok = false;
            return result;
        }
        // Made before Databases is listed, so a newly made Chromium database gets the authority
        // too.
        MakeChromiumDatabase();
        for (const std::string& db : Databases()) {
            // Any earlier entry under the nickname is deleted first, and that result is ignored,
            // so trusting again replaces the entry instead of adding a second one. "C,," sets
            // trust only in the first of certutil's three trust fields.
            Run("certutil", {"-D", "-d", db, "-n", Nickname(id)});
            const bool done = Run("certutil", {"-A", "-d", db, "-t", "C,,", "-n", Nickname(id),
                                               "-i", folder + "/ca.pem"}) == 0;
            result.lines.push_back("browsers " + db + ": " + (done ? "trusted" : "FAILED"));
            result.ok = result.ok && done;
        }
        std::error_code ec;
        // The temporary copy is removed whether or not the adds worked.
        fs::remove_all(folder, ec);
        // Finding no database is not a failure: ok stays true.
        if (result.lines.empty()) result.lines.push_back("browsers: no NSS database found");
        return result;
    }

    Lines RemoveFromBrowsers(const std::string& id) {
        Lines result;
        for (const std::string& db : Databases()) {
            // Databases that never held the authority add no line.
            if (!InDatabase(db, id)) continue;
            // Deletion repeats until listing no longer finds the nickname, stopping at the first
            // failed delete, so several entries under one nickname are all removed.
            while (InDatabase(db, id)) {
                if (Run("certutil", {"-D", "-d", db, "-n", Nickname(id)}) != 0) break;
            }
            const bool done = !InDatabase(db, id);
            result.lines.push_back("browsers " + db + ": " +
                                   (done ? "removed" : "FAILED to remove"));
            result.ok = result.ok && done;
        }
        return result;
    }

    // Runs `work` as the browsers' user. Root called through sudo does it in a child that has
    // become that user first, so every look into and change of the user's home (a ~/.pki the
    // user made a link, say) happens with that user's rights alone. Its lines come back through
    // a pipe, each ended by a NUL, the last one the outcome.
    Lines AsInvoker(const std::function<Lines()>& work) {
        // With no sudo caller, the work runs in this process as its own user.
        if (invoker_.name.empty()) return work();
        const std::optional<Identity> identity = LookUpUser(invoker_.name);
        int pipeFds[2];
        // O_CLOEXEC keeps the pipe ends out of programs the child starts. Those programs would
        // otherwise hold the write end open and delay the end of the parent's read.
        if (!identity || pipe2(pipeFds, O_CLOEXEC) != 0) {
            return {{"browsers: FAILED (cannot become " + invoker_.name + ")"}, false};
        }
        const pid_t child = fork();
        if (child == 0) {
            close(pipeFds[0]);
            // Groups are set first, then the gid, then the uid: once the uid is no longer root,
            // the group changes would be refused. Any failure ends the child with status 1 before
            // work runs.
            if (setgroups(identity->groups.size(), identity->groups.data()) != 0 ||
                setgid(identity->gid) != 0 || setuid(identity->uid) != 0) {
                _exit(1);
            }
            // Cleared only in the child's copy; the parent's invoker_ keeps the name for its
            // messages.
            invoker_.name.clear();  // now the process's own user
            const Lines done = work();
            std::string out;
            for (const std::string& line : done.lines)
                out += line + '\0';
            out += done.ok ? "1" : "0";
            // _exit skips the exit handlers and destructors of the forked copy. The exit status
            // tells only whether the whole output was written.
            _exit(WriteAll(pipeFds[1], out) ? 0 : 1);
        }
        // The parent must close its write end, or read would never see end of file.
        close(pipeFds[1]);
        std::string in;
        char buffer[4096];
        // Reads until end of file, retrying interrupted reads. A failed fork (child < 0) skips
        // reading and waiting and falls through to the failure below.
        for (ssize_t got; child > 0 && ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0 ||
                                        (got < 0 && errno == EINTR));) {
            if (got > 0) in.append(buffer, static_cast<std::size_t>(got));
        }
        close(pipeFds[0]);
        int status = 0;
        while (child > 0 && waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        // A child that could not switch user, did not exit normally or sent nothing yields one
        // failure line, and any partial output is dropped.
        if (child < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || in.empty()) {
            return {{"browsers: FAILED (the work as " + invoker_.name + " did not finish)"}, false};
        }
        Lines result;
        // The last byte is the outcome, and the lines before it are split at each NUL. "a\0b\01"
        // gives ok with the lines "a" and "b".
        result.ok = in.back() == '1';
        in.pop_back();
        for (std::size_t start = 0, end; (end = in.find('\0', start)) != std::string::npos;
             start = end + 1) {
            result.lines.push_back(in.substr(start, end - start));
        }
        return result;
    }

    int Run(const std::string& program, std::vector<std::string> args) {
        LaunchOptions run;
        run.program = program;
        run.args = std::move(args);
        // Programs run from the root folder and write their output to the store's log file. The
        // result is RunAndWait's exit code.
        run.workDir = "/";
        run.logFile = logFile_;
        return os_.RunAndWait(run);
    }

    bool InDatabase(const std::string& db, const std::string& id) {
        // Listing by nickname exits with 0 only when the database holds that nickname.
        return Run("certutil", {"-L", "-d", db, "-n", Nickname(id)}) == 0;
    }

    // Chromium keeps its database in ~/.pki/nssdb and reads one made before its first run.
    void MakeChromiumDatabase() {
        if (invoker_.home.empty()) return;
        const fs::path folder = fs::path(invoker_.home) / ".pki" / "nssdb";
        std::error_code ec;
        // An existing database of either format is left alone.
        if (fs::exists(folder / "cert9.db", ec) || fs::exists(folder / "cert8.db", ec)) return;
        fs::create_directories(folder, ec);
        // Both ~/.pki and nssdb are set to owner-only access; errors go to ec and are ignored.
        fs::permissions(folder.parent_path(), fs::perms::owner_all, ec);
        fs::permissions(folder, fs::perms::owner_all, ec);
        // Creates a new SQL-format database with an empty password, so later certutil calls need
        // none.
        Run("certutil", {"-N", "-d", "sql:" + folder.string(), "--empty-password"});
    }

    // The NSS databases of the user's browsers, in the "sql:"/"dbm:" form certutil takes.
    std::vector<std::string> Databases() const {
        std::vector<std::string> dbs;
        if (invoker_.home.empty()) return dbs;
        std::error_code ec;
        auto add = [&](const fs::path& folder) {
            // A folder with cert9.db is taken in sql: form, else one with cert8.db in dbm: form,
            // else not at all.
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
            // Each profile folder of both the regular and the snap Firefox is checked, and
            // symbolic links are passed over. Any error, a missing folder included, ends the walk
            // of that folder.
            for (fs::directory_iterator it(profiles, ec), end; !ec && it != end; it.increment(ec)) {
                if (it->is_directory(ec) && !it->is_symlink(ec)) add(it->path());
            }
        }
        return dbs;
    }

    // The platform must outlive the store; the store uses it to run programs and the helper.
    Platform& os_;
    std::string logFile_;
    Invoker invoker_;
};

}  // namespace

// The returned store keeps a reference to os.
std::unique_ptr<TrustStore> MakeTrustStore(Platform& os, const std::string& logFile) {
    return std::make_unique<PosixTrustStore>(os, logFile);
}

}  // namespace vantorel
