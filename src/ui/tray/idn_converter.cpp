/*
 * A tool window that converts a typed host name as the user types. Each edit runs Convert, which
 * lower-cases the text and shows ConvertTypedHost's result in the read-only field below. Closing,
 * Escape and the close button only hide the window, and ShowConverter clears and reopens the same
 * instance. Retranslate sets the captions and sizes the window to fit them.
 */
#include "ui/tray/idn_converter.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include "core/desk/idn_input.h"
#include "core/settings/variables.h"

namespace vantorel::ui {

IdnConverter::IdnConverter(const Panel& panel, QWidget* parent)
    : QWidget(parent, Qt::Window), panel_(panel) {
    inputLabel_ = new QLabel(this);
    outputLabel_ = new QLabel(this);
    input_ = new QLineEdit(this);
    output_ = new QLineEdit(this);
    output_->setReadOnly(true);
    copy_ = new QPushButton(this);
    close_ = new QPushButton(this);
    // The filter on both labels lets a click on a label put the cursor into its field.
    inputLabel_->installEventFilter(this);
    outputLabel_->installEventFilter(this);

    auto* layout = new QGridLayout(this);
    layout->addWidget(inputLabel_, 0, 0, 1, 2);
    layout->addWidget(input_, 1, 0, 1, 2);
    layout->addWidget(outputLabel_, 2, 0, 1, 2);
    layout->addWidget(output_, 3, 0, 1, 2);
    layout->addWidget(copy_, 4, 0);
    layout->addWidget(close_, 4, 1);
    // Column 0, which holds the copy button, gets two thirds of the spare width and the close
    // button gets one third.
    layout->setColumnStretch(0, 2);
    layout->setColumnStretch(1, 1);

    connect(input_, &QLineEdit::textChanged, this, &IdnConverter::Convert);
    connect(copy_, &QPushButton::clicked, this, [this] {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(output_->text());
    });
    connect(close_, &QPushButton::clicked, this, &QWidget::hide);
    Retranslate();
    // The window is centred after Retranslate has fixed its size, so rect() is already final.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void IdnConverter::Retranslate() {
    const auto text = [this](const char* key) {
        return QString::fromStdString(LanguageText(panel_, key));
    };
    setWindowTitle(text("sv131"));
    inputLabel_->setText(text("sv132"));
    outputLabel_->setText(text("sv133"));
    copy_->setText(text("sv134"));
    close_->setText(text("sv36"));
    // The style's button hugs its words; an average letter of air on each side keeps a long
    // caption ("Копировать в буфер обмена") off the edges, and the window outgrows its designed
    // size where a language's words need it.
    for (QPushButton* button : {copy_, close_}) {
        button->setMinimumWidth(0);
        // A button whose size hint is 120 px, in a font with 7 px average letters, gets a minimum
        // of 120 + 14 = 134 px.
        button->setMinimumWidth(button->sizeHint().width() +
                                2 * button->fontMetrics().averageCharWidth());
    }
    // The window is fixed at 316×159 unless its contents need more in either direction.
    setFixedSize(QSize(316, 159).expandedTo(sizeHint()));
}

void IdnConverter::Convert() {
    // The output is cleared first, so blank or space-only input leaves it empty.
    output_->clear();
    // Unicode lower case: names are typed in any script.
    const QString lowered = input_->text().trimmed().toLower();
    if (lowered.isEmpty()) return;
    output_->setText(QString::fromStdString(ConvertTypedHost(lowered.toStdString())));
}

void IdnConverter::ShowConverter() {
    input_->clear();
    output_->clear();
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
    input_->setFocus();
}

bool IdnConverter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == inputLabel_) input_->setFocus();
        if (watched == outputLabel_) output_->setFocus();
    }
    return QWidget::eventFilter(watched, event);
}

void IdnConverter::keyPressEvent(QKeyEvent* event) {
    // Only a bare Escape hides the window; with modifiers the key goes to the default handling.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        hide();
        return;
    }
    QWidget::keyPressEvent(event);
}

void IdnConverter::closeEvent(QCloseEvent* event) {
    // The close is refused and the window is hidden instead, so the instance survives for
    // ShowConverter.
    event->ignore();
    hide();
}

}  // namespace vantorel::ui
