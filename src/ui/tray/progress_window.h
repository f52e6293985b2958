#pragma once

#include <QProgressBar>
#include <QWidget>

namespace vantorel::ui {

// The window of long operations (the copy of a read-only root folder, site icon fetches, the
// runtime installation): a caption and one bar. The user cannot close it; whoever showed it
// hides it. Advance() pumps events, so the bar moves during work on the event loop's thread.
class ProgressWindow : public QWidget {
    Q_OBJECT

  public:
    explicit ProgressWindow(QWidget* parent = nullptr);

    void Begin(const QString& caption, int maximum, int position = 0);
    // Adds one while below the maximum.
    void Advance();
    // The bar to its maximum, shown for a moment, then hidden.
    void Finish();
    QProgressBar& Bar() { return bar_; }

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    QProgressBar bar_;
};

}  // namespace vantorel::ui
