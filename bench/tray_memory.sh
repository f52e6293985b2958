#!/usr/bin/env bash
# The tray panel's resident memory after start-up with the stack running: Xvfb with a tray host,
# `Vantorel /start` on an assembled root folder (Nginx, the PHP pool, MariaDB, Redis, Memcached),
# VmRSS read once the site answers; then again after the log viewer and the settings dialog were
# opened from the tray menu (keyboard, as a user would) and closed with Escape, and the peak
# while they were open. A bare
# Qt tray icon (bench/bare_tray.cpp, built with -DVANTOREL_BENCH=ON) is measured the same way as
# the yardstick. Needs root (private mount namespace with its own /etc/hosts) and the packages of
# scripts/install-deps.sh.
# Usage: bench/tray_memory.sh [BUILD_DIR]
# Last run (idle machine): 39.9 MB running (own allocations 5.9 MB), 41.5 MB after the log viewer,
# 43.6 MB after the settings dialog (peak 45.4 MB); the bare icon 24.3 MB (own allocations 2.3 MB).
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
source bench/lib.sh
bench_private_hosts "$0" "$build"

bench_root "$build" http,php,mariadb,redis,memcached
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    sleep 1
    bench_remove_root
}
trap cleanup EXIT
cp -r dist/demo/demo.test "$root/domains/"
bench_drivers_off pg_driver
sed -i 's/^checkupdate=.*/checkupdate=0/' "$root/userdata/init.ini"
"$ctl" start >/dev/null && "$ctl" stop >/dev/null # MariaDB's first run
# The headless panel that start left goes after the stop; until it has let go of the root folder
# the tray panel would only be a second copy handing its /start over.
limit=$(($(date +%s) + 60))
until flock -n "$root/userdata/panel.lock" true; do
    if [ "$(date +%s)" -ge "$limit" ]; then
        echo "the headless panel still holds $root" >&2
        exit 1
    fi
    sleep 0.2
done

display=90
while [ -e "/tmp/.X11-unix/X$display" ]; do display=$((display + 1)); done
export DISPLAY=:$display XDG_RUNTIME_DIR=$root/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM
Xvfb "$DISPLAY" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
until xwininfo -root >/dev/null 2>&1; do sleep 0.2; done
trayer --edge top --align right --widthtype request --height 24 >/dev/null 2>&1 &
pids+=($!)
"$build/Vantorel" /start --root "$root" >"$root/tray.out" 2>&1 &
panel=$!
pids+=("$panel")
port=$(sed -n 's/^httpport=//p' "$profile" | tr -d '"\r ')
limit=$(($(date +%s) + 300))
until curl -s --max-time 5 -o /dev/null "http://demo.test:$port/"; do
    if [ "$(date +%s)" -ge "$limit" ]; then
        echo "the stack did not come up; the panel says:" >&2
        tail -n 5 "$root/tray.out" "$root/userdata/logs/main.log" >&2
        exit 1
    fi
    sleep 0.5
done
sleep 2 # the start's own waits end with its balloon; measure the settled panel
if ! kill -0 "$panel" 2>/dev/null; then
    echo "the tray panel is gone (a second copy that handed /start over?):" >&2
    cat "$root/tray.out" >&2
    exit 1
fi
# mb KEY [PID]: a line of /proc/PID/status in MB (the panel's by default).
mb() { awk -v key="^$1:" '$0 ~ key { printf "%.1f", $2 / 1024 }' "/proc/${2:-$panel}/status"; }
# Most of a Qt program's resident memory is the pages of its program and libraries (shared with
# other programs using them); what it allocates itself is the anonymous part.
resident_parts() { echo "own allocations $(mb RssAnon "$@") MB, program and library pages $(mb RssFile "$@") MB"; }
echo "tray panel with the stack running: resident $(mb VmRSS) MB ($(resident_parts)); aim 38 MB"

# A window of the panel whose title matches this pattern is shown.
shown() { xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
# The panel's visible windows larger than a tray icon: the menu once it is up, and a balloon
# still shown from the start, which is why the menu is the one that was not there before.
big_windows() {
    local w WINDOW X Y WIDTH HEIGHT SCREEN
    for w in $(xdotool search --onlyvisible --class Vantorel 2>/dev/null); do
        eval "$(xdotool getwindowgeometry --shell "$w" 2>/dev/null)" || continue
        if [ "$HEIGHT" -gt 64 ]; then echo "$w"; fi
    done
}
# open_from_menu TITLE KEYS...: pops the menu up at the tray icon, types the keys once it is up,
# waits for the window whose title matches TITLE, closes it with Escape and waits until it is
# gone. Keys typed before the menu has the keyboard go nowhere, and a window can be replaced
# while it is found, so each step waits for what it needs instead of a fixed time.
open_from_menu() {
    local title=$1 icon w limit
    shift
    icon=$(xdotool search --onlyvisible --class Vantorel | head -n 1)
    for w in $(xdotool search --onlyvisible --class Vantorel); do
        eval "$(xdotool getwindowgeometry --shell "$w")"
        if [ "$WIDTH" -le 64 ] && [ "$HEIGHT" -le 64 ]; then icon=$w; fi
    done
    eval "$(xdotool getwindowgeometry --shell "$icon")"
    local before tries=0
    before=$(big_windows)
    until big_windows | grep -qvxF -e "${before:-none}"; do
        if [ $((tries % 25)) -eq 0 ]; then
            if [ "$tries" -ge 150 ]; then
                echo "  the menu did not open for \"$title\"" >&2
                return 1
            fi
            xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
        fi
        tries=$((tries + 1))
        sleep 0.2
    done
    xdotool key --delay 150 "$@"
    limit=$(($(date +%s) + 30))
    until shown "$title"; do
        if [ "$(date +%s)" -ge "$limit" ]; then
            echo "  \"$title\" did not open" >&2
            xdotool key Escape Escape Escape
            return 1
        fi
        sleep 0.2
    done
    sleep 1 # drawn once, as the user sees it
    limit=$(($(date +%s) + 30))
    while shown "$title"; do
        if [ "$(date +%s)" -ge "$limit" ]; then
            echo "  \"$title\" did not close on Escape" >&2
            return 1
        fi
        for w in $(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null); do
            xdotool windowfocus "$w" key Escape 2>/dev/null || true
        done
        sleep 1
    done
    echo "  after \"$title\" was opened and closed: resident $(mb VmRSS) MB"
}
# Captions from the English language file; the menu is walked from its end (Exit, Settings,
# Logs), where every root folder has the same items. The small windows inside the tools submenu
# (about, converter) stand at places that depend on the root folder and are left out.
caption() { sed -n "s/^ *<$1> *\(.*\)<\/$1>/\1/p" "$root/modules/system/langs/English.xml"; }
open_from_menu "$(caption sv24)" Up Up Up Return || true
open_from_menu "$(caption sv19 | sed 's/^ *//') \\[.*" Up Up Return || true
sleep 2
echo "tray panel after every window was opened and closed: resident $(mb VmRSS) MB ($(resident_parts)); peak while open $(mb VmHWM) MB"

if [ -x "$build/bare_tray" ]; then
    "$build/bare_tray" &
    bare=$!
    pids+=("$bare")
    sleep 3
    echo "a bare Qt tray icon: resident $(mb VmRSS "$bare") MB ($(resident_parts "$bare"))"
fi
