/*
 * Tests the IDN converter window through its input and output fields. The fixture loads English
 * into a panel fixture and retranslates the window, and Convert types into the input and reads
 * back what the output then shows. One test sends the RFC 3492 samples both ways, one checks how
 * typed names are tidied, and one checks captions, button widths in two languages, the clipboard
 * copy and that ShowConverter empties both fields.
 */
#include "ui/tray/idn_converter.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <filesystem>
#include <vector>

#include "core/settings/language.h"
#include "core/settings/variables.h"
#include "core/sites/idn.h"
#include "support/rfc3492_samples.h"
#include "support/test_root.h"

namespace vantorel::ui {
namespace {

struct IdnConverterTest : ::testing::Test {
    // The converter is built before the language loads, so Retranslate has to follow LoadLanguage
    // for the captions to carry English texts instead of their keys.
    IdnConverterTest() : converter(f.panel) {
        f.panel.LangName = "English";
        LoadLanguage(f.panel);
        converter.Retranslate();
    }
    // The output is read right after setText, so this relies on the conversion running straight
    // from the input's change, with no event loop turn in between.
    QString Convert(const QString& typed) {
        converter.Input()->setText(typed);
        return converter.Output()->text();
    }
    test::PanelFixture f;
    IdnConverter converter;
};

TEST_F(IdnConverterTest, RfcSamplesRoundTripThroughTheWindow) {
    for (const test::Rfc3492Sample& sample : test::kRfc3492Samples) {
        const QString text =
            QString::fromUtf16(sample.units.data(), static_cast<qsizetype>(sample.units.size()));
        if (sample.name[0] == 'S') continue;  // plain ASCII with dots: no name to convert
        // The window lower-cases what is typed.
        const QString typed = text.toLower();
        const QString ascii = Convert(typed);
        const std::u16string units = typed.toStdU16String();
        // The expectation follows what the core encoder accepts rather than a fixed list: for a
        // label PunyEncode rejects, the window must echo the input unchanged.
        if (PunyEncode(units).result != PunyResult::Success) {
            // A label the conversion cannot take is shown as typed.
            EXPECT_EQ(ascii, typed) << sample.name;
            continue;
        }
        // A sample that lower-casing changed no longer matches its listed Punycode, so for those
        // only the prefix and the round trip are checked.
        if (text == typed) {
            EXPECT_EQ(ascii, "xn--" + QString(sample.punycode).toLower()) << sample.name;
        }
        EXPECT_TRUE(ascii.startsWith("xn--")) << sample.name;
        // Feeding the ASCII form back must give the typed text again, so decoding undoes encoding.
        EXPECT_EQ(Convert(ascii), typed) << sample.name;
    }
}

TEST_F(IdnConverterTest, TypedNamesAreTidiedBeforeConversion) {
    const struct {
        const char* typed;
        const char* shown;
    } cases[] = {
        {"пример.рф", "xn--e1afmkfd.xn--p1ai"},
        {"xn--e1afmkfd.xn--p1ai", "пример.рф"},
        {"XN--E1AFMKFD.XN--P1AI", "пример.рф"},
        {"  Пример , РФ.  ", "xn--e1afmkfd.xn--p1ai"},
        {".пример.рф-.", "xn--e1afmkfd.xn--p1ai"},
        {"example.local", "example.local"},
        {"пример..рф", "xn--e1afmkfd..xn--p1ai"},
        {"münchen.test", "xn--mnchen-3ya.test"},
        // A label that is no valid Punycode is shown as it was typed.
        {"xn--ab!c.test", "xn--ab!c.test"},
        {" . ", ""},
        {"", ""},
    };
    // In "  Пример , РФ.  " the spaces go, the comma acts as a dot, case is lowered and the
    // trailing dot is dropped. Edge dots and a label's trailing hyphen go too, an empty label
    // between two dots stays, and input of only dots and spaces shows nothing.
    for (const auto& c : cases)
        EXPECT_EQ(Convert(QString::fromUtf8(c.typed)), QString::fromUtf8(c.shown)) << c.typed;
}

TEST_F(IdnConverterTest, ShowingEmptiesTheFieldsAndCopyFillsTheClipboard) {
    converter.show();
    Convert("пример.рф");
    // The captions come from the language file and fit the fixed-size window.
    EXPECT_EQ(converter.windowTitle().toStdString(), LanguageText(f.panel, "sv131"));
    for (auto* caption : converter.findChildren<QLabel*>()) {
        EXPECT_FALSE(caption->text().startsWith("sv")) << caption->text().toStdString();
        EXPECT_LE(caption->fontMetrics().horizontalAdvance(caption->text()),
                  caption->contentsRect().width())
            << caption->text().toStdString();
    }
    // Every language's words stand clear of their button's edges.
    for (const char* language : {"Russian", "English"}) {
        f.panel.LangName = language;
        LoadLanguage(f.panel);
        converter.Retranslate();
        // Forces the layout to recompute sizes for the new texts before widths are read; otherwise
        // the buttons would still have the previous language's widths.
        converter.layout()->activate();
        for (auto* button : converter.findChildren<QPushButton*>()) {
            EXPECT_FALSE(button->text().startsWith("sv")) << button->text().toStdString();
            const QFontMetrics metrics = button->fontMetrics();
            // The button needs three average characters of slack beyond its text: with a 7 px
            // average width, a 60 px text needs a button at least 81 px wide.
            EXPECT_GE(button->width(),
                      metrics.horizontalAdvance(button->text()) + 3 * metrics.averageCharWidth())
                << language << ": " << button->text().toStdString();
        }
    }
    std::filesystem::create_directories(VANTOREL_BINARY_DIR "/screenshots");
    converter.grab().save(VANTOREL_BINARY_DIR "/screenshots/idn-converter.png");
    // The output still holds the conversion typed before the language switch, and that text is
    // what reaches the clipboard.
    converter.CopyButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "xn--e1afmkfd.xn--p1ai");
    converter.ShowConverter();
    EXPECT_TRUE(converter.isVisible());
    EXPECT_EQ(converter.Input()->text(), "");
    EXPECT_EQ(converter.Output()->text(), "");
    converter.close();
    EXPECT_FALSE(converter.isVisible());
}

}  // namespace
}  // namespace vantorel::ui
