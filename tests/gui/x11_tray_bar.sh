#!/usr/bin/env bash
# A day at the tray bar, under a private X server (Xvfb) with a tray host (trayer): the panel
# meets a settings error in its autostart list at start-up, then /start twice, `vantorelctl
# stop`, /restart, /start, and a switch to a profile that cannot be loaded from the remote page.
# Afterwards one panel runs, its icon and page show the stack's real state, the profile did not
# change and init.ini is as it was. No servers are chosen: each start is quick and stays inside
# the root folder.
#
# Usage: x11_tray_bar.sh VANTOREL VANTORELCTL SOURCE_DIR BUILD_DIR
# Exit status 77 (skipped) when Xvfb, trayer, xdotool, xwininfo, ImageMagick or curl is missing.
set -euo pipefail
panel_exe=$1 ctl_exe=$2 source_dir=$3 build_dir=$4

source "$source_dir/tests/gui/x11_lib.sh"
skip_without "X-server tray bar test" Xvfb trayer xdotool xwininfo import convert curl md5sum
name=x11-tray-bar

work=$(mktemp -d /tmp/vantorel-x11-bar.XXXXXX)
chmod 755 "$work"
root=$work/root
shots=$build_dir/screenshots
mkdir -p "$shots"
pids=()
cleanup() {
    end_started
    rm -rf "$work"
}
trap cleanup EXIT

port=$(free_port)
cp -r "$source_dir/dist/root" "$root"
sed -i "s/^skin=.*/skin=\"Light\"/; s/^checkupdate=.*/checkupdate=0/; s/^web=.*/web=1/;
        s/^port=.*/port=$port/; s/^webip=.*/webip=\"127.0.0.1\"/; s/^pass=.*/pass=\"s3cret\"/;
        s/^clearlogs=.*/clearlogs=0/; s/^autostart=.*/autostart=0/" "$root/userdata/init.ini"
profile=$root/userdata/profiles/Default.ini
for key in httpdriver phpdriver mysql_driver pg_driver redisdriver memcachedriver dnsdriver mongo_driver; do
    sed -i "s/^$key=.*/$key=\"none\"/" "$profile"
done
# The start refuses maxmemcache=4096 in the files it generates (none here, with no servers); the
# autostart list meets it in its placeholder.
sed -i 's/^maxmemcache=.*/maxmemcache=4096/; s/^autowait=.*/autowait=0/' "$profile"
echo '%sprogdir%/progs/tool.sh' >"$root/userdata/profiles/Default_autostart.txt"
# A profile that is there but cannot be loaded: its HTTP port is missing.
sed '/^httpport=/d' "$profile" >"$root/userdata/profiles/Broken.ini"
broken_id=$(printf 'Broken' | md5sum | cut -c1-32)

# As a desktop user runs it: as root, the panel runs as a plain user who owns the root folder.
as_user=()
if [ "$(id -u)" = 0 ]; then
    user=vantorel-ci
    id -u "$user" >/dev/null 2>&1 || useradd -M -s /usr/sbin/nologin "$user"
    cp "$panel_exe" "$ctl_exe" "$root/"
    panel_exe=$root/Vantorel ctl_exe=$root/vantorelctl
    chown -R "$user:" "$root"
    as_user=(runuser -u "$user" --)
fi

unset QT_QPA_PLATFORM
start_x_with_tray "$work" 1280x800x24 || fail "no X server with a tray host"

"${as_user[@]}" "$panel_exe" --root "$root" >"$work/panel.log" 2>&1 &
panel=$!
pids+=("$panel")
poll 60 icon_window || { cat "$work/panel.log"; fail "the icon was not embedded in the tray"; }
log=$root/userdata/logs/main.log
poll 60 grep -q 'maxmemcache (4096)' "$log" || fail "the autostart list's settings error was not logged"
kill -0 "$panel" || fail "the panel ended on the autostart list's settings error"
say "autostart list: settings error logged, panel running"
cp "$root/userdata/init.ini" "$work/init.before"

page_state() {
    curl -s --max-time 30 -u admin:s3cret "http://127.0.0.1:$port/" | grep -q ">$1</span>"
}
# A second copy hands the command to the panel and says what became of it.
copy() {
    local out
    out=$(QT_QPA_PLATFORM=offscreen "$panel_exe" "$1" --root "$root" 2>&1) ||
        fail "$1 ended with an error: $out"
    grep -q "$2" <<<"$out" || fail "$1 said '$out', not '$2'"
    say "$1: $2"
}
running() { poll 60 greenish || fail "the icon does not show the running state"; page_state running || fail "the page does not say running"; }
stopped() { poll 60 reddish || fail "the icon does not show the stopped state"; page_state stopped || fail "the page does not say stopped"; }

stopped
copy /start "the stack runs"
running
copy /start "the stack already runs"
running
"$ctl_exe" --root "$root" stop >"$work/ctl.log" 2>&1 || { cat "$work/ctl.log"; fail "vantorelctl stop failed"; }
say "vantorelctl stop"
stopped
copy /restart "the stack is not running"
stopped
copy /start "the stack runs"
running

# The switch to the broken profile is refused in an error box; the page waits for it.
curl -s -o /dev/null -w '%{http_code}' --max-time 120 -u admin:s3cret \
    "http://127.0.0.1:$port/$broken_id" >"$work/switch.code" &
switch=$!
error_box() { xdotool search --onlyvisible --name ': Error$' | head -n 1 | grep .; }
poll 60 error_box || fail "the refused switch showed no error box"
import -window root "$shots/broken-profile.png"
xdotool windowactivate --sync "$(error_box)" key Return 2>/dev/null || xdotool key Return
wait "$switch" || true
[ "$(cat "$work/switch.code")" = 200 ] || fail "the page answered the switch with $(cat "$work/switch.code")"
say "remote page: the switch to Broken was refused"
running

kill -0 "$panel" || fail "the panel ended"
panels=0
for exe in /proc/[0-9]*/exe; do
    [ "$(readlink "$exe" 2>/dev/null)" = "$(readlink -f "$panel_exe")" ] && panels=$((panels + 1))
done
[ "$panels" = 1 ] || fail "$panels panels run"
cmp -s "$work/init.before" "$root/userdata/init.ini" ||
    { diff "$work/init.before" "$root/userdata/init.ini" || true; fail "init.ini changed"; }
grep -q '^profile="Default"' "$root/userdata/init.ini" || fail "init.ini names another profile"
say "one panel, stack running, profile Default, init.ini unchanged"
"$ctl_exe" --root "$root" stop >/dev/null 2>&1 || true
say "passed"
