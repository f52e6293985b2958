#pragma once

#include <QString>
#include <string>

namespace vantorel::ui {

// Qt's own texts (the buttons of message boxes and file dialogs, the context menus of text
// fields) in the language of the panel's language file, named as the file is ("Russian",
// "Ukrainian", "German"...). Qt's translations come from Debian's qt6-translations-l10n; a
// language they do not cover, English among them, leaves Qt's own English texts. Returns false
// when a translation was wanted but none could be loaded.
bool UseQtTranslations(const std::string& languageName);

// A language file's language in its own words ("Русский" for Russian); the file's name for a
// language Qt does not know.
QString NativeLanguageName(const std::string& languageName);

// A language file's language as desktop entries and locales spell it ("ru" for Russian); "" for
// a language Qt does not know.
std::string LanguageCode(const std::string& languageName);

}  // namespace vantorel::ui
