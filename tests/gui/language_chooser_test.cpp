#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include "ui/shell/language_chooser.h"

namespace vantorel::ui {
namespace {

// Presses the button with this caption in the chooser once it shows, or closes the chooser when
// the caption is empty.
void AnswerChooser(const QString& caption) {
    QTimer::singleShot(0, [caption] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (!window->isVisible() || window->windowTitle() != "Vantorel") continue;
            if (caption.isEmpty()) {
                window->close();
                return;
            }
            for (QPushButton* button : window->findChildren<QPushButton*>()) {
                if (button->text() == caption) button->click();
            }
        }
    });
}

TEST(LanguageChooserTest, EachLanguageShowsItsOwnNameAndClosingChoosesNone) {
    const std::vector<std::string> languages{"English", "Russian", "Ukrainian", "Deutsch"};
    AnswerChooser("Українська");
    EXPECT_EQ(ChooseLanguage("Vantorel", languages), "Ukrainian");
    AnswerChooser("Deutsch");  // a language the panel does not know goes by its file name
    EXPECT_EQ(ChooseLanguage("Vantorel", languages), "Deutsch");
    AnswerChooser("Русский");
    EXPECT_EQ(ChooseLanguage("Vantorel", languages), "Russian");
    AnswerChooser("");
    EXPECT_EQ(ChooseLanguage("Vantorel", languages), "");
}

}  // namespace
}  // namespace vantorel::ui
