// Local HTTPS end to end: the demo site over TLS in every HTTP layout, with the root folder's
// certificate authority, then trusted and untrusted through vantorelctl in scratch copies of the
// system store and a scratch home folder (the tests run in a mount namespace of their own).
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <filesystem>

#include "e2e/ctl_root.h"

namespace fs = std::filesystem;

namespace vantorel {
namespace {

using test::CommandResult;
using test::RunCommand;

class HttpsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!fs::exists("/usr/bin/mkcert")) GTEST_SKIP() << "mkcert is missing: install mkcert";
        test::AssembleCtlRoot(root);
        if (HasFatalFailure()) return;
        fs::create_directories(root.Path("domains"));
        fs::copy(std::string(VANTOREL_SOURCE_DIR) + "/dist/demo/demo.test",
                 root.Path("domains/demo.test"), fs::copy_options::recursive);
        root.Write("domains/demo.test/public_html/https.php",
                   "<?php echo ($_SERVER['HTTPS'] ?? 'off') . ' ' . $_SERVER['HTTP_HOST'];");
        root.Write("userdata/profiles/Default_aliases.txt", "*.demo.test;demo.test\n");
    }

    void TearDown() override {
        Ctl("stop");
        for (const std::string& mounted : mounts_)
            umount2(mounted.c_str(), MNT_DETACH);
    }

    void Set(const std::string& section, const std::string& key, const std::string& value) {
        test::SetProfileValue(root, section, key, value);
    }

    CommandResult Ctl(const std::string& command, const std::string& env = "") {
        return RunCommand(env + root.Path("vantorelctl") + " " + command + " 2>&1");
    }

    std::string Log() { return test::ReadFile(root.Path("userdata/logs/main.log")); }

    // curl's answer, or its exit status when it got none (60: the certificate is not trusted).
    static std::string Curl(const std::string& options, const std::string& url) {
        CommandResult got =
            RunCommand("curl -sS --max-time 10 --resolve www.demo.test:8443:127.0.0.1 " + options +
                       " '" + url + "' 2>/dev/null");
        return got.status == 0 ? got.out : "curl status " + std::to_string(got.status);
    }

    std::string CaFile() { return "--cacert '" + root.Path("userdata/ssl/rootCA.pem") + "'"; }

    // Replaces a system folder by a scratch copy for the rest of the test.
    void ScratchCopy(const std::string& folder) {
        const std::string copy = root.Path("scratch" + folder);
        ASSERT_EQ(
            RunCommand("mkdir -p '" + copy + "' && cp -a " + folder + "/. '" + copy + "'").status,
            0);
        ASSERT_EQ(mount(copy.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr), 0) << folder;
        mounts_.push_back(folder);
    }

    // What headless Chromium shows of the page, with no certificate flags.
    std::string Chromium(const std::string& home, const std::string& url) {
        return RunCommand("HOME='" + home + "' timeout 60 chromium --headless --no-sandbox " +
                          "--disable-gpu --user-data-dir='" + home + "/chromium' --dump-dom '" +
                          url + "' 2>/dev/null")
            .out;
    }

    test::TempRoot root{true};
    std::vector<std::string> mounts_;
};

TEST_F(HttpsTest, EveryLayoutServesTheDemoOverHttpsWithHttpsOnAndThePortInTheHost) {
    for (const char* driver : {"Nginx-1.22", "Apache_2.4", "Apache_2.4+Nginx-1.22"}) {
        SCOPED_TRACE(driver);
        Set("main", "httpdriver", driver);
        CommandResult started = Ctl("start");
        ASSERT_EQ(started.status, 0) << started.out << Log();
        EXPECT_EQ(Curl(CaFile(), "https://demo.test:8443/https.php"), "on demo.test:8443");
        EXPECT_EQ(Curl(CaFile(), "https://www.demo.test:8443/https.php"), "on www.demo.test:8443");
        EXPECT_NE(Curl(CaFile(), "https://demo.test:8443/").find("PHP"), std::string::npos);
        EXPECT_EQ(Curl("", "http://demo.test:8080/https.php"), "off demo.test:8080");
        if (std::string(driver) != "Apache_2.4") {
            EXPECT_EQ(Curl(CaFile() + " --http2 -o /dev/null -w '%{http_version}'",
                           "https://demo.test:8443/https.php"),
                      "2");
        }
        ASSERT_EQ(Ctl("stop").status, 0);
    }
}

TEST_F(HttpsTest, ANewAliasGetsANewCertificateAtTheNextStart) {
    ASSERT_EQ(Ctl("start").status, 0) << Log();
    const std::string cert = test::ReadFile(root.Path("userdata/ssl/demo.test.pem"));
    // No site serves the name yet: the handshake is refused (35), no other site's certificate
    // shown.
    EXPECT_EQ(Curl(CaFile() + " --resolve shop.test:8443:127.0.0.1", "https://shop.test:8443/"),
              "curl status 35");
    root.Write("userdata/profiles/Default_aliases.txt",
               "*.demo.test;demo.test\nshop.test;demo.test\n");
    ASSERT_EQ(Ctl("restart").status, 0) << Log();
    EXPECT_NE(test::ReadFile(root.Path("userdata/ssl/demo.test.pem")), cert);
    EXPECT_EQ(Curl(CaFile(), "https://shop.test:8443/https.php"), "on shop.test:8443");
}

TEST_F(HttpsTest, TrustLetsCurlAndChromiumInWithoutFlagsAndUntrustTakesItOutAgain) {
    ScratchCopy("/usr/local/share/ca-certificates");
    ScratchCopy("/etc/ssl/certs");
    const std::string home = root.Path("scratch/home");
    fs::create_directories(home + "/.pki/nssdb");
    ASSERT_EQ(RunCommand("certutil -N -d sql:" + home + "/.pki/nssdb --empty-password").status, 0);
    // The browsers of the user the panel runs as (www-data for a root folder of root's).
    ASSERT_EQ(RunCommand("chown -R www-data: '" + home + "'").status, 0);
    const std::string env = "HOME='" + home + "' ";
    const std::string page = "https://demo.test:8443/https.php";

    ASSERT_EQ(Ctl("start").status, 0) << Log();
    EXPECT_EQ(Curl("", page), "curl status 60");
    EXPECT_EQ(Chromium(home, page).find("on demo.test:8443"), std::string::npos);

    CommandResult trusted = Ctl("ssl trust", env);
    ASSERT_EQ(trusted.status, 0) << trusted.out;
    EXPECT_EQ(Curl("", page), "on demo.test:8443");
    EXPECT_NE(Chromium(home, page).find("on demo.test:8443"), std::string::npos);
    CommandResult status = Ctl("ssl status", env);
    EXPECT_EQ(status.status, 0);
    EXPECT_EQ(status.out.find("not trusted"), std::string::npos) << status.out;

    CommandResult untrusted = Ctl("ssl untrust", env);
    ASSERT_EQ(untrusted.status, 0) << untrusted.out;
    EXPECT_EQ(Curl("", page), "curl status 60");
    EXPECT_EQ(Chromium(home, page).find("on demo.test:8443"), std::string::npos);
    for (const auto& entry : fs::directory_iterator("/usr/local/share/ca-certificates"))
        EXPECT_EQ(entry.path().filename().string().find("vantorel-"), std::string::npos);
    status = Ctl("ssl status", env);
    EXPECT_EQ(status.out.find("trusted      "), std::string::npos) << status.out;
}

}  // namespace
}  // namespace vantorel
