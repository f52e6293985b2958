#include "ui/shell/screen_fit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

namespace vantorel::ui {

namespace {

// QScrollArea's own hint stops at 36 by 24 lines of text; this one asks for the whole page.
class WholePageScrollArea : public QScrollArea {
  public:
    QSize sizeHint() const override {
        const int frame = 2 * frameWidth();
        return widget() ? widget()->sizeHint() + QSize(frame, frame) : QScrollArea::sizeHint();
    }
};

}  // namespace

QScrollArea* ScrollingPage(QWidget* page) {
    auto* area = new WholePageScrollArea;
    area->setObjectName(page->objectName() + "_Scroll");
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setWidget(page);
    return area;
}

void FitOnScreen(QWidget& window, QSize wanted) {
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        window.resize(wanted);
        return;
    }
    const QRect available = screen->availableGeometry();
    QSize frame = window.frameGeometry().size() - window.size();
    // A window not shown yet has no frame: room for a title bar and borders is kept all the same.
    if (frame.isNull()) {
        const int border = window.style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 4;
        frame =
            QSize(2 * border, window.style()->pixelMetric(QStyle::PM_TitleBarHeight) + 2 * border);
    }
    window.resize(wanted.boundedTo(available.size() - frame));
    QRect placed = window.frameGeometry();
    placed.moveCenter(available.center());
    window.move(placed.topLeft());
}

}  // namespace vantorel::ui
