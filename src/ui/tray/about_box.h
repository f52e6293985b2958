#pragma once

#include <QDialog>
#include <QLabel>

#include "ui/tray/link_label.h"

namespace vantorel::ui {

// The about window: the product line, the description from the language file and the project's
// site. OK (or the close box) hides it.
class AboutBox : public QDialog {
    Q_OBJECT

  public:
    explicit AboutBox(QWidget* parent = nullptr);

    // Caption and description in the current language.
    void SetTexts(const QString& caption, const QString& description);
    void SetLogo(const QIcon& icon);
    void Open();

  private:
    QLabel logo_;
    QLabel product_;
    QLabel description_;
    QLabel notice_;
    LinkLabel site_;
};

}  // namespace vantorel::ui
