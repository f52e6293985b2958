#!/usr/bin/env bash
# Requests per second of the remote control page's status page: 8 kept-alive clients (wrk) with
# the log-in, against the page of a stopped panel on a copy of the shipped root folder.
# Usage: bench/remote_page.sh [BUILD_DIR] [SECONDS]
# The build folder must be configured with -DVANTOREL_BENCH=ON (target remote_page_server).
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
seconds=${2:-10}
command -v wrk >/dev/null || { echo "wrk is not installed (scripts/install-deps.sh)" >&2; exit 1; }

root=$(mktemp -d /tmp/vantorel-remote-bench-XXXXXX)
server=""
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$root"' EXIT
cp -r dist/root/. "$root/"
mkdir -p "$root/userdata/logs"
"$build/remote_page_server" "$root" 0 bench-pass >"$root/port" &
server=$!
for _ in $(seq 100); do
    [ -s "$root/port" ] && break
    sleep 0.1
done
port=$(cat "$root/port")
auth="Authorization: Basic $(printf admin:bench-pass | base64)"
wrk -t 2 -c 8 -d "${seconds}s" -H "$auth" "http://127.0.0.1:$port/" | tee "$root/wrk.out"
rps=$(awk '/^Requests\/sec:/ { print $2 }' "$root/wrk.out")
echo "remote page: ${rps} requests/s with 8 kept-alive clients (bar: 2000)"
