#pragma once

#include <QIcon>
#include <QObject>
#include <QThreadPool>
#include <QUrl>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace vantorel::ui {

class ProgressWindow;

// Site icons for the links of the tray menu, kept in userdata/iconcache: `<H>.ico` holds the
// icon of the link whose address has the MD5 H, the empty `<H>.txt` remembers that the site had
// none, so it is never asked again.

// H for a link address: the lower-case MD5 of its bytes.
std::string IconCacheName(const std::string& url);

// The address of the page's first `<link rel="icon">` (any rel list naming "icon", such as
// "shortcut icon"), as written; nullopt when there is none. An HTML parser reads the page, so
// comments, scripts and attribute order cannot mislead it.
std::optional<std::string> FindIconLink(std::string_view html);

// Where the icon is asked: the link resolved against the page's address (after its redirects),
// or /favicon.ico on the page's own host.
QUrl IconAddress(const QUrl& page, const std::optional<std::string>& link);

struct IconFetchLimits {
    // A site that has not answered within this time counts as having no icon.
    int timeoutMs = 5000;
    // Bytes read of a page (its head comes first; the rest is not needed) and the most an icon
    // may weigh.
    qint64 pageBytes = 512 * 1024;
    qint64 iconBytes = 1024 * 1024;
    int redirects = 5;
};

// The pictures of an icon file, every size it holds, whatever its name says it is (a site's
// icon is often a PNG); a null icon when it holds none.
QIcon LoadIconFile(const std::string& file);

// Fetches the icon for one link address and leaves `<H>.ico` (a picture the menu can show) or
// `<H>.txt` in `cacheDir`, each written whole. Blocking: runs on a worker thread.
void FetchSiteIcon(const std::string& url, const std::string& cacheDir,
                   const IconFetchLimits& limits);

// The menu's access to the cache. It never waits for the network: an icon not yet cached is
// fetched in the background (at most eight at a time) and `IconFetched` tells when it arrives.
class IconCache : public QObject {
    Q_OBJECT
  public:
    explicit IconCache(std::string cacheDir, QObject* parent = nullptr);
    ~IconCache() override;

    // The cached icon file of a link, or "" (then a fetch starts for an http or https address
    // not asked before in this run: a fetch whose result could not be kept is not repeated).
    std::string IconFile(const std::string& url);
    void SetLimits(const IconFetchLimits& limits) { limits_ = limits; }
    // Fetches started and not yet finished.
    int Pending() const { return pending_; }

  signals:
    // A fetch ended; the cache now holds the icon or the marker for `url`.
    void IconFetched(const QString& url);

  private:
    std::string cacheDir_;
    IconFetchLimits limits_;
    QThreadPool pool_;
    std::set<std::string> asked_;
    int pending_ = 0;
};

// The progress window while the fetches a menu build started run: shown (with `caption`) once a
// build left fetches pending, one step per icon that arrived, hidden when the last is in. The menu
// itself never waits for them.
class IconFetchProgress : public QObject {
    Q_OBJECT
  public:
    IconFetchProgress(IconCache& cache, ProgressWindow& window, QObject* parent = nullptr);
    // After a build: shows the window, or lengthens its bar by the fetches started since.
    void BuildDone(const QString& caption);

  private:
    IconCache& cache_;
    ProgressWindow& window_;
    bool showing_ = false;
};

}  // namespace vantorel::ui
