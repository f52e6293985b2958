/*
 * Tests LoadLanguage, which reads modules/system/langs/<LangName>.xml into the panel's settings,
 * along with TrayHint, ListLanguages and Phrase. Lang writes Test.xml and selects it, and
 * LoadError runs the load and returns the SettingsError message, or an empty string on success.
 * The shipped-language tests load English, Russian and Ukrainian in turn, clearing the settings
 * between them. They check that each language has every key and that translations keep the {1} to
 * {9} blanks of the English texts.
 */
#include "core/settings/language.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>

#include "core/settings/errors.h"
#include "core/settings/settings_load.h"
#include "core/settings/variables.h"
#include "support/test_root.h"

namespace vantorel {
namespace {

class LanguageTest : public ::testing::Test {
  protected:
    void Lang(const std::string& xml) {
        f.root.Write("modules/system/langs/Test.xml", xml);
        f.panel.LangName = "Test";
    }
    // Exceptions of other types are not caught and fail the test.
    std::string LoadError() {
        try {
            LoadLanguage(f.panel);
        } catch (const SettingsError& error) {
            return error.what();
        }
        return "";
    }
    test::PanelFixture f{false};
};

// "%" in an element's text becomes a line break, entities are decoded, a later element of the same
// name overwrites the earlier one, an empty element loads as "" and the comment adds nothing.
TEST_F(LanguageTest, PercentIsALineBreakAndALaterElementWins) {
    Lang(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<lang>\n<!-- c -->\n"
        "<sv1>first%second</sv1><sv2>old</sv2><sv2>new &amp; better</sv2><sv3/></lang>");
    LoadLanguage(f.panel);
    EXPECT_EQ(f.panel.Settings.GetVar("sv1"), "first\nsecond");
    EXPECT_EQ(f.panel.Settings.GetVar("sv2"), "new & better");
    EXPECT_EQ(f.panel.Settings.GetVar("sv3"), "");
    // Three keys: the repeated sv2 stays one entry.
    EXPECT_EQ(f.panel.Settings.Length(), 3);
}

// The declared encoding is honoured: "Старт" in Windows-1251, UTF-16 and Latin-1 all load as
// UTF-8; an encoding the panel cannot read is named.
TEST_F(LanguageTest, TheDeclaredEncodingIsHonoured) {
    const std::string start = "\xd0\xa1\xd1\x82\xd0\xb0\xd1\x80\xd1\x82";
    Lang(
        "<?xml version=\"1.0\" encoding=\"windows-1251\"?><lang><sv1>\xd1\xf2\xe0\xf0\xf2 "
        "\xb9\xa8</sv1></lang>");
    LoadLanguage(f.panel);
    EXPECT_EQ(f.panel.Settings.GetVar("sv1"), start + " \xe2\x84\x96\xd0\x81");

    // UTF-16 little endian is built by hand: the FF FE byte order mark, then each unit low byte
    // first; the loop stops at the literal's terminating zero unit.
    std::string utf16 = "\xff\xfe";
    for (char16_t unit :
         u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><lang><sv1>\u0421\u0442"
         u"\u0430\u0440\u0442</sv1></lang>") {
        if (unit == 0) break;
        utf16 += static_cast<char>(unit & 0xFF);
        utf16 += static_cast<char>(unit >> 8);
    }
    Lang(utf16);
    LoadLanguage(f.panel);
    EXPECT_EQ(f.panel.Settings.GetVar("sv1"), start);

    Lang("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><lang><sv1>caf\xe9</sv1></lang>");
    LoadLanguage(f.panel);
    EXPECT_EQ(f.panel.Settings.GetVar("sv1"), "caf\xc3\xa9");

    Lang("<?xml version=\"1.0\" encoding=\"KOI8-R\"?><lang><sv1>x</sv1></lang>");
    // The name in the message is in lower case although the file declares KOI8-R.
    EXPECT_NE(LoadError().find("koi8-r cannot be read"), std::string::npos) << LoadError();
}

TEST_F(LanguageTest, BrokenFilesAreErrorsNamingFileAndLine) {
    Lang("<lang>\n<sv1>a</sv1>\n<sv2><b>x</b></sv2>\n</lang>");
    std::string nested = LoadError();
    EXPECT_NE(nested.find("Test.xml:3"), std::string::npos) << nested;
    EXPECT_NE(nested.find("sv2"), std::string::npos) << nested;
    Lang("<lang>\n<sv1>a</sv1>\n<sv2>b</sv3>\n</lang>");
    EXPECT_NE(LoadError().find("Test.xml:3"), std::string::npos) << LoadError();
    Lang("not xml at all");
    EXPECT_NE(LoadError().find("Test.xml:1"), std::string::npos) << LoadError();
}

TEST_F(LanguageTest, TrayHintListsTheBuildsInUse) {
    TAssocArray& s = f.panel.Settings;
    s.SetVar("sv142", "Profile");
    for (auto [key, value] : {std::pair{"httpdriver", "Nginx-1.22"},
                              {"phpdriver", "PHP-8.2"},
                              {"mysql_driver", "MariaDB-10.11"},
                              {"pg_driver", "none"},
                              {"mongo_driver", "none"},
                              {"memcachedriver", "Memcached-1.6"},
                              {"redisdriver", "none"},
                              {"dnsdriver", "none"}}) {
        s.SetVar(key, value);
    }
    f.panel.ProfileName = "Work";
    // With showversion 0 the hint holds only the name and the profile line; with 1 it adds a
    // version and one line per build whose driver is not "none", and Title does not show.
    s.SetVar("showversion", "0");
    EXPECT_EQ(TrayHint(f.panel), "Vantorel\nProfile: Work");
    s.SetVar("showversion", "1");
    f.panel.Title = "Panel";
    EXPECT_EQ(TrayHint(f.panel),
              "Vantorel 5.3.8\nProfile: Work\nNginx-1.22\nPHP-8.2\nMariaDB-10.11\nMemcached-1.6");
    // Builds set to none drop out and the rest keep their order.
    s.SetVar("httpdriver", "none");
    s.SetVar("phpdriver", "none");
    EXPECT_EQ(TrayHint(f.panel), "Vantorel 5.3.8\nProfile: Work\nMariaDB-10.11\nMemcached-1.6");
}

// The shipped language files must hold every text the panel reads.
TEST(ShippedLanguages, AreCompleteAndLoad) {
    test::PanelFixture f;
    for (const char* name : {"English", "Russian", "Ukrainian"}) {
        f.panel.LangName = name;
        // Cleared first so keys left by the previous language cannot make this one pass.
        f.panel.Settings.Clear();
        LoadLanguage(f.panel);
        // Every key from sv1 through sv288, plus the two below, must be present.
        for (int i = 1; i <= 288; ++i) {
            EXPECT_TRUE(f.panel.Settings.IsSet("sv" + std::to_string(i))) << name << " sv" << i;
        }
        EXPECT_TRUE(f.panel.Settings.IsSet("sv651")) << name;
        EXPECT_TRUE(f.panel.Settings.IsSet("sv1051")) << name;
    }
    // ListLanguages returns the names in this order.
    EXPECT_EQ(ListLanguages(f.panel),
              (std::vector<std::string>{"English", "Russian", "Ukrainian"}));
}

// A translation holds every English text, with the same blanks: a "{2}" left out would drop a
// path or a name from the line the user reads.
TEST(ShippedLanguages, TranslateEveryTextWithItsBlanks) {
    test::PanelFixture f;
    // Loads one language and maps each key to the multiset of its blanks, so a blank used twice in
    // English must appear twice in the translation; the pattern takes a single digit from 1 to 9.
    const auto texts = [&](const char* name) {
        f.panel.LangName = name;
        f.panel.Settings.Clear();
        LoadLanguage(f.panel);
        std::map<std::string, std::multiset<std::string>> blanks;
        const std::regex blank(R"(\{[1-9]\})");
        f.panel.Settings.ForEach(
            [&](std::int32_t, const std::string& key, const std::string& text) {
                // operator[] creates an empty entry even for a text without blanks, so every
                // English key must exist in each translation.
                auto& found = blanks[key];
                for (std::sregex_iterator it(text.begin(), text.end(), blank), end; it != end; ++it)
                    found.insert(it->str());
                return true;
            });
        return blanks;
    };
    const auto english = texts("English");
    for (const char* name : {"Russian", "Ukrainian"}) {
        const auto translated = texts(name);
        // Only English keys are checked, so a translation may hold more.
        for (const auto& [key, marks] : english) {
            const auto it = translated.find(key);
            ASSERT_NE(it, translated.end()) << name << " lacks " << key;
            EXPECT_EQ(it->second, marks) << name << " " << key;
        }
    }
}

TEST(PhraseTest, FillsBlanksInOrderAndFallsBackToEnglish) {
    test::PanelFixture f;
    // log_x is set, so its text is used instead of "unused", and the repeated {1} is filled both
    // times.
    f.panel.Settings.SetVar("log_x", "{2} <- {1} {1}");
    const struct {
        const char* key;
        const char* english;
        const char* first;
        const char* second;
        const char* shown;
    } cases[] = {
        {"log_x", "unused", "a", "b", "b <- a a"},
        // A value is not read for blanks again; braces that are no blank stay.
        {"log_missing", "{1} has { } and {0}, {3}", "{2}", "x", "{2} has { } and {0}, {3}"},
        {"log_missing", "no blanks", "a", "b", "no blanks"},
    };
    // Keys missing from the settings fall back to the English text; blanks without a value, such
    // as {0} and {3}, stay as written.
    for (const auto& c : cases)
        EXPECT_EQ(Phrase(f.panel, c.key, c.english, {c.first, c.second}), c.shown) << c.english;
}

}  // namespace
}  // namespace vantorel
