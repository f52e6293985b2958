#pragma once

#include <QColor>
#include <QLabel>
#include <QString>

namespace vantorel::ui {

// A label that acts as a hyperlink: blue and underlined, red while pressed, the visited colour
// after; a click opens `url` in the desktop's browser (nothing when it is empty).
class LinkLabel : public QLabel {
    Q_OBJECT

  public:
    explicit LinkLabel(QWidget* parent = nullptr);

    QString url;
    QColor linkColor{0, 0, 255};
    QColor activeColor{255, 0, 0};
    QColor visitedColor{128, 0, 128};

    QColor CurrentColor() const;

  signals:
    void clicked();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void SetColor(const QColor& color);
};

}  // namespace vantorel::ui
