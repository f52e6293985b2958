/*
 * Checks how the panel builds the process environment for its modules and how it runs its batch
 * hooks. EnvironmentTest pairs a Panel with a RecordingPlatform, which keeps variables in a map,
 * so the results of ModulePath, SetModuleEnvironment and PrepareModuleEnvironment can be read from
 * os.env without touching the test process. Load runs after RootDir is set and fixes the database,
 * Redis and Memcached builds that the expected paths name. HookTest runs real shell scripts made
 * from templates in userdata, then reads the files they leave in the root folder to see where the
 * script ran, with which values and whether the call waited for it.
 */
#include "core/config/environment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "core/settings/language.h"
#include "core/settings/settings_load.h"
#include "support/config_root.h"

namespace fs = std::filesystem;

namespace vantorel {
namespace {

// The real platform with the environment kept in a map, so the tests do not change their own.
class RecordingPlatform : public PosixPlatform {
  public:
    // A name that was never set reads as absent rather than as an empty string, so the map tells
    // an unset variable from one set to "".
    std::optional<std::string> GetEnv(const std::string& name) const override {
        auto it = env.find(name);
        if (it == env.end()) return std::nullopt;
        return it->second;
    }
    // Always succeeds and overwrites, so a later SetModuleEnvironment call replaces values from an
    // earlier call in the same map.
    bool SetEnv(const std::string& name, const std::string& value) override {
        env[name] = value;
        return true;
    }
    // Starts empty, so it holds only what the code under test or the test itself has set; the
    // count checks for absent variables rely on that.
    std::map<std::string, std::string> env;
};

class EnvironmentTest : public ::testing::Test {
  protected:
    // Members are built in declaration order, so root and os exist before panel takes them, and r
    // and system are set before the body runs.
    EnvironmentTest() : panel(os, root.host, root.clock) {
        panel.RootDir = root.root.Dir();
        // The inherited search path; the crpath cases below show when it is appended after the
        // module entries.
        panel.SystemPath = "/opt/inherited/bin:/usr/bin";
        Load();
    }
    // Settings and language are loaded first, and the four driver choices are set after them, so
    // the expected paths name these builds whatever the loaded settings hold.
    void Load() {
        LoadSettings(panel);
        LoadLanguage(panel);
        for (auto [key, value] : {std::pair{"mysql_driver", "MariaDB-10.11"},
                                  {"pg_driver", "PostgreSQL-15"},
                                  {"redisdriver", "Redis-7.0"},
                                  {"memcachedriver", "Memcached-1.6"}}) {
            panel.Settings.SetVar(key, value);
        }
    }
    // at throws for a variable that was never set, which fails the test instead of comparing
    // against an empty string.
    const std::string& Env(const std::string& name) { return os.env.at(name); }

    test::ConfigFixture root;
    RecordingPlatform os;
    Panel panel;
    const std::string r = root.root.Dir();
    // The fixed list that ends every ModulePath result below, after the module entries and before
    // anything crpath adds.
    const std::string system = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";
};

TEST_F(EnvironmentTest, PathPutsThePhpBuildFirstAndTheChosenBuildsBeforeTheSystem) {
    const std::string php = r + "/modules/php/PHP-8.2";
    // The expected order is the PHP build's ext, pear, pear/bin and its own folder, then each
    // chosen database, cache and HTTP build; PostgreSQL gives both bin and lib, and Nginx gives
    // bin before its own folder.
    const std::string modules =
        php + "/ext:" + php + "/pear:" + php + "/pear/bin:" + php + ":" + r +
        "/modules/database/MariaDB-10.11/bin:" + r + "/modules/database/PostgreSQL-15/bin:" + r +
        "/modules/database/PostgreSQL-15/lib:" + r + "/modules/memcached/Memcached-1.6:" + r +
        "/modules/redis/Redis-7.0:" + r + "/modules/http/Nginx-1.22/bin:" + r +
        "/modules/http/Nginx-1.22:" + system;
    // With crpath as loaded, nothing is added after the system list.
    EXPECT_EQ(ModulePath(panel), modules);

    // Entries are trimmed, blank and whitespace-only lines are skipped and %progdir% becomes the
    // root folder; ModulePath keeps the double blank inside /opt/a  b.
    root.root.Write("userdata/config/path.txt", "  %progdir%/progs/bin  \n\n   \n/opt/a  b\n");
    // The cases show that crpath 1 appends the inherited SystemPath, 2 appends the entries of
    // path.txt, and 3 appends both, with the file's entries first.
    struct Case {
        const char* crpath;
        std::string expected;
    } cases[] = {
        {"0", modules},
        {"1", modules + ":/opt/inherited/bin:/usr/bin"},
        {"2", modules + ":" + r + "/progs/bin:/opt/a  b"},
        {"3", modules + ":" + r + "/progs/bin:/opt/a  b:/opt/inherited/bin:/usr/bin"},
    };
    for (const Case& c : cases) {
        panel.Settings.SetVar("crpath", c.crpath);
        EXPECT_EQ(ModulePath(panel), c.expected) << c.crpath;
    }
    // PATH is set with the last crpath from the loop, 3, so every addition appears; only the
    // stored value loses the double blank.
    SetModuleEnvironment(panel);
    EXPECT_EQ(Env("PATH"), modules + ":" + r + "/progs/bin:/opt/a b:/opt/inherited/bin:/usr/bin")
        << "SetEnvValue makes a double blank single";
}

TEST_F(EnvironmentTest, ModulesSwitchedOffAddNothingButTheHttpBuild) {
    // Setting every driver to none removes the database, DNS and cache entries, yet the HTTP
    // entries stay, built from the literal name none.
    for (const char* key : {"mysql_driver", "pg_driver", "mongo_driver", "dnsdriver",
                            "memcachedriver", "redisdriver", "httpdriver"}) {
        panel.Settings.SetVar(key, "none");
    }
    // These tool folders are added to the path only when they exist; the first test never created
    // them, and its expected path lacks them.
    fs::create_directories(r + "/modules/imagemagick");
    fs::create_directories(r + "/modules/wget/bin");
    const std::string php = r + "/modules/php/PHP-8.2";
    EXPECT_EQ(ModulePath(panel), php + "/ext:" + php + "/pear:" + php + "/pear/bin:" + php + ":" +
                                     r + "/modules/imagemagick:" + r + "/modules/wget/bin:" + r +
                                     "/modules/http/none/bin:" + r +
                                     "/modules/http/none:" + system);
    // With no database or Redis build, none of their variables is set.
    SetModuleEnvironment(panel);
    for (const char* name :
         {"MYSQL_HOME", "PGHOST", "PGPORT", "PGUSER", "REDIS_HOST", "REDIS_PORT"})
        EXPECT_EQ(os.env.count(name), 0u) << name;
}

TEST_F(EnvironmentTest, SetsThePhpPearHomeAndToolVariables) {
    // maxrequests is copied verbatim into PHP_FCGI_MAX_REQUESTS, while PHP_FCGI_CHILDREN comes out
    // as 2 without any setting here.
    panel.Settings.SetVar("maxrequests", "250");
    SetModuleEnvironment(panel);
    const std::string p = r + "/modules/php/PHP-8.2";
    EXPECT_EQ(Env("PHP_FCGI_MAX_REQUESTS"), "250");
    EXPECT_EQ(Env("PHP_FCGI_CHILDREN"), "2");
    EXPECT_EQ(Env("MYSQL_HOME"), r + "/modules/database/MariaDB-10.11");
    // PGHOST names the PostgreSQL build's folder under userdata, not under modules.
    EXPECT_EQ(Env("PGHOST"), r + "/userdata/PostgreSQL-15");
    EXPECT_EQ(Env("PGPORT"), panel.Settings.GetVar("postgresqlport"));
    EXPECT_EQ(Env("PGUSER"), "postgres");
    EXPECT_EQ(Env("REDIS_HOST"), "127.0.0.1");
    EXPECT_EQ(Env("REDIS_PORT"), panel.Settings.GetVar("redisport"));
    EXPECT_EQ(Env("PHPRC"), p);
    for (const char* name : {"PHP_BIN", "PHPBIN", "PHP_BINARY", "PHP_PEAR_PHP_BIN"}) {
        EXPECT_EQ(Env(name), p + "/php") << name;
    }
    for (const char* name : {"PHP_DIR", "PHPDIR", "PHP_BINDIR"})
        EXPECT_EQ(Env(name), p + "/");
    EXPECT_EQ(Env("PHP_INI"), p + "/php.ini");
    // The variable is set, but to an empty string; Env can read it because the key exists.
    EXPECT_EQ(Env("PHP_INI_SCAN_DIR"), "");
    EXPECT_EQ(Env("TMP"), r + "/userdata/temp");
    // On this platform HOME is the root folder itself; only the drive-letter test below gets the
    // Windows home variables.
    EXPECT_EQ(Env("HOME"), r);
    EXPECT_EQ(Env("PHP_PEAR_SYSCONF_DIR"), p + "/PEAR");
    EXPECT_EQ(Env("PHP_PEAR_INSTALL_DIR"), p + "/PEAR/pear");
    EXPECT_EQ(Env("PHP_PEAR_DOC_DIR"), p + "/PEAR/docs");
    EXPECT_EQ(Env("PHP_PEAR_BIN_DIR"), p + "/PEAR");
    EXPECT_EQ(Env("PHP_PEAR_DATA_DIR"), p + "/PEAR/data");
    EXPECT_EQ(Env("PHP_PEAR_TEST_DIR"), p + "/PEAR/tests");
    // Before the optional folders and openssl.cnf exist, none of these is set.
    for (const char* name : {"HOMEDRIVE", "HOMEPATH", "MAGICK_HOME", "PLINK_PROTOCOL", "TERM",
                             "OPENSSL_CONF", "TEMP"}) {
        EXPECT_EQ(os.env.count(name), 0u) << name;
    }

    // The second call writes into the same map, so it adds to the variables from the first call;
    // creating the ImageMagick and git folders and the HTTP build's openssl.cnf is the only change
    // between the two calls.
    fs::create_directories(r + "/modules/imagemagick");
    fs::create_directories(r + "/modules/git");
    root.root.Write("modules/http/Nginx-1.22/conf/openssl.cnf", "");
    SetModuleEnvironment(panel);
    EXPECT_EQ(Env("MAGICK_HOME"), r + "/modules/imagemagick");
    EXPECT_EQ(Env("MAGICK_CODER_MODULE_PATH"), r + "/modules/imagemagick/modules/coders");
    EXPECT_EQ(Env("MAGICK_CODER_FILTER_PATH"), r + "/modules/imagemagick/modules/filters");
    EXPECT_EQ(Env("MAGICK_CONFIGURE_PATH"), r + "/modules/imagemagick");
    EXPECT_EQ(Env("MAGICK_TEMPORARY_PATH"), r + "/userdata/temp");
    EXPECT_EQ(Env("PLINK_PROTOCOL"), "ssh");
    EXPECT_EQ(Env("OPENSSL_CONF"), r + "/modules/http/Nginx-1.22/conf/openssl.cnf");
    // The four git folders are added together and in this order; find only checks that they sit
    // next to each other somewhere in the path.
    EXPECT_NE(ModulePath(panel).find(r + "/modules/git:" + r + "/modules/git/bin:" + r +
                                     "/modules/git/mingw/bin:" + r + "/modules/git/cmd:"),
              std::string::npos);
}

TEST_F(EnvironmentTest, ApacheLayoutsGetNoFastCgiRequestLimit) {
    // Setting a value beforehand shows that the Apache layout leaves the variable alone rather
    // than setting or clearing it.
    os.env["PHP_FCGI_MAX_REQUESTS"] = "from before";
    // A combined layout that names Apache counts as Apache, even with Nginx in it.
    panel.Settings.SetVar("httpdriver", "Apache_2.4.66+Nginx-1.22.1");
    SetModuleEnvironment(panel);
    EXPECT_EQ(Env("PHP_FCGI_MAX_REQUESTS"), "from before");
    EXPECT_EQ(os.env.count("PHP_FCGI_CHILDREN"), 0u);
}

// The Windows spelling of paths, to check the rules that only drive letters meet.
class WindowsLikePlatform : public RecordingPlatform {
  public:
    // Backslash paths and the .exe suffix are what the drive-letter test checks; the static object
    // keeps the returned reference valid.
    const PlatformConstants& Constants() const override {
        static const PlatformConstants constants{".exe",
                                                 '\\',
                                                 ';',
                                                 "\r\n",
                                                 false,
                                                 "C:\\Windows\\System32\\drivers\\etc\\hosts",
                                                 "C:\\Windows\\system32;C:\\Windows"};
        return constants;
    }
};

TEST_F(EnvironmentTest, ABareDriveGetsTheWindowsHomeVariables) {
    WindowsLikePlatform windows;
    // A second panel on the Windows-like platform, sharing the fixture's host and clock and
    // copying the settings already loaded.
    Panel onDrive(windows, root.host, root.clock);
    onDrive.RootDir = panel.RootDir;
    onDrive.Settings = panel.Settings;
    onDrive.Settings.SetVar("progdir", "w:");
    SetModuleEnvironment(onDrive);
    EXPECT_EQ(windows.env.at("HOMEDRIVE"), "w:");
    EXPECT_EQ(windows.env.at("HOMEPATH"), "\\");
    EXPECT_EQ(windows.env.at("HOME"), "w:\\");
    EXPECT_EQ(windows.env.at("PHP_BIN"), "w:\\modules\\php\\PHP-8.2\\php.exe");

    // With a folder after the drive, d:\web splits into HOMEDRIVE d: and HOMEPATH \web, and HOME
    // keeps the value without a trailing backslash.
    onDrive.Settings.SetVar("progdir", "d:\\web");
    SetModuleEnvironment(onDrive);
    EXPECT_EQ(windows.env.at("HOMEDRIVE"), "d:");
    EXPECT_EQ(windows.env.at("HOMEPATH"), "\\web");
    EXPECT_EQ(windows.env.at("HOME"), "d:\\web");
}

// Hooks run for real: a tiny shell script that records where and with what it ran.
class HookTest : public ::testing::Test {
  protected:
    // The fixture's panel runs hooks on the real platform, so a variable set through its SetEnv
    // reaches the spawned shell.
    test::ConfigFixture f;
};

TEST_F(HookTest, RunsTheScriptFromItsTemplateInTheRootFolderAndWaitsForIt) {
    f.panel.Os.SetEnv("VANTOREL_HOOK_TEST", "inherited");
    // When the .sh beside the template is written, leading blanks are dropped and %ip% is
    // replaced; the sleep shows that the call waits, because hook.out must exist as soon as it
    // returns.
    f.root.Write("userdata/pre_start.tpl.sh",
                 "  sleep 0.3\n"
                 "printf '%s|%s|%s\\n' \"$(pwd)\" \"%ip%\" \"$VANTOREL_HOOK_TEST\" > hook.out\n"
                 "exit 3\n");
    auto result = RunBatchHook(f.panel, "pre_start", "10.1.2.3");
    ASSERT_TRUE(result.has_value());
    // The script's exit status is returned unchanged.
    EXPECT_EQ(*result, 3);
    // pwd shows that the script ran in the root folder.
    EXPECT_EQ(f.root.Read("hook.out"), f.root.Dir() + "|10.1.2.3|inherited\n");
    EXPECT_EQ(f.root.Read("userdata/pre_start.sh"),
              "sleep 0.3\nprintf '%s|%s|%s\\n' \"$(pwd)\" \"10.1.2.3\" "
              "\"$VANTOREL_HOOK_TEST\" > hook.out\nexit 3\n");
    // The variable was set in this process, so it is removed to keep it out of later tests.
    unsetenv("VANTOREL_HOOK_TEST");
}

TEST_F(HookTest, WithoutATemplateNothingRuns) {
    // A .sh without its .tpl.sh is not run, and the call gives no exit status.
    f.root.Write("userdata/start.sh", "touch ran\n");
    EXPECT_FALSE(RunBatchHook(f.panel, "start", "").has_value());
    EXPECT_FALSE(f.Exists("ran"));
}

TEST_F(HookTest, RunsInARootFolderWhosePathHoldsABlank) {
    // %realprogdir% becomes this path with a blank in it, and the quotes in the template keep it
    // one word.
    const std::string root = f.root.Path("web panel");
    f.panel.RootDir = root;
    f.root.Write("web panel/userdata/post_stop.tpl.sh", "pwd > \"%realprogdir%/where\"\n");
    EXPECT_EQ(RunBatchHook(f.panel, "post_stop", ""), 0);
    EXPECT_EQ(f.root.Read("web panel/where"), root + "\n");
}

TEST_F(HookTest, PrepareRunsPreStartWithTheBindAddressAfterTheEnvironment) {
    // The bind address * reaches the hook as 0.0.0.0.
    f.Set("ip", "*");
    f.root.Write("userdata/pre_start.tpl.sh", "echo \"%ip%\" > ip.out\n");
    // A recording platform, so PATH set by the environment step can be counted in its map.
    RecordingPlatform os;
    Panel panel(os, f.host, f.clock);
    panel.RootDir = f.panel.RootDir;
    panel.Settings = f.panel.Settings;
    PrepareModuleEnvironment(panel);
    EXPECT_EQ(f.root.Read("ip.out"), "0.0.0.0\n");
    // PATH is in the platform's map, so the same call also applied the environment.
    EXPECT_EQ(os.env.count("PATH"), 1u);
}

// In debug mode a hook shows in a terminal window, and the start still waits for it; with debug
// mode off, or without a display, it runs hidden.
TEST_F(HookTest, DebugModeShowsTheHookInATerminalAndWaitsForIt) {
    // A script used as the terminal: it logs its arguments, drops the first one (-e) and runs the
    // rest, so the hook still runs and can be waited for.
    const std::string terminal =
        f.root.Write("term.sh",
                     "#!/bin/sh\necho \"$@\" >> \"$(dirname \"$0\")/terminal.log\"\n"
                     "shift\nexec \"$@\"\n");
    // The script is run directly, so it needs its execute bits.
    fs::permissions(terminal, fs::perms::owner_all, fs::perm_options::add);
    f.root.Write("userdata/start.tpl.sh", "sleep 0.3\necho ran >> hook.out\n");
    RecordingPlatform os;
    Panel panel(os, f.host, f.clock);
    panel.RootDir = f.panel.RootDir;
    panel.Settings = f.panel.Settings;
    // The panel takes the terminal program from TERMINAL in the platform's environment.
    os.env["TERMINAL"] = terminal;
    const struct {
        const char* display;
        const char* debugmode;
        bool shown;
    } cases[] = {{":93", "1", true}, {":93", "0", false}, {"", "1", false}};
    for (const auto& c : cases) {
        os.env["DISPLAY"] = c.display;
        panel.Settings.SetVar("debugmode", c.debugmode);
        // Files from the previous case are removed, so each case proves its own run.
        fs::remove(f.root.Path("terminal.log"));
        fs::remove(f.root.Path("hook.out"));
        EXPECT_EQ(RunBatchHook(panel, "start", ""), 0) << c.display << c.debugmode;
        // hook.out is written in every case, so the call waits whether or not a terminal is used.
        EXPECT_EQ(f.root.Read("hook.out"), "ran\n") << c.display << c.debugmode;
        EXPECT_EQ(f.Exists("terminal.log"), c.shown) << c.display << c.debugmode;
        if (c.shown) {
            // The terminal receives -e, /bin/sh and the path of the generated script.
            EXPECT_EQ(f.root.Read("terminal.log"),
                      "-e /bin/sh " + f.root.Path("userdata/start.sh") + "\n");
        }
    }
}

}  // namespace
}  // namespace vantorel
