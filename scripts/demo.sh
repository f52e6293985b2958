#!/usr/bin/env bash
# The main job: a demo root folder made from the shipped one, with real server builds and a demo
# site, and the stack started on it. Run it again at any time; `demo/root/vantorelctl stop` ends
# everything.
#
# Usage: demo.sh [--wordpress]   --wordpress also adds the site wp.test with Debian's WordPress,
#                                ready for its install page.
set -euo pipefail
cd "$(dirname "$0")/.."
wordpress=0
for arg in "$@"; do
    case $arg in
    --wordpress) wordpress=1 ;;
    *) sed -n '5,6s/^# \{0,1\}//p' "$0" >&2; exit 2 ;;
    esac
done
if [ "$(id -u)" = 0 ]; then bash scripts/install-deps.sh; else sudo bash scripts/install-deps.sh; fi
bash scripts/build.sh build
root=$PWD/demo/root
if [ ! -f "$root/userdata/init.ini" ]; then
    mkdir -p "$root"
    cp -r dist/root/. "$root/"
fi
mkdir -p "$root/domains"
[ -d "$root/domains/demo.test" ] || cp -r dist/demo/demo.test "$root/domains/"
if ((wordpress)); then bash scripts/wordpress-site.sh files "$root" wp.test; fi
bash scripts/assemble-modules.sh "$root" >/dev/null
cp build/vantorelctl "$root/vantorelctl"

ctl=("$root/vantorelctl")
[ "$(id -u)" = 0 ] || ctl=(sudo "$root/vantorelctl")
if ! "${ctl[@]}" start; then
    echo "The stack did not start; the panel's log says why:" >&2
    tail -n 30 "$root/userdata/logs/main.log" >&2
    exit 1
fi
"${ctl[@]}" status || true
if ((wordpress)); then bash scripts/wordpress-site.sh database "$root" wp.test; fi
port=$(sed -n 's/^httpport=//p' "$root/userdata/profiles/Default.ini" | tr -d '"\r ')
echo
for site in "$root"/domains/*/; do
    echo "http://$(basename "$site"):$port/"
done
echo
curl -s --max-time 10 "http://demo.test:$port/" | sed -n 's/<[^>]*>//g; /PHP\|OK\|FAILED/p'
