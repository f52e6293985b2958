#!/usr/bin/env bash
# Times `vantorelctl start` and `stop` for Nginx + the PHP pool + MariaDB + Redis + Memcached
# against a plain shell script that starts the same servers from the same generated configs and
# polls their ports, in the same run; and the resident memory of the headless panel.
# Needs root (it runs in a private mount namespace with its own /etc/hosts).
# Usage: bench/start_stop.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
rounds=${2:-5}
source bench/lib.sh
bench_private_hosts "$0" "$build" "$rounds"

bench_root "$build" http,php,mariadb,redis,memcached
cp -r dist/demo/demo.test "$root/domains/"
bench_drivers_off pg_driver
sed -i 's/^clearlogs=.*/clearlogs=0/' "$root/userdata/init.ini"
$ctl start >/dev/null && $ctl stop >/dev/null   # first run: MariaDB's data folder is made

now() { date +%s%N; }
ms() { echo $(( ($2 - $1) / 1000000 )); }
listening() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
ports=(8080 9000 9001 3306 6379 11211)

plain_start() {
    local m=$root/modules
    (cd "$m/memcached/Memcached-1.6" && setsid ./memcached -m 64 -p 11211 -l 127.0.0.1 -v -u root \
        >>"$root/userdata/logs/plain.log" 2>&1 &)
    (cd "$m/database/MariaDB-10.11/bin" && setsid ./mysqld --defaults-file=../my.ini --user=root \
        --console >>"$root/userdata/logs/plain.log" 2>&1 &)
    (cd "$m/redis/Redis-7.0" && setsid ./redis-server redis.conf >>"$root/userdata/logs/plain.log" 2>&1 &)
    for port in 9000 9001; do
        (cd "$m/php/PHP-8.2" && PHP_INI_SCAN_DIR= setsid ./php-cgi -b 127.0.0.1:$port -c php.ini \
            >/dev/null 2>&1 &)
    done
    (cd "$m/http/Nginx-1.22" && setsid ./nginx -c conf/nginx.conf -p ./ -e ../../../userdata/logs/plain.log)
    for port in "${ports[@]}"; do until listening "$port"; do sleep 0.05; done; done
}

plain_stop() {
    pkill -TERM -f "^$root/modules/|^\./(memcached|mysqld|redis-server|php-cgi)" || true
    kill -TERM "$(cat "$root/userdata/temp/nginx.pid" 2>/dev/null)" 2>/dev/null || true
    for port in "${ports[@]}"; do while listening "$port"; do sleep 0.05; done; done
}

declare -a ps pe ss se
for ((i = 0; i < rounds; i++)); do
    t0=$(now); $ctl start >/dev/null; t1=$(now); $ctl stop >/dev/null; t2=$(now)
    ps+=("$(ms "$t0" "$t1")"); pe+=("$(ms "$t1" "$t2")")
    t0=$(now); plain_start; t1=$(now); plain_stop; t2=$(now)
    ss+=("$(ms "$t0" "$t1")"); se+=("$(ms "$t1" "$t2")")
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
echo "start: panel $(median "${ps[@]}") ms, plain script $(median "${ss[@]}") ms (median of $rounds)"
echo "stop:  panel $(median "${pe[@]}") ms, plain script $(median "${se[@]}") ms (median of $rounds)"

# Resident memory of the headless panel that `vantorelctl start` leaves behind, with the stack
# running and 20 s of watchdog ticks behind it (now and at its peak).
$ctl start >/dev/null
sleep 20
panel=$(pgrep -f "^$ctl .*serve\$")
rss=$(awk '/^VmRSS/ {print $2}' "/proc/$panel/status")
hwm=$(awk '/^VmHWM/ {print $2}' "/proc/$panel/status")
$ctl stop >/dev/null
echo "headless panel: resident memory $rss KB with the stack running (peak $hwm KB)"
