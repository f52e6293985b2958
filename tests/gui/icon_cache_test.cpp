// Site icons: the page parsing and address rules, then real fetches from a local web server with
// the faults a site on the internet can have.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPixmap>
#include <algorithm>
#include <filesystem>

#include "base/file_io.h"
#include "local_http_server.h"
#include "support/test_root.h"
#include "ui/tray/icon_cache.h"
#include "ui/tray/progress_window.h"

namespace vantorel::ui {
namespace {

TEST(IconCache, FindsTheIconLinkAsABrowserWould) {
    struct Case {
        std::string html;
        std::optional<std::string> href;
    };
    const Case cases[] = {
        {"<html><head><title>x</title></head><body>hi</body></html>", std::nullopt},
        {"<link rel=icon href=/a.ico>", "/a.ico"},
        {"<LINK HREF='img/site.png' REL='Shortcut Icon'>", "img/site.png"},
        {"<link rel=\"stylesheet\" href=\"/s.css\"><link rel=\"icon\" type=\"image/png\" "
         "href=\" /f.png \">",
         "/f.png"},
        // A stylesheet whose address holds ".ico" is no icon.
        {"<link rel=stylesheet href=/icons.ico.css>", std::nullopt},
        {"<!-- <link rel=icon href=/old.ico> --><link rel=icon href=/new.ico>", "/new.ico"},
        {"<script>document.write('<link rel=icon href=/js.ico>')</script>", std::nullopt},
        {"<link rel=\"apple-touch-icon\" href=\"/touch.png\">", std::nullopt},
        {"<link rel=icon href=\"\"><link rel=icon href=/second.ico>", "/second.ico"},
        // Never closed: the parser ends instead of looping.
        {"<html><link rel=icon href=/open.ico", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindIconLink(c.html), c.href) << c.html;
}

TEST(IconCache, ResolvesTheIconAddress) {
    const QUrl page("http://site.test:8080/blog/post.html?x=1");
    struct Case {
        std::optional<std::string> link;
        QString expected;
    };
    const Case cases[] = {
        {std::nullopt, "http://site.test:8080/favicon.ico"},
        {"img/site.ico", "http://site.test:8080/blog/img/site.ico"},
        {"/img/site.ico", "http://site.test:8080/img/site.ico"},
        {"//cdn.test/i.ico", "http://cdn.test/i.ico"},
        {"https://other.test/i.png", "https://other.test/i.png"},
        {"javascript:alert(1)", "http://site.test:8080/favicon.ico"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IconAddress(page, c.link).toString(), c.expected) << c.link.value_or("-");
}

class IconFetchTest : public ::testing::Test {
  protected:
    IconFetchTest() : cache(root.Path("userdata/iconcache")) {
        IconFetchLimits limits;
        limits.timeoutMs = 2000;  // the silent server's answer never comes, whatever the limit
        cache.SetLimits(limits);
    }

    std::string File(const QString& url, const char* ext) const {
        return root.Path("userdata/iconcache/" + IconCacheName(url.toStdString()) + ext);
    }
    bool WaitUntilIdle() {
        QDeadlineTimer limit(120000);
        while (cache.Pending() > 0 && !limit.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents,
                                            50);
        return cache.Pending() == 0;
    }

    test::TempRoot root;
    IconCache cache;
};

TEST_F(IconFetchTest, LeavesAnIconOrAMarkerForEverySite) {
    test::LocalHttpServer site, bare;
    site.Serve("/plain", "<html><head><title>no icon link</title></head></html>");
    site.Serve("/favicon.ico", test::Picture("ICO"), "image/x-icon");
    site.Serve("/blog/post.html",
               "<!-- <link rel=icon href=/old.ico> --><link rel='shortcut icon' "
               "href='img/site.png'>");
    site.Serve("/blog/img/site.png", test::Picture("PNG"), "image/png");
    site.Redirect("/moved", "/blog/post.html");
    site.Redirect("/loop", "/loop");
    site.Serve("/huge", "<link rel=icon href=/huge.ico>");
    site.Serve("/huge.ico", QByteArray(50 * 1024 * 1024, 'x'), "image/x-icon");
    site.Serve("/broken", "<link rel=icon href=/broken.ico>");
    site.Serve("/broken.ico", "GIF89a this is no picture", "image/x-icon");
    site.Serve("/notfound", "<link rel=icon href=/gone.ico>");
    site.Hang("/slow");
    bare.Serve("/", "<html>no icon, and no favicon either</html>");

    struct Case {
        QString url;
        bool icon;
    };
    const Case cases[] = {
        {site.Url("/plain"), true},     {site.Url("/blog/post.html"), true},
        {site.Url("/moved"), true},     {site.Url("/loop"), false},
        {site.Url("/huge"), false},     {site.Url("/broken"), false},
        {site.Url("/notfound"), false}, {site.Url("/slow"), false},
        {bare.Url("/"), false},         {"http://127.0.0.1:1/refused", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cache.IconFile(c.url.toStdString()), "");
    // The menu got its answers while the fetches still run.
    EXPECT_GT(cache.Pending(), 0);
    ASSERT_TRUE(WaitUntilIdle());

    for (const Case& c : cases) {
        EXPECT_EQ(FileExists(File(c.url, ".ico")), c.icon) << c.url.toStdString();
        EXPECT_EQ(FileExists(File(c.url, ".txt")), !c.icon) << c.url.toStdString();
        const std::string file = cache.IconFile(c.url.toStdString());
        EXPECT_EQ(file.empty(), !c.icon) << c.url.toStdString();
        // A PNG kept as .ico shows too.
        if (c.icon) {
            EXPECT_FALSE(LoadIconFile(file).pixmap(16, 16).isNull()) << c.url.toStdString();
        }
    }
    // The silent site was not asked a second time for its /favicon.ico, and the commented-out
    // link was never followed.
    EXPECT_EQ(std::count(site.asked.begin(), site.asked.end(), "/favicon.ico"), 1);
    EXPECT_EQ(std::count(site.asked.begin(), site.asked.end(), "/old.ico"), 0);

    // Known sites are not fetched again, icon or marker.
    const std::size_t asked = site.asked.size();
    for (const Case& c : cases)
        cache.IconFile(c.url.toStdString());
    EXPECT_EQ(cache.Pending(), 0);
    EXPECT_EQ(site.asked.size(), asked);
}

// A cache folder that cannot be written keeps neither icons nor markers: each site is still
// asked once per run, not again by every menu build its arrival causes.
TEST(IconCacheUnwritable, AsksEachSiteOncePerRun) {
    test::TempRoot root;
    test::LocalHttpServer site;
    site.Serve("/", "<html>no icon link</html>");
    site.Serve("/favicon.ico", test::Picture("ICO"), "image/x-icon");
    // A file where the folder should be: neither root nor anyone else can write below it.
    root.Write("userdata/iconcache", "");
    IconCache cache(root.Path("userdata/iconcache"));
    const std::string url = site.Url("/").toStdString();
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(cache.IconFile(url), "");
        QDeadlineTimer limit(120000);
        while (cache.Pending() > 0 && !limit.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents,
                                            50);
        ASSERT_EQ(cache.Pending(), 0);
    }
    EXPECT_EQ(std::count(site.asked.begin(), site.asked.end(), "/"), 1);
}

// The progress window shows while the fetches a menu build started run, a step per arrived icon,
// lengthens for a build meanwhile, and goes once the last icon is in; a build that starts none
// shows nothing.
TEST_F(IconFetchTest, ProgressWindowWhileTheMenusIconsAreFetched) {
    test::LocalHttpServer site;
    site.Hang("/");  // each fetch ends once the fetch's time limit is over
    ProgressWindow window;
    IconFetchProgress progress(cache, window);
    progress.BuildDone("Fetching");
    EXPECT_FALSE(window.isVisible());
    for (int i = 0; i < 3; ++i)
        cache.IconFile(site.Url("/").toStdString() + "?a=" + std::to_string(i));
    progress.BuildDone("Fetching the icons");
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowTitle(), "Fetching the icons");
    cache.IconFile(site.Url("/").toStdString() + "?b");
    progress.BuildDone("Fetching the icons");
    EXPECT_EQ(window.Bar().maximum() - window.Bar().value(), cache.Pending());
    ASSERT_TRUE(WaitUntilIdle());
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.Bar().value(), window.Bar().maximum());
}

TEST_F(IconFetchTest, FetchesAtMostEightAtATime) {
    test::LocalHttpServer site;
    const std::filesystem::path folder = root.Path("userdata/iconcache");
    std::vector<int> markersWhenAsked;
    site.Hang("/wait", [&] {
        int markers = 0;
        std::error_code ec;
        for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
             it.increment(ec))
            markers += it->path().extension() == ".txt";
        markersWhenAsked.push_back(markers);
    });
    for (int i = 0; i < 10; ++i)
        cache.IconFile(site.Url("/wait").toStdString() + "?link=" + std::to_string(i));
    ASSERT_TRUE(WaitUntilIdle());
    ASSERT_EQ(markersWhenAsked.size(), 10u);
    for (std::size_t i = 0; i < markersWhenAsked.size(); ++i) {
        // The ninth request can only come once one of the first eight has given up.
        if (i < 8) {
            EXPECT_EQ(markersWhenAsked[i], 0) << i;
        } else {
            EXPECT_GE(markersWhenAsked[i], 1) << i;
        }
    }
}

}  // namespace
}  // namespace vantorel::ui
