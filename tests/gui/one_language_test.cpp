#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableWidget>
#include <algorithm>

#include "core/settings/ini_file.h"
#include "core/settings/settings_load.h"
#include "core/settings/variables.h"
#include "support/profile_fixture.h"
#include "ui/shell/settings_dialog.h"
#include "ui/tray/about_box.h"
#include "ui/tray/idn_converter.h"
#include "ui/tray/log_viewer.h"

namespace vantorel::ui {
namespace {

// Every text of a language file, and each line of a text on several lines, longest first.
QStringList LanguageTexts(const std::string& file) {
    QFile in(QString::fromStdString(file));
    EXPECT_TRUE(in.open(QIODevice::ReadOnly)) << file;
    const QString xml = QString::fromUtf8(in.readAll());
    QStringList texts;
    static const QRegularExpression entry(R"(<(\w+)>([^<]*)</\1>)");
    for (const auto& match : entry.globalMatch(xml)) {
        const QString text = match.captured(2);
        texts << text.trimmed();
        for (const QString& line : text.split('%'))
            texts << line.trimmed();
    }
    texts.removeAll(QString());
    std::sort(texts.begin(), texts.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    return texts;
}

// What a person reads in a window: its title, labels, buttons and their hints, group titles,
// tab captions, list headers and the settings dialog's page list. Entered data (fields,
// drop-downs) and Qt's own buttons are not the panel's texts.
QStringList ShownTexts(QWidget& window) {
    QStringList texts{window.windowTitle()};
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (qobject_cast<QDialogButtonBox*>(w->parentWidget())) continue;
        if (auto* label = qobject_cast<QLabel*>(w)) texts << label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(w))
            texts << button->text() << button->toolTip();
        if (auto* group = qobject_cast<QGroupBox*>(w)) texts << group->title();
        if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
            for (int i = 0; i < tabs->count(); ++i)
                texts << tabs->tabText(i);
        }
        if (auto* table = qobject_cast<QTableWidget*>(w)) {
            for (int c = 0; c < table->columnCount(); ++c)
                texts << table->horizontalHeaderItem(c)->text();
        }
        if (auto* list = qobject_cast<QListWidget*>(w); list && list->objectName() == "PageList") {
            for (int i = 0; i < list->count(); ++i)
                texts << list->item(i)->text();
        }
    }
    return texts;
}

// The texts that are in no part the language's: what is left of each once the language's texts,
// the names of programs and protocols and addresses are taken out still has letters.
std::vector<std::string> ForeignTexts(const QStringList& shown, const QStringList& language) {
    static const QRegularExpression names(
        R"(\b(Vantorel|Nginx|Apache|PHP|MySQL|MariaDB|PostgreSQL|Postgres|MongoDB|Redis|)"
        R"(Memcached|Memcache|DNS|FTPS?|HTTPS?|SMTP|POP3|SSL|TLS|Backend)\b|\bhttps?://\S+)");
    const auto withoutLanguage = [&language](QString rest) {
        for (const QString& known : language)
            rest.replace(known, " ");
        return rest;
    };
    const auto hasLetters = [](const QString& rest) {
        return std::any_of(rest.begin(), rest.end(), [](QChar c) { return c.isLetter(); });
    };
    std::vector<std::string> foreign;
    for (const QString& text : shown) {
        const QString bare = QString(text).remove('&');
        // Either order: "HTTP server" is a language's text, and a language's "FTP" would leave
        // the "S" of "FTPS" behind.
        if (hasLetters(withoutLanguage(bare).remove(names)) &&
            hasLetters(withoutLanguage(QString(bare).remove(names))))
            foreign.push_back(text.toStdString());
    }
    return foreign;
}

TEST(OneLanguageTest, EveryWindowSpeaksTheChosenLanguageOnly) {
    for (const char* language : {"English", "Russian", "Ukrainian"}) {
        test::ProfileFixture f;
        ASSERT_TRUE(WriteIniString(f.root.Path("userdata/init.ini"), "main", "lang", language));
        ChangeLang(f.panel);
        // The user's own names (the profile's, in the dialog's caption) are no language's.
        const QStringList texts =
            LanguageTexts(f.root.Path(std::string("modules/system/langs/") + language + ".xml")) +
            QStringList{QString::fromStdString(f.panel.ProfileName)};

        SettingsDialog dialog(f.panel, f.stack);
        dialog.Open();
        LogViewer viewer(f.panel);
        viewer.OpenLogs();
        IdnConverter converter(f.panel);
        converter.Retranslate();
        AboutBox about;
        about.Retranslate(f.panel);
        for (QWidget* window :
             std::initializer_list<QWidget*>{&dialog, &viewer, &converter, &about}) {
            EXPECT_EQ(ForeignTexts(ShownTexts(*window), texts), std::vector<std::string>{})
                << language << ", " << window->metaObject()->className();
        }
    }
}

}  // namespace
}  // namespace vantorel::ui
