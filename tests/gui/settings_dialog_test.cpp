/*
 * Drives the settings dialog the way a user would, finding each widget by its object name, filling
 * fields and pressing buttons, then checking the profile files written under the fixture's
 * temporary root folder. Each TEST_F gets a fresh ProfileFixture whose panel, stack and host the
 * dialog works on; host.reloads counts the reloads a save asks for. Pressing Button2 saves, and a
 * refused save leaves the files untouched. Tests that need another language write lang to init.ini
 * and call ChangeLang before the dialog is built. The layout tests walk every page in three
 * languages, and the last test saves a picture of each page.
 */
#include "ui/shell/settings_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <functional>

#include "base/file_io.h"
#include "core/settings/ini_file.h"
#include "core/settings/settings_load.h"
#include "local_http_server.h"
#include "support/profile_fixture.h"
#include "ui/shell/skins.h"
#include "ui/tray/icon_cache.h"

namespace fs = std::filesystem;

namespace vantorel::ui {
namespace {

class SettingsDialogTest : public ::testing::Test {
  protected:
    // The module folders are made before Open so that they already exist when the dialog first
    // fills its pages; tests that add files later call hide and Open again for the same reason.
    SettingsDialogTest() {
        fs::create_directories(f.root.Path("modules/database/MariaDB-10.11"));
        fs::create_directories(f.root.Path("modules/http/Nginx-1.22"));
        dialog.Open();
    }
    // A missing widget is reported with its name, but null is still returned to the caller.
    template <typename W>
    W* Find(const char* name) {
        W* widget = dialog.findChild<W*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    void Click(const char* button) { QTest::mouseClick(Find<QPushButton>(button), Qt::LeftButton); }
    // Presses the button and answers the error box it opens; returns the box's text.
    QString ClickExpectingError(const char* button) {
        QString text;
        // The zero timer is queued before the click; the modal box runs its own event loop, the
        // timer fires inside it, reads the text and accepts the box so that Click can return. If
        // no box is active, the text stays empty.
        QTimer::singleShot(0, [&text] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                text = box->text();
                box->accept();
            }
        });
        Click(button);
        return text;
    }
    // Clearing first makes the field hold exactly the typed text, and keyClicks sends real key
    // events through the widget, where some tests call setText directly.
    void Type(const char* edit, const QString& text) {
        QLineEdit* line = Find<QLineEdit>(edit);
        line->clear();
        QTest::keyClicks(line, text);
    }

    // f is declared before dialog, so the panel and stack passed to the dialog are already built
    // when it is constructed.
    test::ProfileFixture f;
    SettingsDialog dialog{f.panel, f.stack};
};

TEST_F(SettingsDialogTest, SavesAPortAndADomainRowChangedThroughTheWidgets) {
    // The dialog has 13 pages, and Edit20 holds the HTTP port, which starts at 8080.
    EXPECT_EQ(dialog.Pages().count(), 13);
    EXPECT_EQ(Find<QLineEdit>("Edit20")->text(), "8080");
    Type("Edit20", "8099");
    // Page 8 holds the domain fields, so it is made current before they are edited.
    dialog.Pages().setCurrentIndex(8);
    // Index 2 is saved below as crdomain=2; index 0 disables StringGrid4, so the grid only takes
    // rows in the other modes.
    Find<QComboBox>("ComboBox16")->setCurrentIndex(2);
    Type("Edit25", "shop.test");
    Find<QLineEdit>("Edit26")->setText("/shop/public_html");
    // The add moves the typed domain into the grid and empties Edit25, as the checks below show.
    Click("Button17");
    QTableWidget* grid = Find<QTableWidget>("StringGrid4");
    ASSERT_EQ(grid->rowCount(), 1);
    EXPECT_EQ(grid->item(0, 0)->text(), "shop.test");
    EXPECT_TRUE(Find<QLineEdit>("Edit25")->text().isEmpty());
    // The new domain is offered on the alias page at once.
    EXPECT_GE(Find<QComboBox>("ComboBox1")->findText("shop.test"), 0);

    Click("Button2");
    const std::string profile = f.root.Read("userdata/profiles/Default.ini");
    // The newlines around the key match a whole line only, so a line such as httpport=80990 would
    // not count.
    EXPECT_NE(profile.find("\nhttpport=8099\n"), std::string::npos);
    EXPECT_NE(profile.find("\ncrdomain=2\n"), std::string::npos);
    EXPECT_EQ(f.root.Read("userdata/profiles/Default_domains.txt"),
              "shop.test;/shop/public_html\n");
    // Saving also updates the panel's value in memory and asks the host for exactly one reload.
    EXPECT_EQ(f.panel.Var("httpport"), "8099");
    EXPECT_EQ(f.host.reloads, 1);
}

TEST_F(SettingsDialogTest, ThePhpColumnShowsAndSavesEachSitesBuild) {
    for (const char* build : {"PHP-8.2", "PHP-8.2-b"})
        fs::create_directories(f.root.Path(std::string("modules/php/") + build));
    f.panel.MenuDomains = {"a.test", "b.test"};
    // Only b.test is listed; a.test has no line, and its box shows PHP-8.2 instead.
    f.root.Write("userdata/profiles/Default_sitephp.txt", "b.test;PHP-8.2-b\n");
    dialog.hide();
    dialog.Open();
    auto* grid = Find<QTableWidget>("SitePhpGrid");
    ASSERT_EQ(grid->rowCount(), 2);
    auto build = [grid](int row) { return qobject_cast<QComboBox*>(grid->cellWidget(row, 1)); };
    EXPECT_EQ(grid->item(0, 0)->text(), "a.test");
    EXPECT_EQ(build(0)->currentText(), "PHP-8.2");
    EXPECT_EQ(build(1)->currentText(), "PHP-8.2-b");
    build(0)->setCurrentText("PHP-8.2-b");
    build(1)->setCurrentText("PHP-8.2");
    Click("Button2");
    // Both sites were changed, yet only a.test gets a line: b.test, now set to PHP-8.2, the build
    // shown for an unlisted site, is written without one.
    EXPECT_EQ(f.root.Read("userdata/profiles/Default_sitephp.txt"), "a.test;PHP-8.2-b\n");
}

TEST_F(SettingsDialogTest, AValidationErrorShowsItsMessageAndWritesNothing) {
    const std::string before = f.root.Read("userdata/profiles/Default.ini");
    Type("Edit20", "8099");
    Type("Edit43", "lots");
    // A non-numeric value is refused with two panel strings joined by a newline.
    EXPECT_EQ(ClickExpectingError("Button2").toStdString(),
              f.panel.Var("sv163") + "\n" + f.panel.Var("sv235"));
    // A number the start would refuse is refused here already.
    Type("Edit43", "4096");
    // 4096 is a number, but it is above the 2048 megabyte limit named in the message.
    EXPECT_EQ(ClickExpectingError("Button2").toStdString(),
              "The setting maxmemcache (4096) must be below 2048 megabytes");
    // Neither refusal touched the profile, byte for byte, and neither asked for a reload.
    EXPECT_EQ(f.root.Read("userdata/profiles/Default.ini"), before);
    EXPECT_EQ(f.host.reloads, 0);

    // An editor's refusal leaves the grid as it was and the field as typed.
    Type("Edit25", "192.168.1.1");
    Find<QLineEdit>("Edit26")->setText("/ip");
    // The IP address typed as a domain is refused with the sv211 text.
    EXPECT_EQ(ClickExpectingError("Button17").toStdString(), f.panel.Var("sv211"));
    EXPECT_EQ(Find<QTableWidget>("StringGrid4")->rowCount(), 0);
    EXPECT_EQ(Find<QLineEdit>("Edit25")->text(), "192.168.1.1");
}

// Each control below enables, disables or clears the ones that depend on it, and the test sets its
// value and checks the others.
TEST_F(SettingsDialogTest, ControlsFollowEachOther) {
    auto* mysql = Find<QComboBox>("ComboBox12");
    mysql->setCurrentIndex(0);
    EXPECT_FALSE(Find<QCheckBox>("CheckBox25")->isEnabled());
    mysql->setCurrentIndex(1);
    EXPECT_TRUE(Find<QCheckBox>("CheckBox25")->isEnabled());

    auto* browser = Find<QCheckBox>("CheckBox13");
    browser->setChecked(true);
    Find<QLineEdit>("Edit16")->setText("/usr/bin/firefox");
    browser->setChecked(false);
    // Unchecking CheckBox13 clears the path it held, not only greys it out.
    EXPECT_TRUE(Find<QLineEdit>("Edit16")->text().isEmpty());
    EXPECT_FALSE(Find<QLineEdit>("Edit16")->isEnabled());

    // Mail saved to files needs no SMTP server.
    Find<QComboBox>("ComboBox9")->setCurrentIndex(0);
    EXPECT_FALSE(Find<QLineEdit>("Edit7")->isEnabled());
    EXPECT_FALSE(Find<QComboBox>("ComboBox10")->isEnabled());
    EXPECT_FALSE(Find<QGroupBox>("GroupBox8")->isEnabled());
    // CheckBox29 stays usable when mail is saved to files, while the SMTP fields do not.
    EXPECT_TRUE(Find<QCheckBox>("CheckBox29")->isEnabled());
    Find<QComboBox>("ComboBox9")->setCurrentIndex(1);
    EXPECT_TRUE(Find<QLineEdit>("Edit11")->isEnabled());

    Find<QComboBox>("ComboBox14")->setCurrentIndex(0);
    // With ComboBox14 at index 0 there is no drive, so its letter box ComboBox11 is disabled.
    EXPECT_FALSE(Find<QComboBox>("ComboBox11")->isEnabled());
    Find<QComboBox>("ComboBox16")->setCurrentIndex(0);
    EXPECT_FALSE(Find<QTableWidget>("StringGrid4")->isEnabled());
    Find<QComboBox>("ComboBox16")->setCurrentIndex(1);
    EXPECT_FALSE(Find<QComboBox>("ComboBox20")->isEnabled());

    // An FTP user with no password comes back from a double-click with an empty field.
    Type("Edit5", "bob");
    Find<QLineEdit>("Edit23")->setText("%sitedir%/a/");
    Click("Button11");
    QTableWidget* users = Find<QTableWidget>("StringGrid2");
    ASSERT_EQ(users->rowCount(), 1);
    // Column 2 shows "-" for a user without a password, and column 3 shows the sv125 text.
    EXPECT_EQ(users->item(0, 2)->text(), "-");
    EXPECT_EQ(users->item(0, 3)->text().toStdString(), f.panel.Var("sv125"));
    // %sitedir% in the typed path is expanded to the panel's WebDir.
    EXPECT_EQ(users->item(0, 4)->text().toStdString(), f.panel.WebDir + "/a/");
    // Emitting the signal calls the connected slot without needing the cell's place on the screen;
    // the row goes back into the fields and leaves the grid.
    emit users->cellDoubleClicked(0, 1);
    EXPECT_EQ(Find<QLineEdit>("Edit5")->text(), "bob");
    EXPECT_TRUE(Find<QLineEdit>("Edit6")->text().isEmpty());
    EXPECT_EQ(users->rowCount(), 0);
    Type("Edit6", "secret1");
    Find<QComboBox>("ComboBox8")->setCurrentIndex(0);
    Click("Button11");
    ASSERT_EQ(users->rowCount(), 1);
    // The password is not shown in column 2 but is kept, since the double-click below brings it
    // back.
    EXPECT_FALSE(users->item(0, 2)->text().contains("secret1"));
    EXPECT_EQ(users->item(0, 3)->text().toStdString(), f.panel.Var("sv124"));
    emit users->cellDoubleClicked(0, 1);
    EXPECT_EQ(Find<QLineEdit>("Edit6")->text(), "secret1");

    // While busy, the save button and Button9 are disabled.
    dialog.SetBusy(true);
    EXPECT_FALSE(Find<QPushButton>("Button2")->isEnabled());
    EXPECT_FALSE(Find<QPushButton>("Button9")->isEnabled());
}

// A web link's icon is fetched as the link is added and shows in the list; the rebuild button
// empties the cache and asks every web link's site again, a site remembered as iconless too.
TEST_F(SettingsDialogTest, WebLinksShowTheirSiteIconsAndTheCacheRebuilds) {
    // "/" names its icon in a link tag, while "/b/" names none, so only the site root's
    // favicon.ico can give it one.
    test::LocalHttpServer site;
    site.Serve("/", "<html><head><link rel=icon href=/i.png></head></html>");
    site.Serve("/i.png", test::Picture("PNG"), "image/png");
    site.Serve("/b/", "<html></html>");
    site.Serve("/favicon.ico", test::Picture("ICO"), "image/x-icon");
    const std::string older = site.Url("/b/").toStdString();
    const auto cached = [&](const std::string& url, const char* suffix) {
        return FileExists(f.root.Path("userdata/iconcache/" + IconCacheName(url) + suffix));
    };
    // An empty .txt under the site's cache name marks it as iconless; the check that /b/ is never
    // asked when Site is added shows the mark is kept until a rebuild.
    f.root.Write("userdata/iconcache/" + IconCacheName(older) + ".txt", "");
    f.root.Write("userdata/profiles/Default_links.txt", "Older;-;" + older + "\n");
    dialog.hide();
    dialog.Open();
    QTableWidget* grid = Find<QTableWidget>("StringGrid3");
    ASSERT_EQ(grid->rowCount(), 1);
    EXPECT_TRUE(grid->item(0, 0)->icon().isNull());

    const std::string address = site.Url("/").toStdString();
    Type("Edit27", "Site");
    Type("Edit24", QString::fromStdString(address));
    Click("Button16");
    // Adding the link fetches its icon at once and stores it as .ico under the name IconCacheName
    // gives the address.
    EXPECT_TRUE(cached(address, ".ico"));
    ASSERT_EQ(grid->rowCount(), 2);
    const auto icon = [grid](const char* name) {
        return grid->findItems(name, Qt::MatchExactly).value(0)->icon();
    };
    EXPECT_FALSE(icon("Site").isNull());
    EXPECT_TRUE(icon("Older").isNull());
    EXPECT_EQ(std::count(site.asked.begin(), site.asked.end(), "/b/"), 0);

    EXPECT_EQ(Find<QPushButton>("BitBtn2")->toolTip().toStdString(), f.panel.Var("sv252"));
    site.asked.clear();
    Click("BitBtn2");
    // One fetch of each: the linked picture for Site, and, since /b/ names no icon, the root
    // favicon for Older, whose iconless mark the rebuild removed.
    EXPECT_EQ(std::count(site.asked.begin(), site.asked.end(), "/i.png"), 1);
    EXPECT_EQ(std::count(site.asked.begin(), site.asked.end(), "/favicon.ico"), 1);
    EXPECT_TRUE(cached(address, ".ico"));
    EXPECT_TRUE(cached(older, ".ico"));
    EXPECT_FALSE(cached(older, ".txt"));
    EXPECT_FALSE(icon("Older").isNull());
    // No message box or progress window may stay open after the rebuild.
    for (QWidget* window : QApplication::topLevelWidgets())
        EXPECT_FALSE(window->isVisible() && window != &dialog)
            << window->windowTitle().toStdString();
}

// The dialog names the profile it edits, and speaks of this system's things: the desktop's look
// is not called "Windows", and the virtual drive says that it is a link and where.
TEST_F(SettingsDialogTest, SaysWhatItEditsInThisSystemsWords) {
    EXPECT_EQ(dialog.windowTitle(), "Settings [Profile: Default]");
    auto* skins = Find<QComboBox>("ComboBox22");
    EXPECT_EQ(skins->findText("Windows"), -1);
    // The desktop's look is offered under the skin_system text, yet it is stored as "Windows" in
    // init.ini, as the check after the save shows.
    const int desktop = skins->findText(QString::fromStdString(f.panel.Var("skin_system")));
    ASSERT_GE(desktop, 0);
    skins->setCurrentIndex(desktop);
    auto* drive = Find<QComboBox>("ComboBox14");
    auto* letter = Find<QComboBox>("ComboBox11");
    // Index 2 of ComboBox14 makes the drive a link, and its tooltip then ends with the link path
    // for the chosen letter.
    drive->setCurrentIndex(2);
    letter->setCurrentText("Q");
    EXPECT_TRUE(drive->toolTip().endsWith(QString::fromStdString(f.os.DriveLinkPath("Q"))))
        << drive->toolTip().toStdString();
    EXPECT_EQ(Find<QLabel>("Label86")->text().toStdString(), f.panel.Var("sv281"));
    Click("Button2");
    const std::string init = f.root.Read("userdata/init.ini");
    EXPECT_NE(init.find("\nskin=\"Windows\"\n"), std::string::npos) << init;
    // The letter picked as "Q" is stored in lower case.
    EXPECT_NE(f.root.Read("userdata/profiles/Default.ini").find("\nvdisk=\"q\"\n"),
              std::string::npos);
}

// An internationalised domain is offered as people write it and stored as the servers take it.
TEST_F(SettingsDialogTest, TheAliasTargetListShowsInternationalNamesInUnicode) {
    f.panel.MenuDomains = {"xn--e1afmkfd.test", "plain.test"};
    dialog.hide();
    dialog.Open();
    auto* targets = Find<QComboBox>("ComboBox1");
    // The list shows the Unicode form of the xn-- name that the panel holds.
    const int shown = targets->findText(QString::fromUtf8("пример.test"));
    ASSERT_GE(shown, 0);
    // With two entries, plain.test must sit at the other index: shown 0 gives 1 and shown 1 gives
    // 0.
    EXPECT_EQ(targets->findText("plain.test"), 1 - shown);
    targets->setCurrentIndex(shown);
    Find<QComboBox>("ComboBox2")->setEditText("www.test");
    Click("Button3");
    // The double-click pulls the row back into the fields, and the Unicode target is selected
    // again; Button3 then adds it once more.
    emit Find<QTableWidget>("StringGrid1")->cellDoubleClicked(0, 0);
    EXPECT_EQ(targets->currentIndex(), shown);
    Click("Button3");
    Click("Button2");
    EXPECT_EQ(f.root.Read("userdata/profiles/Default_aliases.txt"), "www.test;xn--e1afmkfd.test\n");
}

// An added row never narrows a list: the table keeps its size and every column keeps at least its
// width, on each page with a list.
TEST_F(SettingsDialogTest, ListsKeepTheirSizeAfterAdd) {
    // Page 8 and index 2 of ComboBox16 make StringGrid4 usable, since index 0 disables it.
    dialog.Pages().setCurrentIndex(8);
    Find<QComboBox>("ComboBox16")->setCurrentIndex(2);
    struct Case {
        const char* grid;
        std::function<void()> add;
    };
    // Each case fills the fields of one list and presses its add button.
    const Case cases[] = {
        {"StringGrid2",
         [&] {
             Type("Edit5", "u");
             Find<QLineEdit>("Edit23")->setText("%sitedir%/a/");
             Click("Button11");
         }},
        {"StringGrid3",
         [&] {
             Type("Edit27", "a");
             Type("Edit1", "b");
             Type("Edit24", "/a");
             Click("Button16");
         }},
        {"StringGrid4",
         [&] {
             Type("Edit25", "a.test");
             Find<QLineEdit>("Edit26")->setText("/a");
             Click("Button17");
         }},
        {"StringGrid1",
         [&] {
             Find<QComboBox>("ComboBox2")->setEditText("b.test");
             Find<QComboBox>("ComboBox1")->setCurrentText("a.test");
             Click("Button3");
         }},
        {"StringGrid5",
         [&] {
             // Every cron field gets "*", and Edit36 gets a command, so the add is accepted.
             for (const char* edit : {"Edit32", "Edit33", "Edit37", "Edit34", "Edit35"})
                 Type(edit, "*");
             Type("Edit36", "x");
             Click("Button6");
         }},
    };
    for (const Case& c : cases) {
        QTableWidget* grid = Find<QTableWidget>(c.grid);
        for (int page = 0; page < dialog.Pages().count(); ++page) {
            // Only the current page's widgets are laid out and visible, so the page holding the
            // grid is made current before it is measured.
            if (dialog.Pages().widget(page)->isAncestorOf(grid))
                dialog.Pages().setCurrentIndex(page);
        }
        // Processing events lets the layout settle, so the measured size is the size shown.
        QApplication::processEvents();
        const QSize size = grid->size();
        std::vector<int> widths;
        for (int column = 0; column < grid->columnCount(); ++column)
            widths.push_back(grid->columnWidth(column));
        c.add();
        QApplication::processEvents();
        // The row count proves the add happened, so the size checks are not comparing an unchanged
        // grid.
        ASSERT_EQ(grid->rowCount(), 1) << c.grid;
        EXPECT_EQ(grid->size(), size) << c.grid;
        for (int column = 0; column < grid->columnCount(); ++column)
            EXPECT_GE(grid->columnWidth(column), widths[column]) << c.grid << " column " << column;
    }
}

// In Russian, the cron fields are named in Russian and so are their refusals; the "..." buttons
// are as narrow as their dots.
TEST(SettingsDialogLanguageTest, RussianCronPageAndPickers) {
    // A plain TEST is used because the language has to be written and loaded before the dialog is
    // constructed.
    test::ProfileFixture f;
    ASSERT_TRUE(WriteIniString(f.root.Path("userdata/init.ini"), "main", "lang", "Russian"));
    ChangeLang(f.panel);
    SettingsDialog dialog(f.panel, f.stack);
    dialog.Open();
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("Настройки [Профиль: Default]"));
    const std::pair<const char*, const char*> labels[] = {
        {"Label53", "Минута"}, {"Label54", "Час"},         {"Label58", "День месяца"},
        {"Label55", "Месяц"},  {"Label56", "День недели"}, {"Label57", "Команда / цель"}};
    for (auto [name, text] : labels) {
        auto* label = dialog.findChild<QLabel*>(name);
        ASSERT_NE(label, nullptr) << name;
        EXPECT_EQ(label->text(), QString::fromUtf8(text)) << name;
    }
    // Fills the six cron fields, presses the add button and answers the refusal box the same way
    // ClickExpectingError does.
    const auto refusal = [&](const char* minute, const char* hour) {
        const std::pair<const char*, const char*> typed[] = {
            {"Edit32", minute}, {"Edit33", hour}, {"Edit37", "*"},
            {"Edit34", "*"},    {"Edit35", "*"},  {"Edit36", "backup.sh"}};
        for (auto [name, text] : typed)
            dialog.findChild<QLineEdit*>(name)->setText(text);
        QString text;
        QTimer::singleShot(0, [&text] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                text = box->text();
                box->accept();
            }
        });
        QTest::mouseClick(dialog.findChild<QPushButton*>("Button6"), Qt::LeftButton);
        return text.toStdString();
    };
    // Minute 61 is out of range, and the message names the field with its range 0-59.
    EXPECT_EQ(refusal("61", "*"), f.panel.Var("cron_field") + "\n" + "Минута (0-59)");
    // "x" is not a number, and the message pairs sv163 with the Russian field name, as the English
    // check does with sv235.
    EXPECT_EQ(refusal("*", "x"), f.panel.Var("sv163") + "\n" + "Час");

    for (const char* name : {"Button4", "Button5", "Button12", "Button13", "Button14", "Button15",
                             "Button18", "Button20"}) {
        auto* picker = dialog.findChild<QPushButton*>(name);
        ASSERT_NE(picker, nullptr) << name;
        for (int page = 0; page < dialog.Pages().count(); ++page) {
            if (dialog.Pages().widget(page)->isAncestorOf(picker))
                dialog.Pages().setCurrentIndex(page);
        }
        QApplication::processEvents();
        // The button may be at most twice as wide as it is high; at a height of 24 that is 48.
        EXPECT_LE(picker->width(), 2 * picker->height()) << name;
        EXPECT_GE(picker->width(), picker->fontMetrics().horizontalAdvance("...")) << name;
    }
}

// Texts the layout squeezed below their own size are cut off on the screen, and so are the items
// of a drop-down whose list opens narrower than they are.
std::vector<std::string> CutOffTexts(QWidget& page) {
    std::vector<std::string> cut;
    for (QWidget* w : page.findChildren<QWidget*>()) {
        // The widgets of the pages not shown are not visible, so only the current page is checked.
        if (!w->isVisible()) continue;
        if (auto* combo = qobject_cast<QComboBox*>(w)) {
            // The open list is at least as wide as the box; for a box 120 wide, an item needing
            // 150 is reported.
            const int listWidth = std::max(combo->width(), combo->view()->minimumWidth());
            for (int i = 0; i < combo->count(); ++i) {
                if (listWidth < combo->view()->fontMetrics().horizontalAdvance(combo->itemText(i)))
                    cut.push_back(w->objectName().toStdString() + " item \"" +
                                  combo->itemText(i).toStdString() + "\"");
            }
        }
        QString text;
        // Labels that wrap are skipped, since they grow downward rather than being cut.
        if (auto* label = qobject_cast<QLabel*>(w); label && !label->wordWrap()) {
            text = label->text();
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            text = button->text();
        } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
            text = group->title();
        }
        // A width below the minimum size hint means the layout squeezed the text.
        if (!text.isEmpty() && w->width() < w->minimumSizeHint().width())
            cut.push_back(w->objectName().toStdString() + " \"" + text.toStdString() + "\"");
    }
    return cut;
}

TEST(SettingsDialogLayoutTest, EveryTextFitsOnEveryPageInEveryLanguage) {
    for (const char* language : {"English", "Russian", "Ukrainian"}) {
        test::ProfileFixture f;
        ASSERT_TRUE(WriteIniString(f.root.Path("userdata/init.ini"), "main", "lang", language));
        // A build whose folder name is longer than its drop-down box is wide.
        fs::create_directories(f.root.Path("modules/php/PHP-8.3.14-NTS-x64-Xdebug-OPcache-Debug"));
        ChangeLang(f.panel);
        SettingsDialog dialog(f.panel, f.stack);
        dialog.Open();
        auto* pageList = dialog.findChild<QListWidget*>("PageList");
        ASSERT_NE(pageList, nullptr);
        EXPECT_EQ(pageList->count(), 13);
        for (int page = 0; page < dialog.Pages().count(); ++page) {
            dialog.Pages().setCurrentIndex(page);
            QApplication::processEvents();
            // The page list follows the current page and needs no sideways scrolling.
            EXPECT_EQ(pageList->currentRow(), page);
            EXPECT_FALSE(pageList->horizontalScrollBar()->isVisible()) << language;
            EXPECT_EQ(CutOffTexts(dialog), std::vector<std::string>{})
                << language << ", page " << page;
        }
        // The smallest common screen at 200 %: 1920 x 1080, 960 x 540 in layout units, less a
        // panel and the title bar.
        EXPECT_LE(dialog.width(), 960) << language;
        // 540 less 80 for the panel and title bar leaves 460.
        EXPECT_LE(dialog.height(), 540 - 80) << language;
    }
}

// However large the texts of a language, the dialog fits the screen's free area, scrolling its
// pages where they do not fit.
TEST(SettingsDialogLayoutTest, FitsTheScreenInEveryLanguage) {
    for (const char* language : {"English", "Russian", "Ukrainian"}) {
        test::ProfileFixture f;
        ASSERT_TRUE(WriteIniString(f.root.Path("userdata/init.ini"), "main", "lang", language));
        ChangeLang(f.panel);
        SettingsDialog dialog(f.panel, f.stack);
        dialog.Open();
        QApplication::processEvents();
        // The available geometry leaves out desktop panels, and frameGeometry includes the title
        // bar.
        const QRect screen = dialog.screen()->availableGeometry();
        EXPECT_TRUE(screen.contains(dialog.frameGeometry()))
            << language << ": " << dialog.frameGeometry().width() << "x"
            << dialog.frameGeometry().height() << " on " << screen.width() << "x"
            << screen.height();
        dialog.hide();
    }
}

// One picture of every page, light and dark, and in Russian, for people to look at
// (build/screenshots). Under Xvfb (QT_QPA_PLATFORM=xcb, QT_SCALE_FACTOR=2 for 200 %) the names
// carry the scale: settings-x2-ru-08-light.png.
TEST_F(SettingsDialogTest, Screenshots) {
    const std::string folder = std::string(VANTOREL_BINARY_DIR) + "/screenshots";
    fs::create_directories(folder);
    const auto shoot = [&](SettingsDialog& shown, const QString& name) {
        for (int page = 0; page < shown.Pages().count(); ++page) {
            shown.Pages().setCurrentIndex(page);
            QApplication::processEvents();
            const QPixmap picture = shown.grab();
            // A ratio of 2 gives the prefix "x2-"; at 1 the prefix is empty.
            const QString scale = picture.devicePixelRatio() > 1
                                      ? QString("x%1-").arg(picture.devicePixelRatio())
                                      : QString();
            // Each arg fills the lowest placeholder left: "/settings-%1%2" with scale "x2-" and
            // name "ru-%1-light.png" becomes "/settings-x2-ru-%1-light.png", and page 8 then gives
            // "ru-08-light.png"; with no scale, page 3 of "%1-light.png" gives
            // "settings-03-light.png".
            const QString file =
                QString::fromStdString(folder) +
                QString("/settings-%1%2").arg(scale).arg(name).arg(page, 2, 10, QChar('0'));
            EXPECT_TRUE(picture.save(file)) << file.toStdString();
        }
    };
    shoot(dialog, "%1-light.png");
    ApplySkin("TabletDark");
    shoot(dialog, "%1-dark.png");
    // The skin is set back to "Windows" after the dark pass.
    ApplySkin("Windows");

    ASSERT_TRUE(WriteIniString(f.root.Path("userdata/init.ini"), "main", "lang", "Russian"));
    ChangeLang(f.panel);
    // A second dialog is built only after ChangeLang, the same order the language tests keep.
    SettingsDialog russian(f.panel, f.stack);
    russian.Open();
    shoot(russian, "ru-%1-light.png");
}

}  // namespace
}  // namespace vantorel::ui
