/*
 * Maps a language file's English language name to a Qt locale by searching Qt's language list.
 * From that locale it derives the language's own name, its ISO 639-1 code and the Qt translation
 * to install. UseQtTranslations keeps the installed translator and the last name in static state
 * shared across calls, so repeated calls with the same language do nothing.
 */
#include "ui/shell/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <memory>
#include <optional>

namespace vantorel::ui {

namespace {

// The language a file name stands for, by Qt's English name of it.
std::optional<QLocale> LocaleOfLanguage(const QString& name) {
    // The search starts after QLocale::C and compares Qt's English names case-insensitively, so
    // "russian" matches Russian.
    for (int language = QLocale::C + 1; language <= QLocale::LastLanguage; ++language) {
        const auto candidate = static_cast<QLocale::Language>(language);
        if (QLocale::languageToString(candidate).compare(name, Qt::CaseInsensitive) == 0)
            return QLocale(candidate);
    }
    return std::nullopt;
}

}  // namespace

QString NativeLanguageName(const std::string& languageName) {
    const QString name = QString::fromStdString(languageName);
    const std::optional<QLocale> locale = LocaleOfLanguage(name);
    // English goes by its file's name: Qt's own name for it is a country's ("American English").
    const QString native =
        locale && locale->language() != QLocale::English ? locale->nativeLanguageName() : QString();
    if (native.isEmpty()) return name;
    // Only the first letter is raised: "русский" becomes "Русский".
    return native.left(1).toUpper() + native.mid(1);
}

std::string LanguageCode(const std::string& languageName) {
    const std::optional<QLocale> locale = LocaleOfLanguage(QString::fromStdString(languageName));
    if (!locale) return {};
    // Two-letter codes only; "" when the language has none.
    return QLocale::languageToCode(locale->language(), QLocale::ISO639Part1).toStdString();
}

bool UseQtTranslations(const std::string& languageName) {
    static QTranslator* installed = nullptr;
    // Empty at first, so the first call always goes on past the check below.
    static std::optional<std::string> current;
    // Every menu build applies the language: only a change loads anything.
    if (current == languageName) return true;
    current = languageName;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
        installed = nullptr;
    }
    const std::optional<QLocale> locale = LocaleOfLanguage(QString::fromStdString(languageName));
    if (!locale || locale->language() == QLocale::English) return true;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(*locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // Forgetting the name makes the next call with the same language try to load again.
        current.reset();
        return false;
    }
    installed = translator.release();
    QCoreApplication::installTranslator(installed);
    return true;
}

}  // namespace vantorel::ui
