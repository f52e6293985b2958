#!/usr/bin/env bash
# Kills `vantorelctl start` at random moments and checks that the next start works and loses
# nothing: SIGKILL to the command and the headless panel doing the start, or the terminal's SIGINT
# to the command's whole process group, on a first start (no data folders yet) and on a start
# with existing data. After each kill the next start
# must succeed, every row written before must read back from MariaDB and PostgreSQL, and after
# `stop` nothing of modules/ may run.
#
#   tests/soak/killed_start.sh [ROUNDS] [VANTORELCTL]     (default 3 rounds, build/vantorelctl)
#
# Needs root and the server packages (scripts/install-deps.sh); it writes a hosts section, so run
# it through tests/e2e/in-private-hosts.sh. Prints the figures and exits non-zero on any failure.
set -uo pipefail
cd "$(dirname "$0")/../.."
rounds=${1:-3}
ctl_built=$(realpath "${2:-build/vantorelctl}")
if [ "$(id -u)" != 0 ]; then echo "soak: needs root"; exit 77; fi

root=$(mktemp -d /tmp/vantorel-soak.XXXXXX)
chmod 755 "$root"
cleanup() { "$root/vantorelctl" stop >/dev/null 2>&1; rm -rf "$root"; }
trap cleanup EXIT
cp -a dist/root/. "$root"/
bash scripts/assemble-modules.sh "$root" >/dev/null || { echo "soak: assembly failed"; exit 1; }
cp "$ctl_built" "$root/vantorelctl"
# Started as root, the panel keeps the helper beside it for the hosts file.
cp "$(dirname "$ctl_built")/vantorel-helper" "$root/vantorel-helper"
mkdir -p "$root/domains/soak.test/public_html"
echo "soak" >"$root/domains/soak.test/public_html/index.html"
profile="$root/userdata/profiles/Default.ini"
set_key() { sed -i "s|^$1=.*|$1=$2|" "$profile"; }
set_key mysql_driver MariaDB-10.11
set_key pg_driver PostgreSQL-15
set_key redisdriver none
set_key memcachedriver none
set_key selfhosts 0
set_key start 60

ctl() { "$root/vantorelctl" "$@" >>"$root/soak.log" 2>&1; }
# The superusers log in over TCP with the root folder's password, made by the first start.
password() { "$root/vantorelctl" db password 2>/dev/null; }
mysql_q() { MYSQL_PWD=$(password) mariadb -h127.0.0.1 -P3306 -uroot --connect-timeout=5 -N -B -e "$1" 2>>"$root/soak.log"; }
pg_q() { PGPASSWORD=$(password) psql -h 127.0.0.1 -p 5432 -U postgres -d postgres -tA -c "$1" 2>>"$root/soak.log"; }
# Processes whose program is this root's vantorelctl: the command and the headless panel it
# leaves behind to attend the stack.
panel_pids() {
    local exe
    for exe in /proc/[0-9]*/exe; do
        [ "$(readlink "$exe" 2>/dev/null)" = "$root/vantorelctl" ] && basename "$(dirname "$exe")"
    done
}
module_processes() {
    local n=0 exe
    for exe in /proc/[0-9]*/exe; do
        case "$(readlink "$exe" 2>/dev/null)" in "$root/modules/"*) n=$((n + 1)) ;; esac
    done
    echo "$n"
}

kills=0 starts_ok=0 data_ok=0 data_checks=0 clean_stops=0 expected_rows=0
fail() { echo "soak: round $round: $*"; failures=$((failures + 1)); }
failures=0
for round in $(seq 1 "$rounds"); do
    # Alternate fresh and existing data, SIGKILL and SIGINT, so three rounds see each kind.
    fresh=$((round % 2)) signal=KILL
    [ $((round % 3)) = 0 ] && signal=INT
    if [ "$fresh" = 1 ]; then
        rm -rf "$root/userdata/MariaDB-10.11" "$root/userdata/PostgreSQL-15"
        expected_rows=0
    fi
    # The first start with fresh data runs the installers: a later moment reaches them.
    limit=$([ "$fresh" = 1 ] && echo 8000 || echo 4000)
    delay=$(awk -v s="$RANDOM" -v l="$limit" 'BEGIN { srand(s); printf "%.3f", rand() * l / 1000 }')
    setsid "$root/vantorelctl" start >>"$root/soak.log" 2>&1 &
    pid=$!
    sleep "$delay"
    if [ "$signal" = KILL ]; then
        # A crash of the panel doing the start: the command and the headless panel both die.
        # shellcheck disable=SC2046
        kill -KILL $(panel_pids) 2>/dev/null && kills=$((kills + 1))
    else
        # Ctrl+C in the terminal: the whole foreground process group gets SIGINT.
        kill -INT -- -"$pid" 2>/dev/null && kills=$((kills + 1))
    fi
    wait "$pid" 2>/dev/null
    echo "round $round: fresh=$fresh signal=$signal after ${delay}s" >>"$root/soak.log"

    if ctl start; then
        starts_ok=$((starts_ok + 1))
    else
        fail "the start after the kill failed (see $root/soak.log)"
        tail -40 "$root/userdata/logs/main.log"
        tail -20 "$root/soak.log"
        break
    fi
    data_checks=$((data_checks + 1))
    mysql_q "CREATE DATABASE IF NOT EXISTS soak; CREATE TABLE IF NOT EXISTS soak.rows (n INT)"
    pg_q "CREATE TABLE IF NOT EXISTS soak_rows (n INT)" >/dev/null
    got_my=$(mysql_q "SELECT COUNT(*) FROM soak.rows")
    got_pg=$(pg_q "SELECT COUNT(*) FROM soak_rows")
    if [ "$got_my" = "$expected_rows" ] && [ "$got_pg" = "$expected_rows" ]; then
        data_ok=$((data_ok + 1))
    else
        fail "rows read back: MariaDB ${got_my:-none}, PostgreSQL ${got_pg:-none}, written $expected_rows"
    fi
    mysql_q "INSERT INTO soak.rows VALUES ($round)" && pg_q "INSERT INTO soak_rows VALUES ($round)" >/dev/null &&
        expected_rows=$((expected_rows + 1))
    ctl stop
    left=$(module_processes)
    if [ "$left" = 0 ]; then clean_stops=$((clean_stops + 1)); else fail "$left module processes run after stop"; fi
done
echo "soak: $kills kills tried, $starts_ok of $rounds next starts worked, $data_ok of $data_checks data checks passed, $clean_stops clean stops"
echo "$((starts_ok + data_ok + clean_stops)) passed, $failures failed"
[ "$failures" = 0 ] && [ "$starts_ok" = "$rounds" ]
