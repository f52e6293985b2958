// The generated HTTP configurations checked by the servers themselves: the real Nginx and Apache
// builds, assembled from the system's packages into a root folder whose path holds a blank.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "core/modules/http_config.h"
#include "core/settings/settings_load.h"
#include "core/settings/text.h"
#include "support/http_sites.h"
#include "support/test_root.h"

namespace fs = std::filesystem;

namespace vantorel {
namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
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
        ASSERT_EQ(status, 0) << ReadFile(out);
        std::istringstream lines(ReadFile(out));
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
        ASSERT_TRUE(builds_.count("php")) << ReadFile(out);
    }

    // Runs a validator; its output goes into the failure message.
    void ExpectAccepted(const std::string& program, const std::vector<std::string>& args) {
        const std::string out = root_ + "/userdata/logs/validator.out";
        fs::remove(out);
        int status = f.os.RunAndWait({program, args, "", out, ""});
        EXPECT_EQ(status, 0) << program << " refused the configuration:\n" << ReadFile(out);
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

    test::PanelFixture f;
    std::string root_;
    std::map<std::string, std::string> builds_;
};

TEST_F(HttpServersTest, ServersAcceptTheGeneratedFiles) {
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
