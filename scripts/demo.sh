#!/usr/bin/env bash
# The main job: a demo root folder made from the shipped one, with real server builds and a demo
# site, and the stack started on it: by the tray panel when a display is there (its icon in the
# notification area, Exit in its menu ends everything), else by the headless panel
# (`demo/root/vantorelctl stop` ends everything). Run it again at any time.
#
# Usage: demo.sh [--wordpress]   --wordpress also adds the site wp.test with Debian's WordPress,
#                                ready for its install page.
set -euo pipefail
cd "$(dirname "$0")/.."
wordpress=0
for arg in "$@"; do
    case $arg in
    --wordpress) wordpress=1 ;;
    *) sed -n '/^# Usage/,/^set /{/^set /d; s/^# \{0,1\}//p}' "$0" >&2; exit 2 ;;
    esac
done
if [ "$(id -u)" = 0 ]; then bash scripts/install-deps.sh; else sudo bash scripts/install-deps.sh; fi
bash scripts/build.sh build
root=$PWD/demo/root
if [ ! -f "$root/userdata/init.ini" ]; then
    mkdir -p "$root"
    cp -r dist/root/. "$root/"
    # The demo profile also shows the FTP server (a user for the demo site, with a password of its
    # own) and cron (a job that notes when it last ran).
    printf ':;demo;%s;rw;%%sitedir%%/demo.test/\n' "$(openssl rand -hex 8)" \
        >"$root/userdata/profiles/Default_ftpusers.txt"
    sed -i 's/^ftp=0/ftp=1/' "$root/userdata/profiles/Default.ini"
    printf '* * * * *;date > userdata/temp/cron-last-run.txt\n' >"$root/userdata/profiles/Default_cron.txt"
fi
mkdir -p "$root/domains"
[ -d "$root/domains/demo.test" ] || cp -r dist/demo/demo.test "$root/domains/"
if ((wordpress)); then bash scripts/wordpress-site.sh files "$root" wp.test; fi
bash scripts/assemble-modules.sh "$root" >/dev/null
cp build/vantorelctl build/Vantorel build/vantorel-helper "$root/"
port=$(sed -n 's/^httpport=//p' "$root/userdata/profiles/Default.ini" | tr -d '"\r ')

sites() {
    if ((wordpress)); then bash scripts/wordpress-site.sh database "$root" wp.test; fi
    echo
    for site in "$root"/domains/*/; do
        echo "http://$(basename "$site"):$port/"
    done
    echo
    curl -s --max-time 10 "http://demo.test:$port/" | sed -n 's/<[^>]*>//g; /PHP\|OK\|FAILED/p'
    if [ -f "$root/modules/ftp/proftpd.conf" ]; then
        echo "FTP: ftp://127.0.0.1:$(sed -n 's/^ftpport=//p' "$root/userdata/profiles/Default.ini" | tr -d '"\r ')/" \
            "(users and passwords: userdata/profiles/Default_ftpusers.txt)"
    fi
}

# The panel runs as you; only its helper writes the sites into /etc/hosts as root. Root runs the
# panel too (it leaves root at once and keeps the helper beside it); a user installs the helper
# once, with a rule that lets that user run it without a password.
ctl=("$root/vantorelctl")
if [ "$(id -u)" != 0 ] && ! "$root/vantorelctl" helper status 2>/dev/null | grep -q "this user: reaches the helper"; then
    sudo "$root/vantorelctl" helper install --user "$(id -un)"
fi

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "A display is available: starting the tray panel (look for its icon in the notification area)."
    panel=("$root/Vantorel")
    # A headless panel of an earlier run holds the root folder: it hands the stack over by
    # stopping, and the tray panel starts it again.
    if ! flock -n "$root/userdata/panel.lock" true 2>/dev/null &&
        grep -q '^headless' "$root/userdata/panel.lock" 2>/dev/null; then
        "${ctl[@]}" stop >/dev/null || true
    fi
    setsid "${panel[@]}" /start >"$root/userdata/tray.out" 2>&1 </dev/null &
    for _ in $(seq 1 240); do
        curl -s --max-time 2 -o /dev/null "http://demo.test:$port/" && break
        sleep 0.5
    done
    if ! curl -s --max-time 5 -o /dev/null "http://demo.test:$port/"; then
        echo "The stack did not start; the panel's log says why:" >&2
        tail -n 30 "$root/userdata/logs/main.log" >&2
        exit 1
    fi
    sites
    echo
    echo "The tray panel runs the stack: right-click its icon for the sites, tools and Stop;"
    echo "its Exit (or \`demo/root/Vantorel /exit\`) stops everything."
    exit 0
fi

echo "No display: starting the stack with the headless panel (vantorelctl)."
if ! "${ctl[@]}" start; then
    echo "The stack did not start; the panel's log says why:" >&2
    tail -n 30 "$root/userdata/logs/main.log" >&2
    exit 1
fi
"${ctl[@]}" status || true
sites
