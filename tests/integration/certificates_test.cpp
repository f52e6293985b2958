// The sites' certificates made by the real mkcert in a temporary root folder.
#include "core/config/certificates.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "core/settings/settings_load.h"
#include "support/http_sites.h"
#include "support/run_command.h"
#include "support/test_root.h"

namespace fs = std::filesystem;

namespace vantorel {
namespace {

class CertificatesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!fs::exists("/usr/bin/mkcert")) GTEST_SKIP() << "mkcert is missing: install mkcert";
        ChangeLang(f.panel);
        f.panel.Settings.SetVar("https", "1");
        fs::create_directories(f.root.Path("modules/ssl"));
        fs::copy_file("/usr/bin/mkcert", f.root.Path("modules/ssl/mkcert"));
        test::AddTrickySites(f.panel);
    }

    // The names in the certificate, as openssl lists them.
    std::string Names(const std::string& host) {
        return test::RunCommand("openssl x509 -noout -ext subjectAltName -in '" +
                                CertificateFile(f.panel, host) + "' | tail -n +2")
            .out;
    }

    static fs::file_time_type Made(const std::string& path) { return fs::last_write_time(path); }

    static unsigned Mode(const std::string& path) {
        struct stat info {};
        stat(path.c_str(), &info);
        return info.st_mode & 0777;
    }

    test::PanelFixture f;
};

TEST(CertificateNamesTest, SiteAliasesWildcardsAndTheLoopbackInAsciiFormOnly) {
    test::PanelFixture f;
    ChangeLang(f.panel);
    test::AddTrickySites(f.panel);
    test::AddSite(f.panel, "shop.test", "shop.test");
    test::AddAlias(f.panel, "магазин.test", "shop.test");
    test::AddAlias(f.panel, "-x.test", "shop.test");
    test::AddAlias(f.panel, "x_y.test", "shop.test");
    f.panel.MenuDomains.push_back("shop.test");
    struct Case {
        std::string host;
        std::vector<std::string> names;
    } cases[] = {
        // Aliases, the wildcard alias, and a site below it (blog.site.test).
        {"site.test", {"site.test", "www.site.test", "*.site.test", "localhost", "127.0.0.1"}},
        // Sites below it (a.shop.test, b.shop.test): one wildcard covers them; an alias that
        // could be taken for an option or is no host name is left out.
        {"shop.test", {"shop.test", "xn--80aairftm.test", "*.shop.test", "localhost", "127.0.0.1"}},
        // A wildcard on a single label is of no use to a browser.
        {"local", {"local", "localhost", "127.0.0.1"}},
        {"Beta.Test", {"beta.test", "localhost", "127.0.0.1"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CertificateNames(f.panel, c.host), c.names) << c.host;
    }
}

TEST_F(CertificatesTest, EverySiteGetsACertificateOfItsNamesOnceAndAgainWhenTheyChange) {
    PrepareCertificates(f.panel);
    const std::string ssl = f.root.Path("userdata/ssl");
    EXPECT_EQ(Mode(ssl), 0700u);
    EXPECT_EQ(Mode(ssl + "/rootCA-key.pem") & 077, 0u);
    for (const std::string& host : f.panel.MenuDomains) {
        if (host == "two.test" || host == "blog.site.test") continue;  // served by another
        EXPECT_TRUE(HasCertificate(f.panel, host)) << host;
        EXPECT_EQ(Mode(CertificateKeyFile(f.panel, host)), 0600u) << host;
    }
    EXPECT_FALSE(fs::exists(CertificateFile(f.panel, "two.test")));
    EXPECT_EQ(Names("site.test"),
              "    DNS:site.test, DNS:www.site.test, DNS:*.site.test, DNS:localhost, "
              "IP Address:127.0.0.1\n");
    // The certificate verifies against the root folder's authority.
    EXPECT_EQ(test::RunCommand("openssl verify -CAfile '" + ssl + "/rootCA.pem' '" +
                               CertificateFile(f.panel, "site.test") + "'")
                  .status,
              0);

    // Nothing changed: nothing is made again.
    const auto site = Made(CertificateFile(f.panel, "site.test"));
    const auto shop = Made(CertificateFile(f.panel, "a.shop.test"));
    PrepareCertificates(f.panel);
    EXPECT_EQ(Made(CertificateFile(f.panel, "site.test")), site);

    // A new alias: that site's certificate is made again, with the new name; the others stay.
    test::AddAlias(f.panel, "new.test", "site.test");
    PrepareCertificates(f.panel);
    EXPECT_NE(Names("site.test").find("DNS:new.test"), std::string::npos) << Names("site.test");
    EXPECT_EQ(Made(CertificateFile(f.panel, "a.shop.test")), shop);
}

TEST_F(CertificatesTest, ANewAuthorityOrAnExpiringCertificateIsReplaced) {
    PrepareCertificates(f.panel);
    const std::string cert = CertificateFile(f.panel, "Beta.Test");
    const std::string before = test::ReadFile(cert);

    // A certificate with a week left (mkcert's own, made by openssl from the same key) is renewed.
    const std::string ssl = f.root.Path("userdata/ssl");
    ASSERT_EQ(
        test::RunCommand("openssl req -x509 -key '" + CertificateKeyFile(f.panel, "Beta.Test") +
                         "' -subj /CN=beta.test -days 7 -out '" + cert + "'")
            .status,
        0);
    PrepareCertificates(f.panel);
    const std::string renewed = test::ReadFile(cert);
    EXPECT_NE(renewed, before);
    EXPECT_EQ(
        test::RunCommand("openssl verify -CAfile '" + ssl + "/rootCA.pem' '" + cert + "'").status,
        0);

    // The authority was replaced (a copied ssl folder from elsewhere): every site is made anew.
    fs::remove(ssl + "/rootCA.pem");
    fs::remove(ssl + "/rootCA-key.pem");
    PrepareCertificates(f.panel);
    EXPECT_NE(test::ReadFile(cert), renewed);
    EXPECT_EQ(
        test::RunCommand("openssl verify -CAfile '" + ssl + "/rootCA.pem' '" + cert + "'").status,
        0);
}

TEST_F(CertificatesTest, WithoutMkcertOrWithHttpsOffTheSitesStayOnHttp) {
    fs::remove(f.root.Path("modules/ssl/mkcert"));
    PrepareCertificates(f.panel);
    EXPECT_FALSE(HasCertificate(f.panel, "site.test"));
    EXPECT_NE(test::ReadFile(f.root.Path("userdata/logs/main.log")).find("mkcert is missing"),
              std::string::npos);
    EXPECT_EQ(SiteAddress(f.panel, "site.test"), "http://site.test:8080");

    fs::copy_file("/usr/bin/mkcert", f.root.Path("modules/ssl/mkcert"));
    PrepareCertificates(f.panel);
    EXPECT_EQ(SiteAddress(f.panel, "site.test"), "https://site.test:8443");
    EXPECT_EQ(SiteAddress(f.panel, "www.site.test"), "https://www.site.test:8443");
    EXPECT_EQ(SiteAddress(f.panel, "blog.site.test"), "https://blog.site.test:8443");
    f.panel.Settings.SetVar("https", "0");
    EXPECT_EQ(SiteAddress(f.panel, "site.test"), "http://site.test:8080");
}

}  // namespace
}  // namespace vantorel
