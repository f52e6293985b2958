// The update check: the answer's format, then the check against a local update service.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "core/settings/ini_file.h"
#include "core/settings/language.h"
#include "core/settings/settings_load.h"
#include "core/settings/text.h"
#include "local_http_server.h"
#include "support/test_root.h"
#include "ui/tray/update_check.h"

namespace vantorel::ui {
namespace {

// The answer's surrounding spaces and CRLF are dropped, and the first three digits give the
// version. The rest, up to the last character, are the notes, with % becoming CRLF. A final x
// marks an announcement and d a quiet one. A non-digit or fewer than three digits gives version 0,
// and a blank answer gives no offer.
TEST(UpdateCheck, ReadsTheServiceAnswer) {
    auto offer = ParseUpdateResponse("  539Fixes%More fixesx\r\n");
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->version, 539);
    EXPECT_EQ(offer->notes, "Fixes\r\nMore fixes");
    EXPECT_FALSE(offer->quiet);
    EXPECT_TRUE(ParseUpdateResponse("539Fixesd")->quiet);
    EXPECT_EQ(ParseUpdateResponse("5x9Fixes")->version, 0);
    EXPECT_EQ(ParseUpdateResponse("539")->version, 539);
    EXPECT_EQ(ParseUpdateResponse("539")->notes, "");
    EXPECT_EQ(ParseUpdateResponse("53")->version, 0);
    EXPECT_FALSE(ParseUpdateResponse(" \r\n"));

    // The three digits are joined with dots and padded with zeros, so 7 becomes 0.0.7.
    EXPECT_EQ(VersionLabel(538), "5.3.8");
    EXPECT_EQ(VersionLabel(7), "0.0.7");
    EXPECT_EQ(OwnVersionNumber(), 538);
    // An offer is announced only when it is newer than this panel (538), differs from the skipped
    // version and is not quiet.
    UpdateOffer newer{539, "", false};
    EXPECT_TRUE(ShouldAnnounce(newer, 0, 538));
    EXPECT_FALSE(ShouldAnnounce(newer, 539, 538));
    EXPECT_FALSE(ShouldAnnounce({537, "", false}, 0, 538)) << "older than this panel";
    EXPECT_FALSE(ShouldAnnounce({539, "", true}, 0, 538));
}

TEST(UpdateCheck, MachineHashHidesTheMachineId) {
    const std::string id = "0123456789abcdef0123456789abcdef";
    // The hash is 32 lowercase characters. It ignores the id's case and a trailing newline, and an
    // empty id gives an empty hash.
    const std::string hash = MachineHash(id + "\n");
    EXPECT_EQ(hash.size(), 32u);
    EXPECT_EQ(hash, Lower(hash));
    EXPECT_NE(hash, Md5Hex(id, false)) << "a plain MD5 of the id matches other programs' hashes";
    EXPECT_EQ(hash, MachineHash(Upper(id)));
    EXPECT_EQ(MachineHash(""), "");
    // The path holds the lowercased key, then "t-a" and the hash, then the language.
    EXPECT_EQ(UpdateRequestPath("ABCDEF", "h", "English"), "/update/key/abcdeft-ah/English");
}

class RecordingHost : public PanelHost {
  public:
    // Each balloon is recorded as "title|text", with "|error" appended for errors.
    void ShowBalloon(const std::string& title, const std::string& text, bool isError) override {
        balloons.push_back(title + "|" + text + (isError ? "|error" : ""));
    }
    std::vector<std::string> balloons;
};

class UpdateServiceTest : public ::testing::Test {
  protected:
    // The panel uses English, balloons on and favorite off. The update URL in init.ini points at
    // the local service. The route built from the key and this machine's hash answers with
    // whatever answer and status hold when the request arrives.
    UpdateServiceTest() : panel(os, host, clock) {
        panel.RootDir = root.Dir();
        panel.LangName = "English";
        ChangeLang(panel);
        panel.Settings.SetVar("balloon", "1");
        panel.Settings.SetVar("favorite", "0");
        panel.InstallKey = "0A1B2C";
        WriteIniString(root.Path("userdata/init.ini"), "main", "updateurl",
                       service.Url("").toStdString());
        service.On("/update/key/0a1b2ct-a" + QString::fromStdString(MachineHash(ReadMachineId())) +
                       "/English",
                   [this](const QHttpServerRequest&, QHttpServerResponder& responder) {
                       responder.write(answer, "text/plain", status);
                   });
        // A short timeout lets the hanging-service check end quickly.
        checker.SetTimeout(1500);
    }

    // Runs one check to its end.
    void Check() {
        QSignalSpy done(&checker, &UpdateChecker::CheckDone);
        checker.Check();
        // Waits up to two minutes for CheckDone.
        ASSERT_TRUE(done.wait(120000));
    }

    // Notice() can be null, because a hidden announcement is freed.
    bool NoticeShown() { return checker.Notice() && checker.Notice()->isVisible(); }

    test::TempRoot root{true};
    PosixPlatform os;
    RecordingHost host;
    test::FakeClock clock;
    Panel panel;
    test::LocalHttpServer service;
    QByteArray answer;
    QHttpServerResponder::StatusCode status = QHttpServerResponder::StatusCode::Ok;
    // Members are built in declaration order, so the panel exists before the checker that takes
    // it.
    UpdateChecker checker{panel};
};

TEST_F(UpdateServiceTest, AnnouncesOnlyANewerVersion) {
    using Code = QHttpServerResponder::StatusCode;
    struct Case {
        QByteArray answer;
        Code status;
    };
    // None of these may show a notice: an older version, a quiet offer, garbage, an empty answer,
    // or an error status.
    const Case quiet[] = {
        {"537Old notesx", Code::Ok},   {"539Fixesd", Code::Ok},
        {"garbage\x01\xff", Code::Ok}, {"", Code::Ok},
        {"539Fixesx", Code::NotFound}, {"600Server errorx", Code::InternalServerError},
    };
    for (const Case& c : quiet) {
        answer = c.answer;
        status = c.status;
        Check();
        EXPECT_FALSE(NoticeShown()) << c.answer.toStdString();
    }
    EXPECT_EQ(host.balloons, std::vector<std::string>{});
    // Each quiet check still sent exactly one request.
    EXPECT_EQ(service.asked.size(), std::size(quiet));

    answer = "539Fixes%More fixesx";
    status = Code::Ok;
    Check();
    ASSERT_TRUE(NoticeShown());
    EXPECT_EQ(checker.Notice()->VersionText(), "5.3.9");
    // One balloon appears with the sv112 text. SkippedVersion becomes 539, which keeps the later
    // check in this run quiet.
    EXPECT_EQ(host.balloons, std::vector<std::string>{"Vantorel|" + panel.Var("sv112")});
    EXPECT_EQ(panel.SkippedVersion, 539);

    // A hidden announcement is freed; once announced in this run it is not announced again.
    checker.Notice()->hide();
    EXPECT_EQ(checker.Notice(), nullptr);
    Check();
    EXPECT_FALSE(NoticeShown());
    EXPECT_EQ(host.balloons.size(), 1u);
}

TEST_F(UpdateServiceTest, DecliningWritesTheVersion) {
    answer = "541Notesx";
    Check();
    ASSERT_TRUE(NoticeShown());
    // With the tick set, Return stores the version in init.ini and in SkippedVersion.
    checker.Notice()->DontAnnounce()->setChecked(true);
    QTest::keyClick(checker.Notice(), Qt::Key_Return);
    EXPECT_FALSE(NoticeShown());
    EXPECT_EQ(IniFile::Load(root.Path("userdata/init.ini")).ReadInteger("main", "version", 0), 541);
    EXPECT_EQ(panel.SkippedVersion, 541);

    // OK without the tick only hides the window.
    answer = "542Notesx";
    Check();
    QTest::keyClick(checker.Notice(), Qt::Key_Return);
    // Without the tick, the stored value stays 541.
    EXPECT_EQ(IniFile::Load(root.Path("userdata/init.ini")).ReadInteger("main", "version", 0), 541);

    const std::string shots = std::string(VANTOREL_BINARY_DIR) + "/screenshots";
    QDir().mkpath(QString::fromStdString(shots));
    answer = "543Faster start%New skins%Fixes for the log viewerx";
    Check();
    // The notice with three note lines is saved as a screenshot under the build folder.
    checker.Notice()->grab().save(QString::fromStdString(shots + "/update-notice.png"));
}

TEST_F(UpdateServiceTest, AsksNothingWhenSwitchedOffOrUnanswered) {
    // With favorite on, and later with an empty update URL, Check ends at once and sends no
    // request.
    panel.Settings.SetVar("favorite", "1");
    checker.Check();
    EXPECT_FALSE(checker.Busy());
    panel.Settings.SetVar("favorite", "0");
    WriteIniString(root.Path("userdata/init.ini"), "main", "updateurl", "");
    checker.Check();
    EXPECT_FALSE(checker.Busy());
    EXPECT_EQ(service.asked.size(), 0u);

    // A service that never answers: the check gives up quietly.
    WriteIniString(root.Path("userdata/init.ini"), "main", "updateurl",
                   service.Url("").toStdString());
    const QString path =
        "/update/key/0a1b2ct-a" + QString::fromStdString(MachineHash(ReadMachineId())) + "/English";
    // The service receives the request but never answers. The checker gives up after its timeout
    // with no notice shown.
    service.Hang(path);
    Check();
    EXPECT_EQ(service.asked, std::vector<QString>{path});
    EXPECT_FALSE(NoticeShown());
}

}  // namespace
}  // namespace vantorel::ui
