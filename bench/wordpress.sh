#!/usr/bin/env bash
# WordPress's front page served side by side, in one run, by the stack (Nginx + the PHP pool +
# MariaDB, as shipped) and by Debian's own nginx + php8.2-fpm from a minimal configuration this
# script writes: the same site folder, the same database, as many PHP workers and one Nginx
# worker each. Prints per server the median time of single requests one after another, the
# requests per second under `ab -c 8` and the CPU time PHP spent on a page there (best of ROUNDS
# alternating rounds), then the ratio stack / Debian; then the stack once more with opcache off.
# The site is installed through HTTP first (tests/e2e/wordpress-flow.sh), so the page shows a
# post with an image. Needs root (private mount and network namespace with its own /etc/hosts)
# and the package php8.2-fpm.
# Usage: bench/wordpress.sh [BUILD_DIR] [REQUESTS] [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
requests=${2:-400}
rounds=${3:-3}
source bench/lib.sh
bench_private_hosts "$0" "$build" "$requests" "$rounds"
fpm_program=/usr/sbin/php-fpm8.2
[[ -x $fpm_program ]] || { echo "wordpress bench: $fpm_program is missing: install php8.2-fpm" >&2; exit 1; }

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

# Debian's pair on 127.0.0.2, the same port: WordPress sees the same host and port, so it answers
# the same page instead of a redirect to its address. Its workers are the pool's: `cgiprocess`
# ports with two php-cgi children each.
workers=$(($(sed -n 's/^cgiprocess=//p' "$profile") * 2))
debian=$root/debian
mkdir -p "$debian/temp"
web_user=$(stat -c %U "$root")
[ "$web_user" != root ] || web_user=www-data
socket=$root/userdata/temp/mysql.sock
cat >"$debian/fpm.conf" <<CONF
[global]
pid = $debian/fpm.pid
error_log = $debian/fpm.log
[www]
user = $web_user
group = $web_user
listen = 127.0.0.1:9100
pm = static
pm.max_children = $workers
php_admin_value[mysqli.default_socket] = $socket
php_admin_value[pdo_mysql.default_socket] = $socket
CONF
cat >"$debian/nginx.conf" <<CONF
user $web_user;
worker_processes 1;
pid $debian/nginx.pid;
error_log $debian/nginx-error.log;
events { worker_connections 1024; }
http {
    include /etc/nginx/mime.types;
    access_log $debian/access.log;
    client_body_temp_path $debian/temp/client_body;
    proxy_temp_path $debian/temp/proxy;
    fastcgi_temp_path $debian/temp/fastcgi;
    uwsgi_temp_path $debian/temp/uwsgi;
    scgi_temp_path $debian/temp/scgi;
    sendfile on;
    keepalive_timeout 65;
    server {
        listen 127.0.0.2:8080;
        server_name wp.test;
        root $root/domains/wp.test/public_html;
        index index.php;
        location / { try_files \$uri \$uri/ /index.php\$is_args\$args; }
        location ~ \.php\$ {
            try_files \$uri =404;
            include /etc/nginx/fastcgi_params;
            fastcgi_param SCRIPT_FILENAME \$document_root\$fastcgi_script_name;
            # As the stack does: the host with its port, or WordPress redirects to its address.
            fastcgi_param HTTP_HOST \$http_host;
            fastcgi_pass 127.0.0.1:9100;
        }
    }
}
CONF
"$fpm_program" -y "$debian/fpm.conf"
/usr/sbin/nginx -c "$debian/nginx.conf" -p "$debian/" -e "$debian/nginx-error.log"
stop_debian() {
    local file pid
    for file in "$debian/nginx.pid" "$debian/fpm.pid"; do
        [[ -f $file ]] || continue
        pid=$(cat "$file")
        rm -f "$file"
        kill "$pid" 2>/dev/null || continue
        for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    done
}
trap 'stop_debian; bench_remove_root' EXIT
for _ in $(seq 100); do
    curl -s -o /dev/null --resolve wp.test:8080:127.0.0.2 "$site/" && break
    sleep 0.1
done

# Both must serve the same page, not an error page that is quicker to make.
for address in 127.0.0.1 127.0.0.2; do
    page=$(curl -s --resolve "wp.test:8080:$address" "$site/")
    if ! grep -q "Hello from Vantorel" <<<"$page"; then
        echo "wordpress bench: the front page from $address lacks the post:" >&2
        head -c 2000 <<<"$page" >&2
        cat "$debian"/*.log >&2
        exit 1
    fi
done

# php_pids ADDRESS: the PHP processes serving that address.
php_pids() {
    if [[ $1 == 127.0.0.1 ]]; then
        pgrep -f "^$php/php-cgi -b" || true
    else
        local master
        master=$(cat "$debian/fpm.pid")
        echo "$master"
        pgrep -P "$master" || true
    fi
}
# php_ticks ADDRESS: the CPU time its PHP has used so far, in clock ticks: the live processes and
# the children their masters have reaped, so a child replaced at its request limit still counts.
php_ticks() {
    local pid
    for pid in $(php_pids "$1"); do
        cat "/proc/$pid/stat" 2>/dev/null || true
    done | awk '{ total += $14 + $15 + $16 + $17 } END { print total + 0 }'
}
tick_ms=$(awk -v hz="$(getconf CLK_TCK)" 'BEGIN { print 1000 / hz }')

# measure ADDRESS: "median rps php_ms" of the front page served at that address: php_ms is the
# CPU time PHP spends on a page under ab, which the other helpers' load on the machine does not
# change as much as it changes the requests per second.
measure() {
    local resolve=(--resolve "wp.test:8080:$1") times median rps before
    curl -s -o /dev/null "${resolve[@]}" "$site/"   # compiles the scripts once
    times=$(for _ in $(seq 50); do
        curl -s -o /dev/null "${resolve[@]}" -w '%{time_total}\n' "$site/"
    done | sort -n)
    median=$(sed -n '25p' <<<"$times")
    before=$(php_ticks "$1")
    rps=$(ab -q -n "$requests" -c 8 -H "Host: wp.test:8080" "http://$1:8080/" |
        awk '/^Requests per second/ { print $4 }')
    awk -v m="$median" -v r="$rps" -v t="$(($(php_ticks "$1") - before))" -v ms="$tick_ms" \
        -v n="$requests" 'BEGIN { printf "%s %s %.1f\n", m, r, t * ms / n }'
}
best() { sort -k2 -g | tail -n1; }

stack_runs=() debian_runs=()
for _ in $(seq "$rounds"); do
    stack_runs+=("$(measure 127.0.0.1)")
    debian_runs+=("$(measure 127.0.0.2)")
done
read -r stack_median stack_rps stack_cpu < <(printf '%s\n' "${stack_runs[@]}" | best)
read -r debian_median debian_rps debian_cpu < <(printf '%s\n' "${debian_runs[@]}" | best)

echo "WordPress front page ($(nproc) cores, $workers PHP workers, best of $rounds rounds):"
row() { printf '%-24s median %s s   ab -c 8: %s requests/s, PHP %s ms CPU a page\n' "$@"; }
row "stack" "$stack_median" "$stack_rps" "$stack_cpu"
row "Debian nginx + php-fpm" "$debian_median" "$debian_rps" "$debian_cpu"
awk -v a="$stack_rps" -v b="$debian_rps" 'BEGIN { printf "ratio stack / Debian: %.2f\n", a / b }'

# The stack's port check would take Debian's nginx on the same port for a stranger.
stop_debian
sed -i 's/^opcache.enable = 1/opcache.enable = 0/' "$root/userdata/config/PHP-8.2_php.ini"
$ctl restart >/dev/null
read -r median rps cpu < <(measure 127.0.0.1)
row "stack, opcache off" "$median" "$rps" "$cpu"
