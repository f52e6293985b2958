#pragma once

#include <QString>
#include <string>
#include <vector>

namespace vantorel::ui {

// A language's name in that language ("Русский" for Russian.xml); the file's own name for a
// language the panel does not know.
QString OwnLanguageName(const std::string& fileName);

// The first start's question: one button per language file, each named in its own language.
// Returns the chosen file name (without .xml), or empty when the window was closed.
std::string ChooseLanguage(const QString& title, const std::vector<std::string>& languages);

}  // namespace vantorel::ui
