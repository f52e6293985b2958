#pragma once

#include <QDialog>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <optional>
#include <string>
#include <string_view>

#include "core/settings/panel.h"

class QCheckBox;
class QLabel;
class QNetworkAccessManager;
class QPlainTextEdit;

namespace vantorel::ui {

// What the update service answers: three digits of version (538 is 5.3.8), release notes with
// "%" for a line break, and a last character that is "d" when the version is not to be announced.
struct UpdateOffer {
    int version = 0;
    std::string notes;  // line breaks as CR LF
    bool quiet = false;
};
// nullopt for an empty body.
std::optional<UpdateOffer> ParseUpdateResponse(std::string_view body);

// The version of this panel as the service counts it (538 for 5.3.8).
int OwnVersionNumber();
// 538 -> "5.3.8".
std::string VersionLabel(int version);

// Announce only a version newer than this panel and than the one last announced or declined.
bool ShouldAnnounce(const UpdateOffer& offer, long long skippedVersion, int ownVersion);

// The machine hash the request carries: an MD5 over the system's machine id, keyed with the
// program's name so the id itself never leaves the machine and cannot be matched with what other
// programs send. Empty when the system has no machine id.
std::string MachineHash(const std::string& machineId);
// The machine id of this system (/etc/machine-id, else the D-Bus one), or empty.
std::string ReadMachineId();

// The request's path: /update/key/<key>t-a<machine hash>/<language>.
std::string UpdateRequestPath(const std::string& installKey, const std::string& machineHash,
                              const std::string& language);

// The small window that announces a new version with its release notes.
class UpdateNotice : public QDialog {
    Q_OBJECT
  public:
    explicit UpdateNotice(Panel& panel, QWidget* parent = nullptr);
    void Announce(const UpdateOffer& offer, const QString& downloadUrl);
    // The version shown, as "5.3.8".
    QString VersionText() const;
    QCheckBox* DontAnnounce() const { return dontAnnounce_; }

  private:
    void Confirm();

    Panel& panel_;
    QLabel* version_;
    QLabel* download_;
    QPlainTextEdit* notes_;
    QCheckBox* dontAnnounce_;
};

// Asks the update service once when switched on and then every hour. The service's address is
// init.ini's `updateurl` (http or https); the shipped empty value switches the check off.
class UpdateChecker : public QObject {
    Q_OBJECT
  public:
    explicit UpdateChecker(Panel& panel, QObject* parent = nullptr);
    ~UpdateChecker() override;

    // The hourly timer on or off (start-up runs the first check itself).
    void SetEnabled(bool on);
    // One check now (the timer's job); the answer comes later.
    void Check();
    void SetTimeout(int ms) { timeoutMs_ = ms; }
    // A request is on its way.
    bool Busy() const { return reply_ != nullptr; }
    // The announcement while it is shown; it is freed when hidden.
    UpdateNotice* Notice() { return notice_; }
    // Shows the last announcement of this run again (a reload hid it).
    void ShowNotice();

  signals:
    // A check ended, announced or not.
    void CheckDone();

  private:
    void Finished(QNetworkReply* reply);

    Panel& panel_;
    QTimer timer_;
    // Made by the first check: most runs never ask the service.
    QNetworkAccessManager* network_ = nullptr;
    QPointer<QNetworkReply> reply_;
    QPointer<UpdateNotice> notice_;
    std::optional<UpdateOffer> offer_;
    QString downloadUrl_;
    std::string service_;
    int timeoutMs_ = 15000;
};

}  // namespace vantorel::ui
