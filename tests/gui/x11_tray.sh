#!/usr/bin/env bash
# The tray panel as a person sees it: a private X server (Xvfb) with a tray host (trayer), the
# panel's icon embedded in the tray, a right click that opens the menu (a screenshot of it goes
# to BUILD/screenshots/), and, as root in a private mount namespace with assembled servers, the
# panel run by a plain user for whom the helper is installed (in that namespace): the menu's Start
# brings the stack up with the hosts section written through the helper (the icon turns green,
# the site answers by name) and Exit takes it down again.
#
# Usage: x11_tray.sh VANTOREL VANTORELCTL SOURCE_DIR BUILD_DIR
# Exit status 77 (skipped) when Xvfb, trayer, xdotool, xwininfo or ImageMagick is missing.
set -euo pipefail
panel_exe=$1 ctl_exe=$2 source_dir=$3 build_dir=$4

source "$source_dir/tests/gui/x11_lib.sh"
skip_without "X-server tray test" Xvfb trayer xdotool xwininfo import convert

# As root, the whole test runs in a private copy of /etc/hosts, where the stack may write.
if [ "$(id -u)" = 0 ] && [ -z "${VANTOREL_PRIVATE_HOSTS:-}" ] &&
    unshare --mount --propagation private true 2>/dev/null; then
    export VANTOREL_PRIVATE_HOSTS=1
    exec "$source_dir/tests/e2e/in-private-hosts.sh" "$0" "$@"
fi

name=x11-tray
work=$(mktemp -d /tmp/vantorel-x11.XXXXXX)
chmod 755 "$work"
root=$work/root
shots=$build_dir/screenshots
mkdir -p "$shots"
pids=()
cleanup() {
    end_started
    # Whatever a failed run left running.
    if [ -x "$root/vantorelctl" ]; then "$root/vantorelctl" stop >/dev/null 2>&1 || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

# A fresh root folder from the shipped one.
mkdir -p "$root"
cp -r "$source_dir/dist/root/." "$root/"
mkdir -p "$root/domains/shop.test/public_html"
echo '<?php echo "shop OK";' >"$root/domains/shop.test/public_html/index.php"
sed -i 's/^skin=.*/skin="Light"/; s/^checkupdate=.*/checkupdate=0/; s/^web=.*/web=0/' \
    "$root/userdata/init.ini"
profile=$root/userdata/profiles/Default.ini
for key in mysql_driver pg_driver redisdriver memcachedriver dnsdriver; do
    sed -i "s/^$key=.*/$key=\"none\"/" "$profile"
done
sed -i 's/^httpdriver=.*/httpdriver="Nginx-1.22"/; s/^hdomains=.*/hdomains=0/' "$profile"

stack=0
as_user=()
if [ -n "${VANTOREL_PRIVATE_HOSTS:-}" ]; then
    if bash "$source_dir/scripts/assemble-modules.sh" --only http,php "$root" >"$work/assemble.log" 2>&1; then
        stack=1
        cp "$ctl_exe" "$root/vantorelctl"
        cp "$panel_exe" "$root/Vantorel"
        panel_exe=$root/Vantorel
        # A desktop user's panel: the helper installed for that user once, in folders of this
        # mount namespace only.
        user=vantorel-ci
        id -u "$user" >/dev/null 2>&1 || useradd -M -s /usr/sbin/nologin "$user"
        for folder in /etc/sudoers.d /etc/polkit-1/rules.d /usr/share/polkit-1/actions /usr/local; do
            mkdir -p "$folder"
            mount -t tmpfs -o mode=0755 tmpfs "$folder"
        done
        "$ctl_exe" helper install --user "$user" >"$work/helper.log" 2>&1 ||
            { cat "$work/helper.log"; fail "the helper could not be installed"; }
        chown -R "$user:" "$root"
        as_user=(runuser -u "$user" --)
    else
        say "no assembled servers (see below): the Start step is left out"
        tail -n 5 "$work/assemble.log"
    fi
else
    say "not root in a private mount namespace: the Start step is left out"
fi

unset QT_QPA_PLATFORM
start_x_with_tray "$work" 1280x800x24 || fail "no X server with a tray host"

embedded() {
    local n=0 w
    for w in $(xdotool search --class trayer); do
        n=$((n + $(xwininfo -children -id "$w" | grep -c '^ *0x' || true)))
    done
    echo "$n"
}
before=$(embedded)
"${as_user[@]}" "$panel_exe" --root "$root" >"$work/panel.log" 2>&1 &
panel=$!
pids+=("$panel")
icon_embedded() { [ "$(embedded)" -gt "$before" ]; }
poll 60 icon_embedded || { cat "$work/panel.log"; fail "the icon was not embedded in the tray"; }
say "icon embedded in the tray"

open_menu() {
    local icon
    icon=$(icon_window) || fail "no icon window"
    eval "$(xdotool getwindowgeometry --shell "$icon")"
    xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 3
    poll 20 menu_window || fail "a right click on the icon opened no menu"
}

poll 20 reddish || fail "the icon does not show the stopped state"
open_menu
sleep 0.5 # let the menu finish drawing before the picture; nothing is asserted on time
import -window root "$shots/menu.png"
say "menu open; screenshot in $shots/menu.png"
xdotool key Escape
menu_closed() { ! menu_window; }
poll 10 menu_closed || fail "the menu did not close on Escape"

if [ "$stack" = 1 ]; then
    open_menu
    xdotool key Down Return # the first enabled item: Start
    port=$(sed -n 's/^httpport=//p' "$profile" | tr -d '"\r ')
    poll 180 greenish || fail "Start did not bring the stack to running (icon never turned green)"
    poll 30 sh -c "curl -sf --max-time 5 http://shop.test:$port/ | grep -q 'shop OK'" ||
        fail "the site does not answer after Start"
    grep -q "^127.0.0.1 shop.test" /etc/hosts || fail "no hosts section"
    for pid in $(pgrep -f "^$root/"); do
        [ "$(stat -c %U "/proc/$pid")" = "$user" ] || fail "process $pid does not run as $user"
    done
    say "Start: stack running as $user, hosts section written through the helper, site answers"
    import -window root "$shots/running.png"
    open_menu
    xdotool key Up Return # the last item: Exit, which stops the stack first
    poll 120 sh -c "! kill -0 $panel" || fail "Exit did not end the panel"
    ! curl -sf --max-time 5 "http://shop.test:$port/" >/dev/null || fail "the stack still answers after Exit"
    say "Exit: stack stopped, panel ended"
fi
say "passed"
