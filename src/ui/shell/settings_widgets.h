#pragma once

// The small widget makers the settings dialog's pages share.

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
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

// The "..." button beside a path field: as narrow as its style allows.
inline QPushButton* Picker(const char* name) {
    QPushButton* button = Button(name, "...");
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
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
