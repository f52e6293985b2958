#pragma once

// The small widget makers the settings dialog's pages share.

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QWidget>
#include <algorithm>
#include <initializer_list>

#include "ui/shell/qt_text.h"

namespace vantorel::ui {

inline QLineEdit* LineEdit(const char* name, bool readOnly = false) {
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    edit->setReadOnly(readOnly);
    return edit;
}

inline QPushButton* Button(const char* name, const QString& text) {
    auto* button = new QPushButton(text);
    button->setObjectName(name);
    return button;
}

// The "..." button beside a path field, as wide as its three dots. Styles give every button
// with a text a width of at least 80 pixels, which beside a field looks like a second field.
class PickerButton : public QPushButton {
  public:
    PickerButton() : QPushButton("...") { setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed); }
    QSize sizeHint() const override {
        const QSize usual = QPushButton::sizeHint();
        const int padding = 2 * (style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, this) +
                                 style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this));
        return {std::max(usual.height(), fontMetrics().horizontalAdvance(text()) + padding),
                usual.height()};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }
};

inline QPushButton* Picker(const char* name) {
    auto* button = new PickerButton;
    button->setObjectName(name);
    return button;
}

// A row of widgets for a form line.
inline QWidget* Row(std::initializer_list<QWidget*> widgets) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget* widget : widgets)
        layout->addWidget(widget);
    return row;
}

}  // namespace vantorel::ui
