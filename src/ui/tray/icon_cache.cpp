/*
 * Keeps a disk cache of site icons for menu links and fills it in the background. IconFile answers
 * from the cache at once and, for a web address not seen before, queues FetchSiteIcon on a thread
 * pool. That worker fetches the page, finds its icon link, fetches the icon and writes either the
 * picture or an empty marker. A queued call back on the cache's thread then lowers the pending
 * count and emits IconFetched, which drives IconFetchProgress.
 */
#include "ui/tray/icon_cache.h"

#include <gumbo.h>

#include <QBuffer>
#include <QEventLoop>
#include <QFile>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPixmap>
#include <QTimer>
#include <filesystem>

#include "base/file_io.h"
#include "core/settings/text.h"
#include "ui/tray/progress_window.h"

namespace vantorel::ui {
namespace {

constexpr int kParallelFetches = 8;

bool NamesIcon(std::string_view rel) {
    // Tabs and newlines become spaces before the split, so "shortcut\ticon" still names icon; each
    // token is matched without regard to case.
    for (const std::string& token : Split(' ', ReplaceAll(ReplaceAll(rel, "\t", " "), "\n", " "))) {
        if (EqualsNoCase(token, "icon")) return true;
    }
    return false;
}

const GumboNode* FindIconNode(const GumboNode* node) {
    // Text and comment nodes end the search down their branch. The walk is depth-first in document
    // order, so the first matching link wins.
    if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) return nullptr;
    const GumboElement& element = node->v.element;
    if (element.tag == GUMBO_TAG_LINK) {
        const GumboAttribute* rel = gumbo_get_attribute(&element.attributes, "rel");
        const GumboAttribute* href = gumbo_get_attribute(&element.attributes, "href");
        if (rel && href && NamesIcon(rel->value) && !Trim(href->value).empty()) return node;
    }
    for (unsigned i = 0; i < element.children.length; ++i) {
        if (auto found = FindIconNode(static_cast<const GumboNode*>(element.children.data[i])))
            return found;
    }
    return nullptr;
}

// A picture Qt can show, from the first frame to the last (an .ico holds several sizes).
QIcon DecodeIcon(QIODevice& device) {
    QIcon icon;
    QImageReader reader(&device);
    reader.setDecideFormatFromContent(true);
    QImage frame;
    while (reader.read(&frame)) {
        icon.addPixmap(QPixmap::fromImage(frame));
        // The loop stops when no further frame can be reached, so a single-frame PNG yields one
        // pixmap and an .ico yields one per size it holds.
        if (!reader.jumpToNextImage()) break;
    }
    return icon;
}

bool IsPicture(const QByteArray& bytes) {
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    return !reader.read().isNull();
}

struct Download {
    QByteArray body;
    QUrl finalUrl;
    bool complete = false;  // a 2xx answer read whole within the limits
    bool answered = false;  // the server gave an answer, if only part of one
};

// One GET with the panel's request headers, its redirects, a time limit for the whole exchange
// and a cap on what is kept; runs a local event loop on the calling worker thread.
Download Get(QNetworkAccessManager& network, const QUrl& url, qint64 cap,
             const IconFetchLimits& limits) {
    QNetworkRequest request(url);
    request.setRawHeader("Accept-Language", "ru-ru,ru;q=0.8,en-us;q=0.5,en;q=0.3");
    request.setRawHeader("Connection", "Close");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(limits.redirects);
    request.setTransferTimeout(limits.timeoutMs);

    Download result;
    bool tooBig = false;
    QNetworkReply* reply = network.get(request);
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    // The transfer timeout only fires when a transfer stalls; this timer aborts the whole
    // exchange, redirects included, after the same time.
    QObject::connect(&deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        // A declared length above the cap aborts the reply before any body arrives.
        if (length.isValid() && length.toLongLong() > cap) {
            tooBig = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::readyRead, [&] {
        // At most cap + 1 bytes are ever kept, and the extra byte proves the cap was passed: with
        // a 524288-byte cap, a 524289th byte sets tooBig.
        result.body += reply->read(cap + 1 - result.body.size());
        if (result.body.size() > cap) {
            tooBig = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    deadline.start(limits.timeoutMs);
    loop.exec();
    if (!tooBig && reply->isOpen()) result.body += reply->read(cap + 1 - result.body.size());
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // An answer cut short by the cap still shows the page's head; a redirect loop, a silent
    // server or one that stopped sending is no answer.
    const auto error = reply->error();
    result.answered = tooBig || (status > 0 && error != QNetworkReply::TooManyRedirectsError &&
                                 error != QNetworkReply::OperationCanceledError &&
                                 error != QNetworkReply::TimeoutError);
    // Complete needs no error, a body within the cap and a 2xx status; a 404 page with a body
    // counts as answered but not complete.
    result.complete = reply->error() == QNetworkReply::NoError && !tooBig &&
                      result.body.size() <= cap && status >= 200 && status < 300;
    result.finalUrl = reply->url();
    delete reply;
    return result;
}

}  // namespace

QIcon LoadIconFile(const std::string& file) {
    QFile device(QString::fromStdString(file));
    return device.open(QIODevice::ReadOnly) ? DecodeIcon(device) : QIcon();
}

std::string IconCacheName(const std::string& url) {
    return Md5Hex(url, false);
}

std::optional<std::string> FindIconLink(std::string_view html) {
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size());
    std::optional<std::string> href;
    if (const GumboNode* node = FindIconNode(output->root))
        href = Trim(gumbo_get_attribute(&node->v.element.attributes, "href")->value);
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    return href;
}

QUrl IconAddress(const QUrl& page, const std::optional<std::string>& link) {
    if (link) {
        const QUrl resolved = page.resolved(QUrl(QString::fromStdString(*link)));
        if (resolved.scheme() == "http" || resolved.scheme() == "https") return resolved;
    }
    QUrl favicon = page.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment |
                                 QUrl::RemoveUserInfo);
    favicon.setPath("/favicon.ico");
    return favicon;
}

void FetchSiteIcon(const std::string& url, const std::string& cacheDir,
                   const IconFetchLimits& limits) {
    std::error_code ec;
    std::filesystem::create_directories(cacheDir, ec);
    const std::string base = cacheDir + "/" + IconCacheName(url);
    // Either file means the link was settled on an earlier run, so nothing is fetched.
    if (FileExists(base + ".ico") || FileExists(base + ".txt")) return;

    QNetworkAccessManager network;
    network.setProxy(QNetworkProxy::NoProxy);
    const QUrl pageUrl(QString::fromStdString(url));
    const Download page = Get(network, pageUrl, limits.pageBytes, limits);
    bool saved = false;
    // A site that sent nothing at all is not asked a second time for its /favicon.ico.
    if (page.answered) {
        const std::optional<std::string> link =
            FindIconLink(std::string_view(page.body.constData(), page.body.size()));
        // Relative links resolve against the address reached after redirects, and against the
        // address asked for when no final address is known.
        const QUrl from = page.finalUrl.isValid() ? page.finalUrl : pageUrl;
        const Download icon = Get(network, IconAddress(from, link), limits.iconBytes, limits);
        if (icon.complete && IsPicture(icon.body)) {
            saved = static_cast<bool>(WriteFileAtomic(
                base + ".ico", std::string_view(icon.body.constData(), icon.body.size())));
        }
    }
    // Any failure, including a failed write of the icon, leaves the marker, so the link is not
    // asked again on later runs.
    if (!saved) WriteFileAtomic(base + ".txt", "");
}

IconCache::IconCache(std::string cacheDir, QObject* parent)
    : QObject(parent), cacheDir_(std::move(cacheDir)) {
    pool_.setMaxThreadCount(kParallelFetches);
}

IconCache::~IconCache() {
    // Queued fetches capture this, so the destructor waits for all of them before the members are
    // destroyed.
    pool_.waitForDone();
}

std::string IconCache::IconFile(const std::string& url) {
    const std::string base = cacheDir_ + "/" + IconCacheName(url);
    if (FileExists(base + ".ico")) return base + ".ico";
    const bool web = Lower(url).rfind("http:", 0) == 0 || Lower(url).rfind("https:", 0) == 0;
    // insert fails for an address already in asked_, so each link is fetched at most once per run,
    // even while its fetch is still running.
    if (!web || FileExists(base + ".txt") || !asked_.insert(url).second) return {};
    ++pending_;
    // The limits are copied when the task is queued, so SetLimits affects only later fetches.
    pool_.start([this, url, limits = limits_] {
        FetchSiteIcon(url, cacheDir_, limits);
        // The call is posted to the cache's own thread, so pending_ and the signal are touched
        // only there and never on the worker.
        QMetaObject::invokeMethod(this, [this, url] {
            --pending_;
            emit IconFetched(QString::fromStdString(url));
        });
    });
    return {};
}

IconFetchProgress::IconFetchProgress(IconCache& cache, ProgressWindow& window, QObject* parent)
    : QObject(parent), cache_(cache), window_(window) {
    connect(&cache_, &IconCache::IconFetched, this, [this] {
        if (!showing_) return;
        window_.Advance();
        // pending_ has already been lowered before IconFetched is emitted, so the window finishes
        // on the last fetch.
        if (cache_.Pending() > 0) return;
        showing_ = false;
        window_.Finish();
    });
}

void IconFetchProgress::BuildDone(const QString& caption) {
    const int pending = cache_.Pending();
    if (pending == 0) return;
    if (!showing_) {
        showing_ = true;
        window_.Begin(caption, pending);
        return;
    }
    QProgressBar& bar = window_.Bar();
    // Extends the bar so the steps left equal the fetches pending: at value 3 with 5 pending, the
    // maximum becomes 8.
    bar.setMaximum(bar.value() + pending);
}

}  // namespace vantorel::ui
