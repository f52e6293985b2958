#!/usr/bin/env bash
# The tray panel's resident memory after start-up with the stack running: Xvfb with a tray host,
# `Vantorel /start` on an assembled root folder (Nginx, the PHP pool, MariaDB, Redis, Memcached),
# VmRSS read once the site answers. Needs root (private mount namespace with its own /etc/hosts)
# and the packages of scripts/install-deps.sh.
# Usage: bench/tray_memory.sh [BUILD_DIR]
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
rss=$(awk '/^VmRSS/ { print $2 }' "/proc/$panel/status")
hwm=$(awk '/^VmHWM/ { print $2 }' "/proc/$panel/status")
echo "tray panel with the stack running: resident $((rss / 1024)) MB (peak $((hwm / 1024)) MB); bar 60 MB"
