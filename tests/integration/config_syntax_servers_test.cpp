// Values the servers' languages read as syntax, written into each server's file: the generation
// refuses them, and a folder holding every character the language takes as it is gets through
// to the server as written (each server's own checker reads the generated file).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "core/settings/errors.h"
#include "core/settings/settings_load.h"
#include "core/settings/variables.h"
#include "support/run_command.h"
#include "support/test_root.h"

namespace fs = std::filesystem;

namespace vantorel {
namespace {

// Wraps text in single quotes for the shell, turning each embedded quote into '\'' (close, escaped
// quote, reopen): a'b becomes 'a'\''b'.
std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// One configuration language: the template lines, the folder names it must refuse, one folder name
// it must pass through unchanged, and the checker that reads the generated file.
struct Format {
    const char* target;  // the generated file's name tells its language
    // Only this path's executability is tested; the checker command names the program through
    // PATH.
    const char* program;
    const char* folder;  // holds characters the language takes as they are
    // Each name is appended to the root and set as WebDir; generation must throw SettingsError and
    // must not create the target.
    std::vector<const char*> refused;
    const char* lines;  // %realsitedir% is the folder
    // The checker's command line for the generated file and the folder; it must succeed and,
    // when `shows`, print the folder's path back.
    std::function<std::string(const std::string& file, const std::string& dir)> check;
    // When false, the checker only has to exit with 0.
    bool shows;
};

const Format kFormats[] = {
    {"nginx.conf",
     "/usr/sbin/nginx",
     "a b#c%d(e)&f~g!",
     {"q\"x", "d$uri", "a;b", "a{b", "a}b", "a\\b", "a'b"},
     "error_log \"%realsitedir%/e.log\";\npid \"%realsitedir%/n.pid\";\nevents {}\n"
     "http { access_log off; client_body_temp_path \"%realsitedir%/b\";\n"
     "proxy_temp_path \"%realsitedir%/p\"; fastcgi_temp_path \"%realsitedir%/f\";\n"
     "uwsgi_temp_path \"%realsitedir%/u\"; scgi_temp_path \"%realsitedir%/s\";\n"
     "server { listen 127.0.0.1:1; root \"%realsitedir%\"; } }\n",
     [](const std::string& file, const std::string& dir) {
         // The -e option points Nginx's error log into the folder, so the check does not open its
         // built-in log path; the trailing slash makes -p a directory prefix.
         return "nginx -t -q -p " + Quoted(dir + "/") + " -c " + Quoted(file) + " -e " +
                Quoted(dir + "/e.log");
     },
     false},
    {"httpd.conf",
     "/usr/sbin/apache2",
     "a b'c$d;{e}#%f",
     {"q\"x", "a${HOME}", "a\\b"},
     "ServerRoot \"%realsitedir%\"\n"
     "LoadModule mpm_event_module /usr/lib/apache2/modules/mod_mpm_event.so\n"
     "ServerName localhost\nListen 127.0.0.1:1\nPidFile \"%realsitedir%/a.pid\"\n"
     "ErrorLog \"%realsitedir%/e.log\"\nDefaultRuntimeDir \"%realsitedir%\"\n"
     "DocumentRoot \"%realsitedir%\"\n<Directory \"%realsitedir%\">\n</Directory>\n",
     [](const std::string& file, const std::string&) { return "apache2 -t -f " + Quoted(file); },
     false},
    {"php.ini",
     "/usr/bin/php-cgi",
     "a b'c$d;{e}#%f",
     {"q\"x", "a${HOME}", "a\\b"},
     "error_log = \"%realsitedir%\"\n",
     [](const std::string& file, const std::string& dir) {
         // The script goes in the folder's parent, the root, and prints error_log, which the
         // template sets to the folder, so the output must show the folder's path.
         const std::string script = fs::path(dir).parent_path().string() + "/show.php";
         std::ofstream(script) << "<?php echo ini_get('error_log');";
         // An empty PHP_INI_SCAN_DIR keeps php-cgi from reading the system's extra ini files, and
         // -q drops the CGI headers from the output.
         return "PHP_INI_SCAN_DIR= php-cgi -q -c " + Quoted(file) + " " + Quoted(script);
     },
     true},
    {"my.ini",
     "/usr/bin/my_print_defaults",
     "a b'c$d;{e}%f",
     {"q\"x", "a#b", "a\\b"},
     "[mysqld]\ndatadir = \"%realsitedir%\"\n",
     [](const std::string& file, const std::string&) {
         // Prints the options of the mysqld group, so the output carries the datadir line with the
         // folder.
         return "my_print_defaults --defaults-file=" + Quoted(file) + " mysqld";
     },
     true},
    {"dns.conf",
     "/usr/bin/named-checkconf",
     "a b'c$d#%e",
     {"q\"x", "a;b", "a{b", "a}b", "a\\b"},
     "options { directory \"%realsitedir%\"; pid-file \"%realsitedir%/n.pid\"; };\n",
     [](const std::string& file, const std::string&) { return "named-checkconf " + Quoted(file); },
     false},
    {"proftpd.conf",
     "/usr/sbin/proftpd",
     "a b'c$d;{e}#%f",
     {"q\"x", "a%{env:HOME}", "a\\b"},
     "ServerName \"t\"\nDefaultAddress 127.0.0.1\nPidFile \"%realsitedir%/p.pid\"\n"
     "ScoreboardFile \"%realsitedir%/p.sb\"\n",
     [](const std::string& file, const std::string&) { return "proftpd -t -c " + Quoted(file); },
     false},
};

TEST(ConfigSyntaxServers, EachServerReadsWhatPassesAndNothingElsePasses) {
    test::PanelFixture f;
    // Settings are loaded once; the loop changes only WebDir and the template and target paths.
    LoadSettings(f.panel);
    for (const Format& format : kFormats) {
        SCOPED_TRACE(format.target);
        const std::string tpl =
            f.root.Write(std::string("userdata/config/") + format.target + ".tpl", format.lines);
        const std::string target = f.root.Path(std::string("out/") + format.target);
        // The output folder must exist so that only a refusal can explain a missing target at the
        // check below.
        fs::create_directories(fs::path(target).parent_path());
        for (const char* name : format.refused) {
            f.panel.WebDir = f.root.Path(name);
            EXPECT_THROW(AutoReplaceFile(f.panel, tpl, target, "", false), SettingsError) << name;
            // Each format's target is removed at the end of its pass, so a file here can only come
            // from a generation that should have been refused.
            EXPECT_FALSE(fs::exists(target)) << name;
        }
        // Control characters end a line in every language.
        f.panel.WebDir = f.root.Path("a\nb");
        EXPECT_THROW(AutoReplaceFile(f.panel, tpl, target, "", false), SettingsError);

        const std::string dir = f.root.Path(format.folder);
        fs::create_directories(dir);
        f.panel.WebDir = dir;
        ASSERT_NO_THROW(AutoReplaceFile(f.panel, tpl, target, "", false));
        // A missing program counts as a failure but does not stop the other formats from being
        // checked.
        if (access(format.program, X_OK) != 0) {
            ADD_FAILURE() << format.program << " is missing: scripts/install-deps.sh installs it";
            continue;
        }
        // Standard error is folded into the output so the checker's own complaint appears in the
        // failure message.
        const test::CommandResult checked = test::RunCommand(format.check(target, dir) + " 2>&1");
        EXPECT_EQ(checked.status, 0) << checked.out;
        if (format.shows) {
            EXPECT_NE(checked.out.find(dir), std::string::npos) << checked.out;
        }
        fs::remove(target);
    }
}

}  // namespace
}  // namespace vantorel
