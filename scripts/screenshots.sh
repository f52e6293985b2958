#!/usr/bin/env bash
# Pictures of every window and menu of the tray panel for people to look at: the real panel on a
# copy of the shipped root folder, under a private X server (Xvfb) with a tray host (trayer),
# driven as a person would with the mouse and the keyboard (xdotool). For each language (English,
# Russian), skin (the shipped light one, a dark one) and scale (100 %, 200 %):
#   icon-progress  the progress window while the menu's site icons are fetched
#   tray-icon      the tray with the panel's icon
#   menu-stopped   the tray menu, and menu-stopped-NN its submenus (and theirs) that open
#   idn-converter, about, runtime-setup, log-viewer, settings-NN (every page)
#   menu-running   the menu once the stack runs, and menu-running-NN its submenus
#   remote-page    the remote control page in headless Chromium
# Written to BUILD/screenshots/<lang>-<skin>-<scale>/<name>.png. No server runs: the profile names
# none, so a start is quick and stays inside the root folder. A window that could not be captured
# is named at the end and the exit status is 1; a window larger than the screen is named too.
# Needs the packages of scripts/install-deps.sh (xvfb trayer xdotool x11-utils imagemagick
# chromium).
# Usage: scripts/screenshots.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
source=$PWD
build=$(realpath "${1:-build}")
shots=$build/screenshots
panel_exe=$build/Vantorel

work=$(mktemp -d /tmp/vantorel-shots.XXXXXX)
pids=()
source tests/gui/x11_lib.sh
silent=""
cleanup() {
    end_started
    [ -z "$silent" ] || kill "$silent" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
name=screenshots
missed=() oversized=()

# The panel's visible windows, one id a line, sorted.
visible() { xdotool search --onlyvisible --class Vantorel 2>/dev/null | sort || true; }
# new_windows BEFORE: the visible windows not among BEFORE (a list as `visible` prints it);
# false when there are none. no_new_windows BEFORE: the opposite.
new_windows() { comm -13 <(printf '%s\n' "$1") <(visible) | grep .; }
no_new_windows() { ! new_windows "$1"; }
hidden() { ! visible | grep -qx "$1"; }
menu_closed() { ! menu_window; }
# soon COMMAND...: the command succeeds within about half a second (a submenu opening at once).
soon() {
    local _
    for _ in 1 2 3; do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.2
    done
    return 1
}

# shoot NAME WINDOW...: the screen cut to the rectangle around the windows. A window that reaches
# past the screen is named at the end.
shoot() {
    local picture=$1 w left=100000 top=100000 right=0 bottom=0
    shift
    sleep 0.5 # the windows finish drawing; nothing is measured
    import -window root "$work/screen.png"
    for w in "$@"; do
        eval "$(xdotool getwindowgeometry --shell "$w")"
        ((X < left)) && left=$X
        ((Y < top)) && top=$Y
        ((X + WIDTH > right)) && right=$((X + WIDTH))
        ((Y + HEIGHT > bottom)) && bottom=$((Y + HEIGHT))
        if ((X < 0 || Y < 0 || X + WIDTH > screen_w || Y + HEIGHT > screen_h)); then
            oversized+=("$combo/$picture: ${WIDTH}x$HEIGHT at $X,$Y on ${screen_w}x$screen_h")
        fi
    done
    ((left < 0)) && left=0
    ((top < 0)) && top=0
    convert "$work/screen.png" -crop "$((right - left))x$((bottom - top))+$left+$top" +repage \
        "$out/$picture.png"
}

# capture NAME FUNCTION: runs one window's function and notes a window it could not capture.
capture() {
    "$2" "$1" || missed+=("$combo/$1")
}

# close_windows BEFORE: Escape in every window that is not among BEFORE, until all are gone.
close_windows() {
    local w
    for w in $(new_windows "$1" || true); do
        xdotool windowfocus --sync "$w" key Escape 2>/dev/null || true
    done
    poll 10 no_new_windows "$1" || say "$combo: a window did not close on Escape"
}

open_menu() {
    local icon
    icon=$(icon_window 64) || return 1
    eval "$(xdotool getwindowgeometry --shell "$icon")"
    xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 3
    poll 20 menu_window
}

# walk_menu PREFIX ITEMS MENU...: each of the first ITEMS items of the open menu in turn (Down) is
# asked to open its submenu (Right); each one that opens is shot with the menus above it
# (PREFIX-NN) and walked in turn, its own submenus shot but not walked. A submenu seen before
# means the walk came round.
walk_menu() {
    local prefix=$1 items=$2 before seen="" n=0 sub place _
    shift 2
    before=$(visible)
    for _ in $(seq 1 "$items"); do
        xdotool key Down Right
        soon new_windows "$before" || continue
        sub=$(new_windows "$before" | head -n 1)
        eval "$(xdotool getwindowgeometry --shell "$sub")"
        place="$X,$Y,$WIDTH,$HEIGHT"
        if [[ " $seen " == *" $place "* ]]; then
            xdotool key Left
            break
        fi
        seen+=" $place"
        n=$((n + 1))
        shoot "$(printf '%s-%02d' "$prefix" "$n")" "$@" "$sub"
        (($# == 1)) && walk_menu "$(printf '%s-%02d' "$prefix" "$n")" 15 "$@" "$sub"
        xdotool key Left
        poll 5 hidden "$sub" || true
    done
}

# menu_shots NAME: the tray menu and every submenu in it.
menu_shots() {
    open_menu || return 1
    local top
    top=$(menu_window)
    shoot "$1" "$top"
    walk_menu "$1" 40 "$top"
    xdotool key Escape
    poll 10 menu_closed || true
}

# from_menu KEYS...: opens the menu, types the keys that lead to an item and Return, and prints
# the window that opens (not one of the menus).
from_menu() {
    local before
    open_menu || return 1
    xdotool key "$@"
    sleep 0.3 # a submenu the keys open is up
    before=$(visible)
    xdotool key Return
    poll 20 new_windows "$before" || return 1
    new_windows "$before" | head -n 1
}

# The tools submenu, stopped: Down to Start, Down to the tools (the sites and Restart, Stop are
# disabled), then its items from the first: the profiles, the configuration, the calculator
# where one is installed, the converter, the runtime check, About.
# tools_shot NAME N: the window of the tools item N counted so (the converter is 3).
tools_shot() {
    local n=$2 keys=(Down Down Right) _
    [ -z "$calculator" ] || n=$((n + 1))
    for _ in $(seq 2 "$n"); do keys+=(Down); done
    window_shot "$1" "${keys[@]}"
}

window_shot() { # NAME KEYS...: the window an item opens, closed again with Escape.
    local picture=$1 before w
    shift
    before=$(visible)
    w=$(from_menu "$@") || return 1
    shoot "$picture" "$w"
    close_windows "$before"
}

shot_idn_converter() { tools_shot "$1" 3; }
shot_runtime_setup() { tools_shot "$1" 4; }
shot_about() { tools_shot "$1" 5; }
shot_log_viewer() { window_shot "$1" Up Up Up; }
shot_menu_stopped() { menu_shots "$1"; }
shot_menu_running() { menu_shots "$1"; }

# The progress window of the menu's first build: the link to a server that takes connections and
# never answers keeps its icon's fetch pending until the fetch gives up, a few seconds later.
progress_window() {
    local w
    for w in $(visible); do
        eval "$(xdotool getwindowgeometry --shell "$w")"
        ((WIDTH == 500 * scale)) && echo "$w" && return 0
    done
    return 1
}
shot_icon_progress() {
    local w
    poll 20 progress_window || return 1
    w=$(progress_window)
    shoot "$1" "$w"
    poll 30 hidden "$w" || say "$combo: the progress window stayed up"
}

shot_tray_icon() {
    local tray
    tray=$(xdotool search --onlyvisible --class trayer | head -n 1) || return 1
    shoot "$1" "$tray"
}

# Every page of the settings dialog, in the order of its page list.
shot_settings() {
    local before dialog page
    before=$(visible)
    dialog=$(from_menu Up Up) || return 1
    eval "$(xdotool getwindowgeometry --shell "$dialog")"
    # The first row of the page list, at the dialog's top left.
    xdotool mousemove $((X + 30 * scale)) $((Y + 22 * scale)) click 1
    for page in $(seq -w 1 13); do
        shoot "$1-$page" "$dialog"
        xdotool key Down
    done
    close_windows "$before"
}

shot_remote_page() {
    chromium --headless --no-sandbox --disable-gpu --hide-scrollbars \
        --force-device-scale-factor="$scale" --window-size=1024,768 \
        --screenshot="$out/$1.png" "http://admin:s3cret@127.0.0.1:$web_port/" \
        >"$work/chromium.log" 2>&1 && [ -s "$out/$1.png" ]
}

# A fresh root folder: the shipped one with a few sites (one of them internationalised, two in one
# group), two profiles, links in a category, programs, and no servers.
make_root() {
    local root=$1 lang=$2 skin=$3
    rm -rf "$root"
    cp -r "$source/dist/root" "$root"
    local site
    for site in shop.test a.blog.test b.blog.test xn--e1afmkfd.test; do
        mkdir -p "$root/domains/$site/public_html"
    done
    mkdir -p "$root/progs/_Internet/Browser" "$root/progs/Default/Notes"
    printf '#!/bin/sh\n' >"$root/progs/_Internet/Browser/Browser"
    printf '#!/bin/sh\n' >"$root/progs/Default/Notes/Notes"
    chmod +x "$root/progs/_Internet/Browser/Browser" "$root/progs/Default/Notes/Notes"
    sed -i "s/^lang=.*/lang=$lang/; s/^skin=.*/skin=\"$skin\"/; s/^checkupdate=.*/checkupdate=0/;
            s/^web=.*/web=1/; s/^port=.*/port=$web_port/; s/^webip=.*/webip=\"127.0.0.1\"/;
            s/^pass=.*/pass=\"s3cret\"/; s/^autostart=.*/autostart=0/" "$root/userdata/init.ini"
    local profile=$root/userdata/profiles/Default.ini key
    for key in httpdriver phpdriver mysql_driver pg_driver redisdriver memcachedriver dnsdriver mongo_driver; do
        sed -i "s/^$key=.*/$key=\"none\"/" "$profile"
    done
    # The start leaves the system's hosts file alone.
    sed -i 's/^selfhosts=.*/selfhosts=1/' "$profile"
    cp "$profile" "$root/userdata/profiles/Work.ini"
    cat >"$root/userdata/profiles/Default_links.txt" <<LINKS
Documentation;Reference;http://127.0.0.1:9/docs
Issue tracker;Reference;http://127.0.0.1:9/issues
Site files;-;%sprogdir%/domains
Slow site;Reference;http://127.0.0.1:$silent_port/
LINKS
}

calculator=""
for program in gnome-calculator kcalc galculator mate-calc qalculate-gtk xcalc; do
    command -v "$program" >/dev/null && calculator=$program && break
done
web_port=$(free_port)
silent_port=$(free_port)
python3 -c 'import socket, sys, time
s = socket.create_server(("127.0.0.1", int(sys.argv[1])), backlog=64)
held = []
while True:
    held.append(s.accept())' "$silent_port" &
silent=$!
unset QT_QPA_PLATFORM

for scale in 1 2; do
    screen_w=$((1280 * scale)) screen_h=$((800 * scale))
    start_x_with_tray "$work" "${screen_w}x${screen_h}x24" $((24 * scale)) || exit 1
    for lang in English Russian; do
        for skin in Windows TabletDark; do
            tone=light
            [ "$skin" = TabletDark ] && tone=dark
            combo=$(printf '%.2s' "$lang" | tr '[:upper:]' '[:lower:]')-$tone-$((scale * 100))
            out=$shots/$combo
            rm -rf "$out"
            mkdir -p "$out"
            root=$work/root
            make_root "$root" "$lang" "$skin"
            QT_SCALE_FACTOR=$scale "$panel_exe" --root "$root" >"$work/panel.log" 2>&1 &
            panel=$!
            pids+=("$panel")
            if ! poll 60 icon_window 64; then
                cat "$work/panel.log" >&2
                missed+=("$combo: the panel's icon never came up")
                continue
            fi
            capture icon-progress shot_icon_progress
            capture tray-icon shot_tray_icon
            capture menu-stopped shot_menu_stopped
            capture idn-converter shot_idn_converter
            capture about shot_about
            capture runtime-setup shot_runtime_setup
            capture log-viewer shot_log_viewer
            capture settings shot_settings
            QT_QPA_PLATFORM=offscreen "$panel_exe" /start --root "$root" >"$work/start.log" 2>&1 || true
            if poll 60 greenish; then
                capture menu-running shot_menu_running
            else
                missed+=("$combo/menu-running: the stack did not start")
            fi
            capture remote-page shot_remote_page
            QT_QPA_PLATFORM=offscreen "$panel_exe" /exit --root "$root" >/dev/null 2>&1 || true
            poll 60 sh -c "! kill -0 $panel" || kill "$panel"
            say "$combo: $(find "$out" -name '*.png' | wc -l) pictures"
        done
    done
    end_started
    pids=()
done

for line in "${oversized[@]}"; do say "larger than the screen: $line"; done
if ((${#missed[@]})); then
    for line in "${missed[@]}"; do say "not captured: $line"; done
    exit 1
fi
say "pictures in $shots"
