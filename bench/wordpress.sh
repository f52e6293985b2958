#!/usr/bin/env bash
# WordPress's front page on the stack (Nginx + the PHP pool + MariaDB), with opcache on and off:
# the median time of single requests one after another, and requests per second under
# `ab -c 8`. The site is installed through HTTP first (tests/e2e/wordpress-flow.sh), so the
# page shows a post with an image. Needs root (private mount namespace with its own /etc/hosts).
# Usage: bench/wordpress.sh [BUILD_DIR] [REQUESTS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
requests=${2:-400}
source bench/lib.sh
bench_private_hosts "$0" "$build" "$requests"

bench_root "$build" http,php,mariadb
bash scripts/wordpress-site.sh files "$root" wp.test
bench_drivers_off pg_driver redisdriver memcachedriver
site=http://wp.test:8080

$ctl start >/dev/null
bash scripts/wordpress-site.sh database "$root" wp.test
php="$root/modules/php/PHP-8.2"
PHP_INI_SCAN_DIR= "$php/php" -c "$php/php.ini" -r '$i = imagecreatetruecolor(1200, 800);
    imagefilledrectangle($i, 100, 100, 700, 500, 0x3366cc); imagejpeg($i, $argv[1]);' "$root/photo.jpg"
bash tests/e2e/wordpress-flow.sh "$site" "$root/photo.jpg" >/dev/null

measure() {
    local label=$1 times median rps
    curl -s -o /dev/null "$site/"   # compiles the scripts once
    times=$(for _ in $(seq 50); do curl -s -o /dev/null -w '%{time_total}\n' "$site/"; done | sort -n)
    median=$(sed -n '25p' <<<"$times")
    rps=$(ab -q -n "$requests" -c 8 "$site/" | awk '/^Requests per second/ { print $4 }')
    printf '%-12s median %s s   ab -c 8: %s requests/s\n' "$label" "$median" "$rps"
}

echo "WordPress front page ($(nproc) cores):"
measure "opcache on"
sed -i 's/^opcache.enable = 1/opcache.enable = 0/' "$root/userdata/config/PHP-8.2_php.ini"
$ctl restart >/dev/null
measure "opcache off"
