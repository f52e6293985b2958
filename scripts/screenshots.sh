#!/usr/bin/env bash
# Pictures of the panel for people to look at, at 100 % and 200 % scale, under a private X server
# (Xvfb) with a tray host: the open tray menu (the real panel on a copy of the shipped root
# folder) and the log viewer after a failed start and the converter window (drawn by their GUI
# tests on that display). Written to BUILD/screenshots/ as <name>-100.png and <name>-200.png.
# Needs the packages of scripts/install-deps.sh (xvfb trayer xdotool x11-utils imagemagick).
# Usage: scripts/screenshots.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
shots=$build/screenshots
mkdir -p "$shots"

work=$(mktemp -d /tmp/vantorel-shots.XXXXXX)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
source tests/gui/x11_lib.sh

export QT_QPA_PLATFORM=xcb
start_x_with_tray "$work" 1600x1000x24 || exit 1

for scale in 1 2; do
    percent=$((scale * 100))
    root=$work/root-$scale
    cp -r dist/root "$root"
    # An internationalised site's folder carries its ASCII name; the menu shows it as пример.test.
    mkdir -p "$root/domains/shop.test/public_html" "$root/domains/xn--e1afmkfd.test/public_html"
    sed -i 's/^checkupdate=.*/checkupdate=0/; s/^web=.*/web=0/' "$root/userdata/init.ini"
    QT_SCALE_FACTOR=$scale "$build/Vantorel" --root "$root" >"$work/panel-$scale.log" 2>&1 &
    panel=$!
    pids+=("$panel")
    poll 60 icon_window 64 || { cat "$work/panel-$scale.log" >&2; exit 1; }
    eval "$(xdotool getwindowgeometry --shell "$(icon_window 64)")"
    xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 3
    poll 20 menu_window || { echo "no menu at $percent %" >&2; exit 1; }
    sleep 0.5 # the menu finishes drawing; nothing is measured
    import -window root "$work/screen.png"
    eval "$(xdotool getwindowgeometry --shell "$(menu_window)")"
    convert "$work/screen.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$shots/menu-$percent.png"
    xdotool key Escape
    kill "$panel"
    poll 30 sh -c "! kill -0 $panel" || true

    QT_SCALE_FACTOR=$scale "$build/gui_tests" \
        --gtest_filter='LogViewerTest.FailedStart*:IdnConverterTest.Showing*' >"$work/gui-$scale.log" 2>&1 ||
        { tail -n 30 "$work/gui-$scale.log" >&2; exit 1; }
    mv "$shots/log-viewer-failed-start.png" "$shots/log-viewer-$percent.png"
    mv "$shots/idn-converter.png" "$shots/idn-converter-$percent.png"
done
echo "screenshots in $shots: menu, log-viewer, idn-converter at 100 and 200 %"
