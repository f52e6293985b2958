/*
 * Renders the panel's SVG icons into QIcons that hold several sizes, registering the icon
 * resources once on first use. The program icon is drawn once and kept. FixedIcons renders each
 * index of the light or dark set lazily into its cache. UsesDarkIcons picks the set from the skin
 * name or the application palette, and PaletteWatcher reports palette changes so a caller can pick
 * again and call SetDark.
 */
#include "ui/tray/fixed_icons.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

// The icon set is compiled into the panel's static library, whose resources are registered
// explicitly (at global scope, as Qt's macro requires).
static void RegisterIconResources() {
    Q_INIT_RESOURCE(icons);
}

namespace vantorel::ui {

namespace {

QIcon RenderIcon(const QString& resource) {
    QSvgRenderer renderer(resource);
    QIcon icon;
    if (!renderer.isValid()) return icon;
    // Without a QGuiApplication the scale is 1; at 2.0 a 16 px entry becomes a 32×32 pixmap marked
    // with ratio 2, so it is drawn sharp rather than upscaled.
    const qreal scale = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    // Tray hosts ask for 16..24 px, menus for 16 px; each size is drawn at the screen's scale
    // rather than scaled from a bitmap.
    for (int size : {16, 22, 24, 32, 48}) {
        QPixmap pixmap(QSize(size, size) * scale);
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, size, size));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

void RegisterIconsOnce() {
    // The initialiser of this function-local static runs the registration once, however many
    // callers arrive.
    static const bool registered = (RegisterIconResources(), true);
    (void)registered;
}

}  // namespace

const QIcon& ProgramIcon() {
    RegisterIconsOnce();
    static const QIcon icon = RenderIcon(QStringLiteral(":/icons/app.svg"));
    return icon;
}

bool IsDarkSkin(const std::string& skin) {
    for (const char* dark : {"Carbon", "Glossy", "Amakrits", "Auric", "TabletDark"}) {
        if (skin == dark) return true;
    }
    return false;
}

bool IsDarkPalette(const QPalette& palette) {
    // lightness() runs from 0 to 255, so a window colour at 127 or darker counts as dark.
    return palette.color(QPalette::Window).lightness() < 128;
}

bool UsesDarkIcons(const std::string& skin) {
    return IsDarkSkin(skin) || IsDarkPalette(QGuiApplication::palette());
}

PaletteWatcher::PaletteWatcher(std::function<void()> changed, QObject* parent)
    : QObject(parent), changed_(std::move(changed)) {
    QCoreApplication::instance()->installEventFilter(this);
}

bool PaletteWatcher::eventFilter(QObject* watched, QEvent* event) {
    if (watched == QCoreApplication::instance() &&
        event->type() == QEvent::ApplicationPaletteChange)
        changed_();
    return QObject::eventFilter(watched, event);
}

void FixedIcons::SetDark(bool dark) {
    if (dark == dark_) return;
    dark_ = dark;
    // The cache is emptied only when the variant really changes, so calling SetDark again with the
    // same value keeps the rendered icons.
    cache_.fill(QIcon());
}

const QIcon& FixedIcons::Icon(int index) {
    static const QIcon none;
    if (index < 0 || index >= kFixedIconCount) return none;
    QIcon& icon = cache_[static_cast<std::size_t>(index)];
    // A null entry is rendered on demand: index 7 in the dark variant reads :/icons/dark/07.svg. A
    // resource that fails to render stays null and is tried again on the next call.
    if (icon.isNull()) {
        RegisterIconsOnce();
        icon = RenderIcon(QStringLiteral(":/icons/%1/%2.svg")
                              .arg(dark_ ? QStringLiteral("dark") : QStringLiteral("light"))
                              .arg(index, 2, 10, QLatin1Char('0')));
    }
    return icon;
}

}  // namespace vantorel::ui
