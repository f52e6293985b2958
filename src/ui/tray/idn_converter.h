#pragma once

#include <QWidget>

#include "core/settings/panel.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace vantorel::ui {

// The converter window: a host name typed either way is shown in its other form at once.
// Closing it only hides it.
class IdnConverter : public QWidget {
    Q_OBJECT

  public:
    explicit IdnConverter(const Panel& panel, QWidget* parent = nullptr);

    // Empties both fields and brings the window up with the input focused.
    void ShowConverter();
    void Retranslate();

    QLineEdit* Input() const { return input_; }
    QLineEdit* Output() const { return output_; }
    QPushButton* CopyButton() const { return copy_; }

  protected:
    void closeEvent(QCloseEvent* event) override;
    // Escape closes it, as it closes a dialog.
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Convert();

    const Panel& panel_;
    QLabel* inputLabel_ = nullptr;
    QLabel* outputLabel_ = nullptr;
    QLineEdit* input_ = nullptr;
    QLineEdit* output_ = nullptr;
    QPushButton* copy_ = nullptr;
    QPushButton* close_ = nullptr;
};

}  // namespace vantorel::ui
