#!/usr/bin/env bash
# Runs the cross-built Windows programs under Wine: windows_tests.exe (the core's unit tests and
# the Win32 layer's tests), then vantorelctl.exe --version and settings on a copy of the shipped
# root folder. A scratch Wine prefix lives in the build folder; no display is needed.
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
[[ $status == 0 ]] && echo "windows: the tests and the vantorelctl.exe smoke run passed under Wine"
exit "$status"
