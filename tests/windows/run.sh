#!/usr/bin/env bash
# Runs the cross-built Windows programs under Wine: windows_tests.exe (the core's unit tests and
# the Win32 layer's tests), then vantorelctl.exe --version and settings on a copy of the shipped
# root folder, sendmail.exe keeping a message and cron.exe reading its table there. A scratch Wine prefix lives in the build folder; no display is needed.
# Usage: tests/windows/run.sh SOURCE_DIR BUILD_DIR [GoogleTest options]
# Exit status 77 (skipped) when Wine is not installed.
set -euo pipefail
source_dir=$(cd "$1" && pwd)
build_dir=$(cd "$2" && pwd)
shift 2
command -v wine >/dev/null || {
    echo "windows: wine is not installed (scripts/install-deps.sh brings it)"
    exit 77
}
export WINEPREFIX="$build_dir/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Wine would open windows (and wait for a display) for its first boot's dialogs.
unset DISPLAY WAYLAND_DISPLAY
# A prefix of another user is refused by Wine; one left half-made by an interrupted boot is
# made again.
if [[ ! -f $WINEPREFIX/.vantorel-ready ]]; then
    rm -rf "$WINEPREFIX"
    wineboot --init >/dev/null 2>&1
    # The first boot goes on in the background: the prefix is whole once the server has ended.
    wineserver --wait
    touch "$WINEPREFIX/.vantorel-ready"
fi
trap 'wineserver --kill >/dev/null 2>&1 || true' EXIT

status=0
wine "$build_dir/windows_tests.exe" "$@" || status=$?

# vantorelctl.exe: its version, and the settings of the shipped root folder with Windows paths.
version=$(wine "$build_dir/vantorelctl.exe" --version 2>&1 | tr -d '\r') || true
expected="vantorelctl $(sed -n 's/^project(Vantorel VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")"
if [[ $version != "$expected" ]]; then
    echo "windows: vantorelctl.exe --version printed '$version', not '$expected'"
    status=1
fi
root="$build_dir/smoke-root"
rm -rf "$root"
cp -r "$source_dir/dist/root" "$root"
windows_root="Z:${root//\//\\}"
settings=$(wine "$build_dir/vantorelctl.exe" --root "$windows_root" settings 2>&1 | tr -d '\r') || {
    echo "windows: vantorelctl.exe settings failed:"
    printf '%s\n' "$settings" | head -40
    status=1
}
if ! grep -qiF "progdir = ${windows_root}" <<<"$settings"; then
    echo "windows: vantorelctl.exe settings did not name the root folder $windows_root:"
    printf '%s\n' "$settings" | head -40
    status=1
fi

# sendmail.exe as PHP runs it: a message on standard input, kept in the mail folder byte for byte.
mkdir -p "$root/modules/sendmail" "$root/modules/cron"
cp "$build_dir/tools/sendmail.exe" "$root/modules/sendmail/"
message=$'To: a@example.test\r\nSubject: smoke\r\n\r\nbody\r\n'
printf '%s' "$message" | wine "$root/modules/sendmail/sendmail.exe" -local -t || {
    echo "windows: sendmail.exe -local failed"
    status=1
}
stored=("$root"/userdata/temp/email/*.eml)
if [[ ${#stored[@]} != 1 || ! -f ${stored[0]} ]] || ! cmp -s "${stored[0]}" <(printf '%s' "$message"); then
    echo "windows: sendmail.exe did not keep the message whole in userdata/temp/email"
    status=1
fi

# cron.exe: it reads its table, logs the line it cannot use and runs until it is ended.
cp "$build_dir/tools/cron.exe" "$root/modules/cron/"
printf 'not a job\r\n* * * * * echo ran\r\n' >"$root/modules/cron/cron.tab"
wine "$root/modules/cron/cron.exe" -ns &
cron=$!
log="$root/userdata/logs/cron.log"
for _ in $(seq 600); do
    grep -q 'cron started' "$log" 2>/dev/null && break
    sleep 0.1
done
kill "$cron" 2>/dev/null || true
wait "$cron" 2>/dev/null || true
if ! grep -q 'skipped line 1' "$log" 2>/dev/null || ! grep -q 'cron started' "$log"; then
    echo "windows: cron.exe did not start on its table:"
    cat "$log" 2>/dev/null
    status=1
fi
[[ $status == 0 ]] && echo "windows: the tests and the vantorelctl.exe, sendmail.exe and cron.exe smoke runs passed under Wine"
exit "$status"
