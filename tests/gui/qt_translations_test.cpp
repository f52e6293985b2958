#include "ui/shell/qt_translations.h"

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QPushButton>

namespace vantorel::ui {
namespace {

// Qt's own buttons follow the language file's language, and back to English.
TEST(QtTranslationsTest, MessageBoxButtonsSpeakTheChosenLanguage) {
    const std::pair<const char*, const char*> cases[] = {
        {"Russian", "Отмена"}, {"Ukrainian", "Скасувати"}, {"English", "Cancel"}};
    for (const auto& [language, cancel] : cases) {
        EXPECT_TRUE(UseQtTranslations(language)) << language;
        QMessageBox box(QMessageBox::Warning, "caption", "text",
                        QMessageBox::Ok | QMessageBox::Cancel);
        EXPECT_EQ(box.button(QMessageBox::Cancel)->text().remove('&').toStdString(), cancel)
            << language;
    }
    // A language file Qt knows no language of changes nothing and is no failure.
    EXPECT_TRUE(UseQtTranslations("Klingon-2"));
}

TEST(QtTranslationsTest, LanguagesGoByTheirOwnNames) {
    EXPECT_EQ(NativeLanguageName("Russian").toStdString(), "Русский");
    EXPECT_EQ(NativeLanguageName("Ukrainian").toStdString(), "Українська");
    EXPECT_EQ(NativeLanguageName("English").toStdString(), "English");
    EXPECT_EQ(NativeLanguageName("My-Dialect").toStdString(), "My-Dialect");
}

// Desktop entries carry their names per language code ("Name[ru]").
TEST(QtTranslationsTest, LanguageFilesGiveTheirCodes) {
    const std::pair<const char*, const char*> cases[] = {
        {"Russian", "ru"}, {"english", "en"}, {"Ukrainian", "uk"}, {"Klingon-2", ""}};
    for (const auto& [language, code] : cases)
        EXPECT_EQ(LanguageCode(language), code) << language;
}

}  // namespace
}  // namespace vantorel::ui
