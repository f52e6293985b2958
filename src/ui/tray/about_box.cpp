/*
 * Builds the about dialog once and keeps it. The constructor lays out the widgets and the fixed
 * texts, Retranslate fills in the captions that depend on the language, and Open brings the dialog
 * forward. OK only hides it, so the same object is shown again each time.
 */
#include "ui/tray/about_box.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QIcon>

#include "core/settings/language.h"
#include "core/settings/variables.h"
#include "ui/shell/app_info.h"
#include "ui/tray/fixed_icons.h"

namespace vantorel::ui {

AboutBox::AboutBox(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::WindowCloseButtonHint) {
    auto* layout = new QGridLayout(this);
    logo_.setFixedSize(32, 32);
    logo_.setPixmap(ProgramIcon().pixmap(32, 32));
    // The logo spans the first three rows of column 0, so the product line, the description and
    // the notice stack beside it; the site link and the OK row sit below.
    layout->addWidget(&logo_, 0, 0, 3, 1, Qt::AlignTop);
    product_.setText(QString::fromLatin1(kVersionLabel));
    QFont bold = product_.font();
    bold.setBold(true);
    product_.setFont(bold);
    layout->addWidget(&product_, 0, 1);
    description_.setWordWrap(true);
    description_.setMinimumWidth(231);
    layout->addWidget(&description_, 1, 1);
    notice_.setWordWrap(true);
    layout->addWidget(&notice_, 2, 1);
    site_.setText(ProjectSite());
    site_.url = ProjectSite();
    site_.visitedColor = site_.linkColor;
    // With an empty project site the link row is hidden, and a hidden widget takes no space in the
    // layout.
    site_.setVisible(!ProjectSite().isEmpty());
    layout->addWidget(&site_, 3, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::hide);
    layout->addWidget(buttons, 4, 0, 1, 2);
    resize(344, 170);
}

void AboutBox::Retranslate(const Panel& panel) {
    const auto text = [&panel](const char* key) {
        return QString::fromStdString(LanguageText(panel, key));
    };
    setWindowTitle(text("sv20").trimmed());
    description_.setText(text("sv23"));
    notice_.setText(text("about_notice"));
}

void AboutBox::Open() {
    show();
    raise();
    activateWindow();
}

}  // namespace vantorel::ui
