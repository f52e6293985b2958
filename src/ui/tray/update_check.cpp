/*
 * Asks a remote update service for a newer version and announces it in a small window. Check
 * builds a GET request from init.ini's updateurl, the install key, a hash of the machine id and
 * the language. Finished parses the body with ParseUpdateResponse and weighs it with
 * ShouldAnnounce against the panel's SkippedVersion and its own version; a winning offer is kept
 * and shown in an UpdateNotice. Confirm on that notice writes the version into init.ini when its
 * checkbox is ticked. Only one reply is tracked at a time, and a new check aborts the one before
 * it.
 */
#include "ui/tray/update_check.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>

#include "base/file_io.h"
#include "core/settings/ini_file.h"
#include "core/settings/language.h"
#include "core/settings/text.h"
#include "ui/tray/free_when_hidden.h"

namespace vantorel::ui {
namespace {

// One hour in milliseconds, the timer's period.
constexpr int kCheckIntervalMs = 3600000;
constexpr int kMaxRedirects = 5;
// An answer is three digits, some notes and a marker; anything near this size is not one.
constexpr qint64 kMaxAnswerBytes = 256 * 1024;

// A setting counts as on only when it is set and parses as true; an unset or unparsable value is
// off.
bool IsTrue(const Panel& panel, const std::string& key) {
    return panel.Settings.IsSet(key) && ParseBool(panel.Var(key)).value_or(false);
}

// Trailing slashes are stripped so the paths appended later ("/update/...", "/download/") never
// make a double slash.
std::string UpdateService(const Panel& panel) {
    std::string address =
        Trim(IniFile::Load(panel.Path("userdata/init.ini")).ReadString("main", "updateurl", ""));
    while (!address.empty() && address.back() == '/')
        address.pop_back();
    return address;
}

}  // namespace

// Worked case "538a%bd": version 538, quiet because the last character is 'd', notes "a\r\nb". The
// first three characters and the last one are always cut from the notes, even when they are not
// digits or 'd'. A body that does not start with three digits keeps version 0.
std::optional<UpdateOffer> ParseUpdateResponse(std::string_view body) {
    const std::string text = Trim(body);
    if (text.empty()) return std::nullopt;
    UpdateOffer offer;
    const std::string digits = text.substr(0, 3);
    if (digits.size() == 3 &&
        std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); }))
        offer.version = std::stoi(digits);
    offer.quiet = text.back() == 'd';
    if (text.size() > 4)
        offer.notes = Trim(ReplaceAll(text.substr(3, text.size() - 4), "%", "\r\n"));
    return offer;
}

// Every digit of kVersionLabel is joined in order, so "5.3.8" gives 538; a label without digits
// gives 0.
int OwnVersionNumber() {
    std::string digits;
    for (char c : std::string_view(kVersionLabel))
        if (std::isdigit(static_cast<unsigned char>(c))) digits += c;
    return digits.empty() ? 0 : std::stoi(digits);
}

// Pads to at least three digits and puts a dot between each pair: 538 gives "5.3.8" and 42 gives
// "0.4.2".
std::string VersionLabel(int version) {
    std::string digits = std::to_string(version);
    if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
    std::string label;
    for (char c : digits)
        label += std::string(label.empty() ? "" : ".") + c;
    return label;
}

// A quiet offer is never announced; otherwise the version must be strictly above both the skipped
// version and the own one.
bool ShouldAnnounce(const UpdateOffer& offer, long long skippedVersion, int ownVersion) {
    return !offer.quiet && offer.version > skippedVersion && offer.version > ownVersion;
}

// The id is trimmed and lowercased so the same id always gives the same hash; an empty id gives an
// empty string, not the hash of the prefix alone.
std::string MachineHash(const std::string& machineId) {
    const std::string id = Lower(Trim(machineId));
    return id.empty() ? std::string() : Md5Hex("Vantorel:" + id, false);
}

// The first file with non-blank content wins, and its content is returned trimmed.
std::string ReadMachineId() {
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        if (auto id = ReadWholeFile(path); id && !Trim(*id).empty()) return Trim(*id);
    }
    return {};
}

// The key is lowercased, and the hash follows "t-a" directly, so an empty hash leaves
// "<key>t-a/<language>".
std::string UpdateRequestPath(const std::string& installKey, const std::string& machineHash,
                              const std::string& language) {
    return "/update/key/" + Lower(installKey) + "t-a" + machineHash + "/" + language;
}

UpdateNotice::UpdateNotice(Panel& panel, QWidget* parent)
    : QDialog(parent),
      panel_(panel),
      version_(new QLabel),
      download_(new QLabel),
      notes_(new QPlainTextEdit),
      dontAnnounce_(new QCheckBox) {
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setFixedSize(500, 302);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    auto* title = new QLabel(QString::fromStdString(panel_.Title) + " v");
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    version_->setFont(bold);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(0);
    titleRow->addWidget(title);
    titleRow->addWidget(version_);
    titleRow->addStretch();

    // The label is rich text so the link shows; with openExternalLinks off, a click only emits
    // linkActivated, and the lambda opens the address through the desktop.
    download_->setTextFormat(Qt::RichText);
    download_->setOpenExternalLinks(false);
    connect(download_, &QLabel::linkActivated, this,
            [](const QString& link) { QDesktopServices::openUrl(QUrl(link)); });

    notes_->setReadOnly(true);
    notes_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &UpdateNotice::Confirm);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(dontAnnounce_);
    bottom->addStretch();
    bottom->addWidget(buttons);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(titleRow);
    layout->addWidget(download_);
    layout->addWidget(notes_, 1);
    layout->addLayout(bottom);
}

void UpdateNotice::Announce(const UpdateOffer& offer, const QString& downloadUrl) {
    // A key that is not set shows as empty text.
    const auto text = [this](const char* key) {
        return QString::fromStdString(panel_.Settings.IsSet(key) ? panel_.Var(key) : "");
    };
    setWindowTitle(text("sv112"));
    dontAnnounce_->setText(text("sv145"));
    // The box is unticked for every announcement, so a tick from an earlier offer does not carry
    // over.
    dontAnnounce_->setChecked(false);
    version_->setText(QString::fromStdString(VersionLabel(offer.version)));
    // The caption and the address are HTML-escaped because the label renders rich text.
    download_->setText(text("sv111").toHtmlEscaped() + " <a href=\"" + downloadUrl.toHtmlEscaped() +
                       "\">" + downloadUrl.toHtmlEscaped() + "</a>");
    notes_->setPlainText(QString::fromStdString(ReplaceAll(offer.notes, "\r\n", "\n")));
    show();
    raise();
    activateWindow();
}

QString UpdateNotice::VersionText() const {
    return version_->text();
}

void UpdateNotice::Confirm() {
    hide();
    if (!dontAnnounce_->isChecked()) return;
    const std::string init = panel_.Path("userdata/init.ini");
    // The dots are removed from the shown label ("5.3.8" becomes "538"), and SkippedVersion is
    // read back from the file so memory and file agree.
    WriteIniString(init, "main", "version", ReplaceAll(VersionText().toStdString(), ".", ""));
    panel_.SkippedVersion = IniFile::Load(init).ReadInteger("main", "version", 0);
}

UpdateChecker::UpdateChecker(Panel& panel, QObject* parent) : QObject(parent), panel_(panel) {
    timer_.setInterval(kCheckIntervalMs);
    connect(&timer_, &QTimer::timeout, this, &UpdateChecker::Check);
}

UpdateChecker::~UpdateChecker() {
    // notice_ is a QPointer, so if the notice was already freed, the delete gets null.
    if (reply_) reply_->abort();
    delete notice_;
}

void UpdateChecker::SetEnabled(bool on) {
    // A panel that is exiting never restarts the timer.
    if (on && !panel_.ExitRequested) {
        timer_.start();
    } else {
        timer_.stop();
    }
}

void UpdateChecker::Check() {
    // The address is read again on every check, so an edit to init.ini applies at the next one. No
    // request goes out without an address, on a read-only root folder, or with favorite on.
    const std::string hash = MachineHash(ReadMachineId());
    service_ = UpdateService(panel_);
    if (service_.empty() || panel_.Os.IsReadOnlyFileSystem(panel_.RootDir) ||
        IsTrue(panel_, "favorite"))
        return;
    // Aborting emits finished for the old reply; Finished clears reply_ only while it still points
    // at that reply.
    if (reply_) reply_->abort();

    QNetworkRequest request(QUrl(QString::fromStdString(
        service_ + UpdateRequestPath(panel_.InstallKey, hash, panel_.LangName))));
    request.setRawHeader("Connection", "Close");
    request.setRawHeader(
        "User-Agent", "Mozilla/5.0 (Windows NT 6.1; WOW64; rv:11.0) Gecko/20100101 Firefox/11.0");
    request.setRawHeader("Accept",
                         "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
    request.setRawHeader("Accept-Language", "ru-ru,ru;q=0.8,en-us;q=0.5,en;q=0.3");
    // Caching is off both for loading and for saving, so every check reaches the service.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Redirects are followed up to kMaxRedirects, but never from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    request.setTransferTimeout(timeoutMs_);
    if (!network_) {
        network_ = new QNetworkAccessManager(this);
        network_->setProxy(QNetworkProxy::NoProxy);
    }
    QNetworkReply* reply = network_->get(request);
    reply_ = reply;
    // Once more than kMaxAnswerBytes have arrived, the download is aborted; the reply then ends
    // with an error, and Finished parses an empty body.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > kMaxAnswerBytes) reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { Finished(reply); });
}

void UpdateChecker::Finished(QNetworkReply* reply) {
    // The reply is freed only after control returns to the event loop, so it can still be read
    // below.
    reply->deleteLater();
    if (reply_ == reply) reply_ = nullptr;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // An error page is no answer of the service, whatever digits it may start with.
    const QByteArray body =
        reply->error() == QNetworkReply::NoError && status >= 200 && status < 300 ? reply->readAll()
                                                                                  : QByteArray();
    const auto offer = ParseUpdateResponse(std::string_view(body.constData(), body.size()));
    if (offer && ShouldAnnounce(*offer, panel_.SkippedVersion, OwnVersionNumber())) {
        // Raising SkippedVersion in memory keeps the hourly checks of this run from announcing the
        // same version again; only Confirm with the box ticked writes it to the file.
        panel_.SkippedVersion = offer->version;
        if (IsTrue(panel_, "balloon") && panel_.Settings.IsSet("sv112"))
            panel_.Host.ShowBalloon(panel_.Title, panel_.Var("sv112"), false);
        offer_ = *offer;
        // The offer and the download address are kept so that ShowNotice can show them again
        // later.
        downloadUrl_ = QString::fromStdString(service_ + "/download/");
        ShowNotice();
    }
    // Emitted for every finished request, including errors, aborts and silent answers.
    emit CheckDone();
}

void UpdateChecker::ShowNotice() {
    if (!offer_) return;
    // The notice is made on demand, and FreeWhenHidden is attached to it. Once it is freed, the
    // QPointer turns null and the next call makes a fresh notice.
    if (!notice_) {
        notice_ = new UpdateNotice(panel_);
        new FreeWhenHidden(notice_);
    }
    notice_->Announce(*offer_, downloadUrl_);
}

}  // namespace vantorel::ui
