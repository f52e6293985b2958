/*
 * Shows the label's text in one of its three colour fields through the palette's WindowText role
 * and swaps colours on left-button press and release. It emits clicked and opens url only when the
 * release lands inside the label.
 */
#include "ui/tray/link_label.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QUrl>

namespace vantorel::ui {

LinkLabel::LinkLabel(QWidget* parent) : QLabel(parent) {
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
    setCursor(Qt::PointingHandCursor);
    SetColor(linkColor);
}

QColor LinkLabel::CurrentColor() const {
    return palette().color(QPalette::WindowText);
}

void LinkLabel::SetColor(const QColor& color) {
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, color);
    setPalette(colours);
}

void LinkLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QLabel::mousePressEvent(event);
    // Stores the colour shown just before the press in linkColor, so after a first click linkColor
    // holds the visited colour.
    linkColor = CurrentColor();
    SetColor(activeColor);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QLabel::mouseReleaseEvent(event);
    SetColor(visitedColor);
    if (!rect().contains(event->position().toPoint())) return;
    emit clicked();
    if (!url.isEmpty()) QDesktopServices::openUrl(QUrl(url));
}

}  // namespace vantorel::ui
