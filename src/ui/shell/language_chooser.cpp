/*
 * Shows a modal window with one button per language, each labelled in that language's own name,
 * and returns the file name picked. A button's handler stores its language in a local and accepts
 * the dialog, which ends exec(). Closing the window leaves the local empty.
 */
#include "ui/shell/language_chooser.h"

#include <QDialog>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantorel::ui {

QString OwnLanguageName(const std::string& fileName) {
    // Only Russian and Ukrainian have their own names here; other files show their file name.
    if (fileName == "Russian") return QStringLiteral("Русский");
    if (fileName == "Ukrainian") return QStringLiteral("Українська");
    return QString::fromStdString(fileName);
}

std::string ChooseLanguage(const QString& title, const std::vector<std::string>& languages) {
    QDialog chooser(nullptr, Qt::Window | Qt::WindowCloseButtonHint);
    chooser.setWindowTitle(title);
    // The layout and buttons are parented to the dialog and are freed with it when the function
    // returns.
    auto* layout = new QVBoxLayout(&chooser);
    std::string chosen;
    for (const std::string& language : languages) {
        auto* button = new QPushButton(OwnLanguageName(language), &chooser);
        button->setMinimumWidth(200);
        // `chosen` and `chooser` are captured by reference, which holds because the handler can
        // only run inside exec() below; `language` is copied per button.
        QObject::connect(button, &QPushButton::clicked, &chooser, [&chosen, &chooser, language] {
            chosen = language;
            chooser.accept();
        });
        layout->addWidget(button);
    }
    // Shown, raised and activated before exec() so the question comes up in front rather than
    // behind other windows.
    chooser.show();
    chooser.raise();
    chooser.activateWindow();
    chooser.exec();
    return chosen;
}

}  // namespace vantorel::ui
