#include "ui/shell/skins.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>

#include "ui/tray/fixed_icons.h"

namespace vantorel::ui {

namespace {

// Each skin is the Fusion style in the skin's colours: window, text, base (edit fields and
// menus), button and the highlight of the chosen item.
struct SkinColours {
    const char* name;
    const char* window;
    const char* text;
    const char* base;
    const char* button;
    const char* highlight;
};

constexpr SkinColours kSkins[] = {
    {"Amakrits", "#2f3540", "#e6e9ee", "#252a33", "#3a4250", "#c8692e"},
    {"Amethyst Kamri", "#e9e4f2", "#2a2238", "#f7f4fb", "#dcd3ea", "#7a4fc4"},
    {"Auric", "#2c2a26", "#efe7d2", "#23211e", "#3b3832", "#c9a227"},
    {"Carbon", "#262626", "#e8e8e8", "#1c1c1c", "#333333", "#3d7bd9"},
    {"Glossy", "#1f2a36", "#e4ecf4", "#17202a", "#2b3947", "#3fa0e0"},
    {"Light", "#f4f5f7", "#23272e", "#ffffff", "#e6e8ec", "#2f6fd0"},
    {"Luna", "#ece9d8", "#1e2a44", "#ffffff", "#dcdac9", "#316ac5"},
    {"Sapphire Kamri", "#e3eaf5", "#1a2740", "#f5f8fd", "#d2ddef", "#2456b8"},
    {"Smokey Quartz Kamri", "#e6e3e0", "#2d2926", "#f6f4f2", "#d8d3ce", "#8a6d55"},
    {"TabletDark", "#202124", "#e8eaed", "#171719", "#2d2e31", "#1a73e8"},
    {"Turquoise Gray", "#e4eaea", "#1f2b2b", "#f5f8f8", "#d2dcdc", "#178a8a"},
};

QPalette PaletteOf(const SkinColours& skin) {
    const QColor window(skin.window), text(skin.text), base(skin.base), button(skin.button),
        highlight(skin.highlight);
    // The bevel shades (Light, Midlight, Mid, Dark, Shadow) derived from the skin's own button
    // colour: the default ones are a light desktop's, and a dark skin drew white bevels with them.
    QPalette palette(button, window);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, button);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, button);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::Highlight, highlight);
    palette.setColor(QPalette::HighlightedText, QColor("#ffffff"));
    palette.setColor(QPalette::Link, highlight);
    const QColor muted =
        QColor::fromRgbF((text.redF() + window.redF()) / 2, (text.greenF() + window.greenF()) / 2,
                         (text.blueF() + window.blueF()) / 2);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, muted);
    }
    return palette;
}

// Dialog buttons carry words only, whichever style draws them: the desktop style's stock icons
// are small bitmaps that blur at 200 %, and the skins' own look has none.
class PanelStyle : public QProxyStyle {
  public:
    explicit PanelStyle(QStyle* base) : QProxyStyle(base) {}

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* answer) const override {
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons) return 0;
        return QProxyStyle::styleHint(hint, option, widget, answer);
    }
};

// Fusion outlines check boxes and radio buttons in a shade of the window colour: on a dark skin an
// unticked box is a dark square on dark grey that cannot be seen. There the outline is drawn
// again in the muted text colour. Disabled text is drawn flat: the etched look puts a light copy
// under it, a glare on a dark skin.
class SkinStyle : public PanelStyle {
  public:
    SkinStyle() : PanelStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* answer) const override {
        if (hint == SH_EtchDisabledText) return 0;
        return PanelStyle::styleHint(hint, option, widget, answer);
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        const bool box = element == PE_IndicatorCheckBox;
        if ((!box && element != PE_IndicatorRadioButton) || !IsDarkPalette(option->palette)) return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, !box);
        painter->setPen(option->palette.color(QPalette::Disabled, QPalette::Text));
        painter->setBrush(Qt::NoBrush);
        const QRectF outline = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
        box ? painter->drawRect(outline) : painter->drawEllipse(outline);
        painter->restore();
    }
};

}  // namespace

QStringList SkinNames() {
    QStringList names{QStringLiteral("Windows")};
    for (const SkinColours& skin : kSkins)
        names << QString::fromLatin1(skin.name);
    names.sort();
    return names;
}

void ApplySkin(const QString& skin) {
    static const QString desktopStyle = qApp->style()->name();
    static const QPalette desktopPalette = qApp->palette();
    for (const SkinColours& colours : kSkins) {
        if (skin != QLatin1String(colours.name)) continue;
        qApp->setStyle(new SkinStyle);
        qApp->setPalette(PaletteOf(colours));
        return;
    }
    qApp->setStyle(new PanelStyle(QStyleFactory::create(desktopStyle)));
    qApp->setPalette(desktopPalette);
}

}  // namespace vantorel::ui
