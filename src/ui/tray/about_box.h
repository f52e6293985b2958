#pragma once

#include <QDialog>
#include <QLabel>

#include "core/settings/panel.h"
#include "ui/tray/link_label.h"

namespace vantorel::ui {

// The about window: the program's icon, the product line, the description from the language
// file and the project's site. OK (or the close box) hides it.
class AboutBox : public QDialog {
    Q_OBJECT

  public:
    explicit AboutBox(QWidget* parent = nullptr);

    // Caption, description and notice in the panel's language.
    void Retranslate(const Panel& panel);
    void Open();

  private:
    QLabel logo_;
    QLabel product_;
    QLabel description_;
    QLabel notice_;
    LinkLabel site_;
};

}  // namespace vantorel::ui
