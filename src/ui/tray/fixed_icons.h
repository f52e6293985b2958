#pragma once

#include <QIcon>
#include <QObject>
#include <QPalette>
#include <array>
#include <functional>
#include <string>

namespace vantorel::ui {

// How many fixed icons ship with the panel; icons taken from files come after them.
inline constexpr int kFixedIconCount = 61;

// The skins drawn dark: their menus and windows want the icons with light ink.
bool IsDarkSkin(const std::string& skin);
// Colours are dark when the window colour is: light ink and outlines are wanted on them.
bool IsDarkPalette(const QPalette& palette);
// The variant for a skin: dark for the dark skins, and for any skin whose colours are dark (the
// desktop's own, when the desktop is set to a dark theme).
bool UsesDarkIcons(const std::string& skin);

// Calls back whenever the application's colours change: the desktop switched between a light
// and a dark theme while the panel runs, or a skin was applied. The icon variant is then picked
// again.
class PaletteWatcher : public QObject {
    Q_OBJECT

  public:
    explicit PaletteWatcher(std::function<void()> changed, QObject* parent = nullptr);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    std::function<void()> changed_;
};

// The program's own icon (its windows, the about box), the same on every skin.
const QIcon& ProgramIcon();

// The panel's own icon set (tray states, menu items), drawn from SVG in a light and a dark
// variant. Each icon carries pixmaps for the usual sizes at the screen's scale, so it stays crisp
// at 100% and 200%.
class FixedIcons {
  public:
    void SetDark(bool dark);
    bool Dark() const { return dark_; }
    // The icon at a fixed index (0..60) of the current variant; a null icon outside the range.
    const QIcon& Icon(int index);

  private:
    bool dark_ = false;
    std::array<QIcon, kFixedIconCount> cache_;
};

}  // namespace vantorel::ui
