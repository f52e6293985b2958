// The generated HTTP configurations checked by the servers themselves: the real Nginx and Apache
// builds, assembled from the system's packages into a root folder whose path holds a blank.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <thread>

#include "core/config/certificates.h"
#include "core/config/http_config.h"
#include "core/modules/module_table.h"
#include "core/settings/settings_load.h"
#include "core/settings/text.h"
#include "support/http_sites.h"
#include "support/test_root.h"

namespace fs = std::filesystem;

namespace vantorel {
namespace {

int Connect(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    timeval timeout{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    close(fd);
    return -1;
}

bool WaitForPort(int port) {
    for (int i = 0; i < 100; ++i) {
        if (int fd = Connect(port); fd >= 0) {
            close(fd);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

bool WaitForPortClosed(int port) {
    for (int i = 0; i < 100; ++i) {
        int fd = Connect(port);
        if (fd < 0) return true;
        close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The status line and body of GET `path` for the host name.
std::string Get(int port, const std::string& host, const std::string& path) {
    int fd = Connect(port);
    if (fd < 0) return "no connection";
    const std::string request =
        "GET " + path + " HTTP/1.0\r\nHost: " + host + "\r\nConnection: close\r\n\r\n";
    if (write(fd, request.data(), request.size()) < 0) return "write failed";
    std::string response;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        response.append(buffer, n);
    close(fd);
    const std::size_t body = response.find("\r\n\r\n");
    return response.substr(0, response.find("\r\n")) + " | " +
           (body == std::string::npos ? "" : response.substr(body + 4));
}

class HttpServersTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* program : {"/usr/sbin/nginx", "/usr/sbin/apache2"}) {
            if (!fs::exists(program)) {
                GTEST_SKIP() << program << " is missing: install nginx and apache2 "
                             << "(scripts/install-deps.sh) to check the generated configurations";
            }
        }
        // The root folder the panel runs from lies one level down, with a blank in its name.
        root_ = f.root.Dir() + "/web root";
        std::vector<fs::path> shipped;
        for (const auto& entry : fs::directory_iterator(f.root.Dir()))
            shipped.push_back(entry);
        fs::create_directories(root_);
        for (const fs::path& entry : shipped)
            fs::rename(entry, fs::path(root_) / entry.filename());
        f.panel.RootDir = root_;
        Assemble();
        ChangeLang(f.panel);
        ASSERT_EQ(f.panel.Settings.GetVar("progdir"), root_);
        f.panel.Settings.SetVar("phpdriver", builds_.at("php"));
        // What the start creates before it writes any configuration.
        fs::create_directories(root_ + "/userdata/temp");
        fs::create_directories(root_ + "/userdata/logs");
        test::AddTrickySites(f.panel);
    }

    // assemble-modules.sh prints "KIND FOLDER" per build. The shipped templates carry the build
    // names of the packages they were written for; a newer package gets its folder renamed so
    // the templates still meet the binaries they describe.
    void Assemble() {
        const std::string out = root_ + "/assemble.out";
        const std::string script =
            std::string(VANTOREL_SOURCE_DIR) + "/scripts/assemble-modules.sh";
        int status =
            f.os.RunAndWait({"/bin/bash", {script, "--only", "http,php", root_}, "", out, ""});
        ASSERT_EQ(status, 0) << test::ReadFile(out);
        std::istringstream lines(test::ReadFile(out));
        for (std::string kind, folder; lines >> kind >> folder;) {
            if (kind == "php") builds_["php"] = folder;
            if (kind != "http") continue;
            const std::string shipped =
                ContainsNoCase(folder, "apache") && ContainsNoCase(folder, "nginx")
                    ? test::kBothBuild
                : ContainsNoCase(folder, "nginx") ? test::kNginxBuild
                                                  : test::kApacheBuild;
            if (folder != shipped) {
                std::cout << "[   NOTE   ] the packages give the build " << folder
                          << "; dist/root/userdata/config has templates for " << shipped << "\n";
                fs::rename(root_ + "/modules/http/" + folder, root_ + "/modules/http/" + shipped);
            }
        }
        ASSERT_TRUE(builds_.count("php")) << test::ReadFile(out);
    }

    // Runs a validator; its output goes into the failure message.
    void ExpectAccepted(const std::string& program, const std::vector<std::string>& args) {
        const std::string out = root_ + "/userdata/logs/validator.out";
        fs::remove(out);
        int status = f.os.RunAndWait({program, args, "", out, ""});
        EXPECT_EQ(status, 0) << program << " refused the configuration:\n" << test::ReadFile(out);
    }

    void CheckNginx(const std::string& build) {
        ExpectAccepted(build + "/nginx", {"-t", "-q", "-c", NginxConfFile(f.panel), "-p",
                                          build + "/", "-e", NginxErrorLogFile(f.panel)});
    }
    void CheckApache(const std::string& build) {
        // Apache's PHP module reads the system's conf.d unless told otherwise.
        f.os.SetEnv("PHP_INI_SCAN_DIR", "");
        ExpectAccepted(build + "/bin/httpd", {"-t", "-f", HttpdConfFile(f.panel)});
    }

    void CheckEveryLayout() {
        for (const std::string& driver :
             {test::kNginxBuild, test::kApacheBuild, test::kBothBuild}) {
            SCOPED_TRACE(driver);
            f.panel.Settings.SetVar("httpdriver", driver);
            WriteHttpConfig(f.panel);
            const std::string build = root_ + "/modules/http/" + driver;
            if (HttpLayoutOf(driver) != HttpLayout::Nginx) CheckApache(build);
            if (HttpLayoutOf(driver) != HttpLayout::Apache) CheckNginx(build);
        }
    }

    void TearDown() override {
        for (const char* pidFile : {"nginx.pid", "httpd.pid"})
            Stop(pidFile);
        if (phpPid_ > 0) {
            kill(phpPid_, SIGKILL);
            waitpid(phpPid_, nullptr, 0);
        }
    }

    // An ended daemon may stay a zombie for a while when nobody reaps it.
    static bool Running(pid_t pid) {
        if (kill(pid, 0) != 0) return false;
        const std::string stat = test::ReadFile("/proc/" + std::to_string(pid) + "/stat");
        const std::size_t state = stat.rfind(')');
        return state != std::string::npos && stat.substr(state + 2, 1) != "Z";
    }

    // Ends a daemon by its pid file and waits until it is gone.
    void Stop(const std::string& pidFile) {
        const std::string path = root_ + "/userdata/temp/" + pidFile;
        pid_t pid = static_cast<pid_t>(std::atol(test::ReadFile(path).c_str()));
        fs::remove(path);
        if (pid <= 0 || kill(pid, SIGTERM) != 0) return;
        for (int i = 0; i < 100 && Running(pid); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    // One PHP FastCGI process on the pool's first port, without any php.ini.
    void StartPhpPool(int port) {
        const std::string program = root_ + "/modules/php/" + builds_.at("php") + "/php-cgi";
        const std::string bind = "127.0.0.1:" + std::to_string(port);
        phpPid_ = fork();
        if (phpPid_ == 0) {
            execl(program.c_str(), program.c_str(), "-n", "-b", bind.c_str(), nullptr);
            _exit(127);
        }
    }

    test::PanelFixture f;
    pid_t phpPid_ = -1;
    std::string root_;
    std::map<std::string, std::string> builds_;
};

TEST_F(HttpServersTest, ServersAcceptTheGeneratedFiles) {
    CheckEveryLayout();
}

// A 192-character name (and a longer alias of it) is more than the templates' name hash holds.
TEST_F(HttpServersTest, ServersAcceptTheLongestNames) {
    const std::string name =
        std::string(63, 'a') + "." + std::string(63, 'b') + "." + std::string(59, 'c') + ".test";
    ASSERT_EQ(name.size(), 192u);
    test::AddSite(f.panel, name, name);
    test::AddAlias(f.panel, "www." + name, name);
    f.panel.MenuDomains.push_back(name);
    CheckEveryLayout();
}

// HTTPS on, with mkcert's certificates for every site, and with one site left without one.
TEST_F(HttpServersTest, ServersAcceptTheFilesWithHttps) {
    if (!fs::exists("/usr/bin/mkcert")) GTEST_SKIP() << "mkcert is missing: install mkcert";
    f.panel.Settings.SetVar("https", "1");
    fs::create_directories(root_ + "/modules/ssl");
    fs::copy_file("/usr/bin/mkcert", root_ + "/modules/ssl/mkcert");
    PrepareCertificates(f.panel);
    ASSERT_TRUE(HasCertificate(f.panel, "site.test"));
    fs::remove(CertificateFile(f.panel, "Beta.Test"));
    CheckEveryLayout();
    f.panel.Settings.SetVar("ip", "*");
    CheckEveryLayout();
}

TEST_F(HttpServersTest, ServersAcceptTheFilesOnAllAddressesWithoutLogsOrCharset) {
    f.panel.Settings.SetVar("ip", "*");
    f.panel.Settings.SetVar("http_log", "0");
    f.panel.Settings.SetVar("httpcharset", "notset");
    f.panel.Settings.SetVar("cgiprocess", "4");
    CheckEveryLayout();
}

}  // namespace
}  // namespace vantorel

namespace vantorel {
namespace {

// The servers started on the generated files answer for every domain and alias: PHP through the
// FastCGI pool (Nginx), inside Apache, and through Apache behind Nginx with static files from
// Nginx itself.
TEST_F(HttpServersTest, ServersServeTheSitesAndTheirAliases) {
    // The servers' workers run as another user when the tests run as root.
    fs::permissions(f.root.Dir(), fs::perms::owner_all | fs::perms::group_exec |
                                      fs::perms::others_exec | fs::perms::group_read |
                                      fs::perms::others_read);
    const std::string site = f.panel.SiteFolders.GetVar("site.test");
    std::ofstream(site + "/index.php") << "<?php echo 'php ', $_SERVER['HTTP_HOST'];";
    std::ofstream(site + "/style.css") << "static";
    std::ofstream(f.panel.SiteFolders.GetVar("one.test") + "/index.html") << "shared";

    const int http = test::FreePort(), back = test::FreePort(), php = test::FreePort();
    f.panel.Settings.SetVar("httpport", std::to_string(http));
    f.panel.Settings.SetVar("httpbackport", std::to_string(back));
    f.panel.Settings.SetVar("phpport", std::to_string(php));
    f.panel.Settings.SetVar("cgiprocess", "1");
    f.os.SetEnv("PHP_INI_SCAN_DIR", "");

    for (const std::string& driver : {test::kNginxBuild, test::kApacheBuild, test::kBothBuild}) {
        SCOPED_TRACE(driver);
        f.panel.Settings.SetVar("httpdriver", driver);
        WriteHttpConfig(f.panel);
        const std::string build = root_ + "/modules/http/" + driver;
        const HttpLayout layout = HttpLayoutOf(driver);
        if (layout == HttpLayout::Nginx) StartPhpPool(php);
        if (layout != HttpLayout::Nginx) {
            EXPECT_EQ(
                f.os.RunAndWait({build + "/bin/httpd", {"-f", HttpdConfFile(f.panel)}, "", "", ""}),
                0);
        }
        if (layout != HttpLayout::Apache) {
            EXPECT_EQ(f.os.RunAndWait({build + "/nginx",
                                       {"-c", NginxConfFile(f.panel), "-p", build + "/", "-e",
                                        NginxErrorLogFile(f.panel)},
                                       "",
                                       "",
                                       ""}),
                      0);
        }
        ASSERT_TRUE(WaitForPort(http));
        if (layout == HttpLayout::Nginx) {
            ASSERT_TRUE(WaitForPort(php));
        }

        EXPECT_EQ(Get(http, "site.test", "/index.php"), "HTTP/1.1 200 OK | php site.test");
        EXPECT_EQ(Get(http, "www.site.test", "/"), "HTTP/1.1 200 OK | php www.site.test");
        // No block of its own: the wildcard alias of site.test covers it.
        EXPECT_EQ(Get(http, "blog.site.test", "/"), "HTTP/1.1 200 OK | php blog.site.test");
        EXPECT_EQ(Get(http, "site.test", "/style.css"), "HTTP/1.1 200 OK | static");
        EXPECT_EQ(Get(http, "two.test", "/"), "HTTP/1.1 200 OK | shared");
        // An unknown name gets the default host (the web tools folder, absent here), never a site:
        // Apache refuses the missing folder, Nginx does not find the page.
        EXPECT_THAT(Get(http, "unknown.test", "/").substr(0, 12),
                    testing::AnyOf("HTTP/1.1 403", "HTTP/1.1 404"));
        if (layout == HttpLayout::Nginx) {
            EXPECT_EQ(Get(http, "custom.test", "/"), "HTTP/1.1 200 OK | custom");
        }
        TearDown();
        phpPid_ = -1;
        ASSERT_TRUE(WaitForPortClosed(http)) << "the server did not stop";
    }
}

}  // namespace
}  // namespace vantorel
