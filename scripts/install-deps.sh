#!/usr/bin/env bash
# Installs what a Debian 12 machine needs to build, test and run Vantorel:
# the tool chain and test libraries, and the servers whose binaries
# assemble-modules.sh copies into a root folder's modules/.
#
# Safe to run again and again: when every package is present it only asks
# dpkg and returns. Runs as root (CI, containers) or re-runs itself with sudo.
# The servers are installed as files only: none of them is left running as a
# system service, because the panel starts its own copies on the same ports.
set -euo pipefail

# Packages that a named one merely recommends are named as well: apt may be set to skip
# recommendations. tests/lint/install_deps.sh fails when a file the build or the assembly takes
# comes from a package these lists do not bring.
BUILD_PACKAGES=(
    build-essential cmake g++ libgtest-dev libgmock-dev libbenchmark-dev
    libpugixml-dev libssl-dev clang clang-format git util-linux iproute2 curl patchelf procps time ccache
    strace
    qt6-base-dev qt6-httpserver-dev qt6-websockets-dev qt6-svg-dev libgumbo-dev chromium wrk
    qt6-translations-l10n
    pkgconf libqt6opengl6-dev libegl-dev libglu1-mesa-dev
    xvfb trayer x11-utils xdotool imagemagick
    g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev googletest wine wine64
)
SERVER_PACKAGES=(
    nginx apache2 php-cgi php8.2-mysql php8.2-pgsql php8.2-mbstring
    php8.2-redis php8.2-memcached libapache2-mod-php8.2 mariadb-server
    postgresql redis-server redis-tools memcached bind9 bind9-dnsutils
)
# What real PHP applications need of the stack: the PHP extensions WordPress, Laravel, Symfony and
# MediaWiki ask for (APCu, imagick), the database clients a developer's console offers, Debian's
# WordPress and DokuWiki for the demo and the tests, ab for the pool's load test and the
# benchmarks, and Debian's own php-fpm that the WordPress benchmark compares the stack with.
PHP_APP_PACKAGES=(
    php8.2-opcache php8.2-curl php8.2-gd php8.2-intl php8.2-xml php8.2-zip php8.2-bcmath
    php8.2-sqlite3 php8.2-igbinary php8.2-msgpack php8.2-bz2 php8.2-mcrypt php8.2-apcu
    php8.2-imagick php8.2-fpm dokuwiki mariadb-client
    postgresql-client-15 mariadb-plugin-provider-bzip2 mariadb-plugin-provider-lz4
    mariadb-plugin-provider-lzma mariadb-plugin-provider-lzo mariadb-plugin-provider-snappy
    wordpress apache2-utils
)
# The module programs: our sendmail's SMTP client library and the test mail server, the FTP
# server, the web tools.
MODULE_PROGRAM_PACKAGES=(
    libcurl4-openssl-dev libcrypt-dev python3-aiosmtpd proftpd-core proftpd-mod-vroot phpmyadmin
    php-tcpdf adminer
)
# Local HTTPS: mkcert makes the root folder's certificate authority and the sites' certificates;
# certutil puts the authority into (and takes it out of) the browsers' NSS databases.
SSL_PACKAGES=(mkcert libnss3-tools ca-certificates)
# How a panel that runs as the user reaches its privileged helper: sudo (a rule without a
# password), or pkexec with polkit's daemon on a desktop.
HELPER_PACKAGES=(sudo pkexec polkitd)

ALL_PACKAGES=("${BUILD_PACKAGES[@]}" "${SERVER_PACKAGES[@]}" "${PHP_APP_PACKAGES[@]}"
    "${MODULE_PROGRAM_PACKAGES[@]}" "${SSL_PACKAGES[@]}" "${HELPER_PACKAGES[@]}")

# System daemons the server packages bring, by the executable their running
# processes show in /proc/<pid>/exe. Matching the exact system path can never
# hit a server copy under a Vantorel root folder, whose exe lies in modules/.
SYSTEM_DAEMON_EXES=(
    /usr/sbin/nginx /usr/sbin/apache2 /usr/bin/htcacheclean /usr/sbin/mariadbd
    /usr/lib/postgresql/15/bin/postgres /usr/bin/redis-check-rdb
    /usr/bin/memcached /usr/sbin/named /usr/sbin/proftpd /usr/sbin/php-fpm8.2
)
# systemd unit and the package that ships it, for machines that boot systemd.
SYSTEM_UNITS=(
    nginx:nginx apache2:apache2 apache-htcacheclean:apache2
    mariadb:mariadb-server postgresql:postgresql redis-server:redis-server
    memcached:memcached named:bind9 proftpd:proftpd-core php8.2-fpm:php8.2-fpm
)

APT_LOCK_WAIT=600
POLICY_RC=/usr/sbin/policy-rc.d

say() { printf 'install-deps: %s\n' "$*" >&2; }

become_root() {
    (( EUID == 0 )) && return
    if command -v sudo >/dev/null 2>&1; then
        exec sudo -- bash "$(readlink -f "$0")" "$@"
    fi
    say "must run as root (sudo is not installed)"
    exit 1
}

# Prints the packages of "$@" that dpkg does not report as fully installed.
missing_packages() {
    local installed
    installed=$(dpkg-query -W -f='${Package} ${db:Status-Abbrev}\n' "$@" 2>/dev/null |
        awk '$2 == "ii" { print $1 }' || true)
    local p
    for p in "$@"; do
        grep -qxF -- "$p" <<<"$installed" || printf '%s\n' "$p"
    done
}

# apt-get waits for the dpkg lock by itself (DPkg::Lock::Timeout), but not for
# the lists lock that another "apt-get update" holds; retry on that until the
# same overall limit instead of failing while another apt run is busy.
apt_get() {
    local deadline=$((SECONDS + APT_LOCK_WAIT)) err rc
    err=$(mktemp)
    while :; do
        rc=0
        DEBIAN_FRONTEND=noninteractive apt-get -q \
            -o DPkg::Lock::Timeout="$APT_LOCK_WAIT" \
            -o Dpkg::Options::=--force-confdef -o Dpkg::Options::=--force-confold \
            "$@" </dev/null 2>"$err" || rc=$?
        if ((rc == 0)); then
            cat "$err" >&2
            break
        fi
        if ! grep -qE 'Could not get lock|Unable to lock' "$err" || ((SECONDS >= deadline)); then
            cat "$err" >&2
            rm -f "$err"
            return "$rc"
        fi
        say "another apt run holds a lock; waiting"
        sleep 5
    done
    rm -f "$err"
}

# Pids of running system daemons: only a daemon's topmost process (the one whose
# parent is not the same program), since its workers follow it.
system_daemon_pids() {
    local dir pid exe parent_exe known
    for dir in /proc/[0-9]*; do
        pid=${dir#/proc/}
        exe=$(readlink "$dir/exe" 2>/dev/null) || continue
        exe=${exe% (deleted)}
        for known in "${SYSTEM_DAEMON_EXES[@]}"; do
            [[ $exe == "$known" ]] || continue
            parent_exe=$(readlink "/proc/$(awk '{ print $4 }' "$dir/stat" 2>/dev/null)/exe" 2>/dev/null || true)
            [[ ${parent_exe% (deleted)} == "$known" ]] || printf '%s\n' "$pid"
        done
    done
}

# Stops the system daemons that run now but did not before the install,
# leaving alone whatever the machine's owner had already running.
stop_new_daemons() {
    local before=$1 pid sig pending=() units=() entry unit
    if [[ -d /run/systemd/system ]]; then
        for entry in "${SYSTEM_UNITS[@]}"; do
            unit=${entry%%:*}
            if systemctl is-active --quiet "$unit" 2>/dev/null &&
                ! grep -qxF -- "$unit" <<<"$ACTIVE_UNITS_BEFORE"; then
                units+=("$unit")
            fi
        done
        if ((${#units[@]})); then
            say "stopping system services started by the install: ${units[*]}"
            systemctl stop "${units[@]}" || true
        fi
    fi
    for pid in $(system_daemon_pids); do
        grep -qxF -- "$pid" <<<"$before" && continue
        # PostgreSQL's SIGTERM waits for clients to leave; SIGINT does not.
        sig=TERM
        if [[ $(readlink "/proc/$pid/exe" 2>/dev/null) == */postgres ]]; then sig=INT; fi
        say "stopping system daemon $(readlink "/proc/$pid/exe" 2>/dev/null) (pid $pid)"
        if kill -s "$sig" "$pid" 2>/dev/null; then pending+=("$pid"); fi
    done
    local tries=0
    while ((${#pending[@]})) && (( tries++ < 100 )); do
        local still=()
        for pid in "${pending[@]}"; do
            # A zombie has no exe left to read: it counts as gone.
            if readlink "/proc/$pid/exe" >/dev/null 2>&1; then still+=("$pid"); fi
        done
        pending=("${still[@]+"${still[@]}"}")
        if ((${#pending[@]})); then sleep 0.1; fi
    done
    for pid in "${pending[@]+"${pending[@]}"}"; do
        say "pid $pid did not stop in 10 s: killing it"
        kill -KILL "$pid" 2>/dev/null || true
    done
}

# A fresh install on a systemd machine enables the units for the next boot
# (the policy file only blocks starting them now): switch those off again.
disable_new_units() {
    local newly=$1 entry unit pkg
    [[ -d /run/systemd/system ]] || return 0
    for entry in "${SYSTEM_UNITS[@]}"; do
        unit=${entry%%:*} pkg=${entry#*:}
        grep -qxF -- "$pkg" <<<"$newly" || continue
        if systemctl is-enabled --quiet "$unit" 2>/dev/null; then
            say "disabling system service $unit"
            systemctl disable --quiet "$unit" || true
        fi
    done
}

CREATED_POLICY=0
remove_policy() {
    if ((CREATED_POLICY)); then rm -f "$POLICY_RC"; fi
}

main() {
    become_root "$@"
    local all=("${ALL_PACKAGES[@]}") missing
    missing=$(missing_packages "${all[@]}")
    if [[ -z $missing ]]; then
        say "all ${#all[@]} packages are installed"
        return 0
    fi
    say "installing: $(tr '\n' ' ' <<<"$missing")"

    # invoke-rc.d and deb-systemd-invoke ask this file before starting a
    # service; 101 means "not now". An existing one is the owner's: keep it.
    if [[ ! -e $POLICY_RC ]]; then
        printf '#!/bin/sh\n# Placed by Vantorel install-deps.sh while it installs.\nexit 101\n' >"$POLICY_RC"
        chmod 755 "$POLICY_RC"
        CREATED_POLICY=1
        trap remove_policy EXIT
        # Without these an interrupted run would leave services blocked for good.
        trap 'exit 130' INT HUP
        trap 'exit 143' TERM
    fi

    local before
    before=$(system_daemon_pids)
    ACTIVE_UNITS_BEFORE=""
    if [[ -d /run/systemd/system ]]; then
        local entry
        for entry in "${SYSTEM_UNITS[@]}"; do
            if systemctl is-active --quiet "${entry%%:*}" 2>/dev/null; then
                ACTIVE_UNITS_BEFORE+="${entry%%:*}"$'\n'
            fi
        done
    fi

    apt_get update
    # shellcheck disable=SC2086 # one package name per word
    apt_get install -y $missing

    stop_new_daemons "$before"
    disable_new_units "$missing"

    local still
    still=$(missing_packages "${all[@]}")
    if [[ -n $still ]]; then
        say "still missing after the install: $(tr '\n' ' ' <<<"$still")"
        return 1
    fi
    say "done"
}

# Sourced (tests/lint/install_deps.sh reads the package lists), it only defines them.
if [[ ${BASH_SOURCE[0]} == "$0" ]]; then main "$@"; fi
