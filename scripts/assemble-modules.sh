#!/usr/bin/env bash
# Assembles ROOT/modules/ from the servers Debian installed (install-deps.sh),
# so that a Vantorel root folder can run its own copies of them.
#
# Usage: assemble-modules.sh [--only KIND[,KIND...]] [--programs DIR] ROOT
#   KIND: http php mariadb postgresql redis memcached bind ftp sendmail cron webtools ssl (default: all)
#   --programs: where the project's own module programs were built (default: build/tools)
#
# Prints one line "KIND FOLDER" per build folder, e.g. "php PHP-8.2"; the
# folder name is what a profile's driver key takes (http -> httpdriver,
# php -> phpdriver, mariadb -> mysql_driver, postgresql -> pg_driver,
# redis -> redisdriver, memcached -> memcachedriver, bind -> dnsdriver).
# Progress and errors go to standard error.
#
# The binaries are real copies, never symbolic links: the panel recognises
# its own processes by the path in /proc/<pid>/exe, which for a link names
# the system binary. Running it again only copies what changed.
set -euo pipefail
umask 022 # the copies are run by postgres, nobody and www-data too

ALL_KINDS=(http php mariadb postgresql redis memcached bind ftp sendmail cron webtools ssl)
PHP_BRANCH=8.2 # Debian 12's PHP
# The templates a fresh root folder gets; the PHP build is checked against its php.ini.
SHIPPED_CONFIG=$(cd "$(dirname "${BASH_SOURCE[0]}")/../dist/root/userdata/config" 2>/dev/null && pwd || true)

say() { printf 'assemble-modules: %s\n' "$*" >&2; }
die() {
    say "$*"
    exit 1
}

usage() {
    sed -n '5,7s/^# \{0,1\}//p' "$0" >&2
    exit 2
}

# need PATH PACKAGE: stop with a message naming the package when PATH is missing.
need() {
    [[ -e $1 ]] || die "$1 is missing: install the package $2 (scripts/install-deps.sh installs it)"
}

# The package's upstream version cut to major.minor, so a package update keeps the folder name
# (and the profiles that name it) unchanged
# ("1:10.11.19-0+deb12u1" -> "10.11").
version_of() {
    local status version
    status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$1" 2>/dev/null || true)
    [[ $status == ii* ]] || die "the package $1 is not installed"
    version=$(dpkg-query -W -f='${Version}' "$1")
    version=${version#*:}
    version=${version%-*}
    [[ $version =~ ^[0-9]+(\.[0-9]+)? ]] && version=${BASH_REMATCH[0]}
    printf '%s\n' "$version"
}

# With VANTOREL_SOURCES_LOG set, every file or folder taken from the system is listed there, so
# a check can tell which Debian packages the assembly needs (tests/lint/install_deps.sh).
note_source() { [[ -z ${VANTOREL_SOURCES_LOG:-} ]] || printf '%s\n' "$1" >>"$VANTOREL_SOURCES_LOG"; }

# "size mtime" of a file, following a link to its target.
file_stamp() { find -L "$1" -maxdepth 0 -printf '%s %T@' 2>/dev/null || true; }

# Writes a copy next to the target and renames it over: a server running
# from the old copy keeps its file, and cp never meets "Text file busy".
# Set-id bits are dropped; the root folder may belong to an ordinary user.
put_copy() {
    local src=$1 dst=$2 tmp
    mkdir -p "${dst%/*}"
    tmp="${dst%/*}/.${dst##*/}.tmp$$"
    cp -L --preserve=mode,timestamps "$src" "$tmp"
    chmod ug-s "$tmp"
    mv -f "$tmp" "$dst"
}

# Copies SRC to DST unless DST is already a regular file of the same size
# and modification time (copies keep the source's time).
copy_file() {
    local src=$1 dst=$2
    note_source "$src"
    if [[ -f $dst && ! -L $dst && $(file_stamp "$src") == "$(file_stamp "$dst")" ]]; then
        return
    fi
    put_copy "$src" "$dst"
}

# Copies every file under SRC (links followed) to the same place under DST,
# skipping those already there with the same size and time. Files of DST
# that SRC lacks are left alone.
copy_tree() {
    local src=$1 dst=$2 rel
    note_source "$src"
    if [[ ! -e $dst ]]; then
        # Nothing can be running from a folder that is not there yet: one cp
        # is much faster than a file at a time (PostgreSQL's lib/ has 1000).
        mkdir -p "${dst%/*}"
        cp -RL --preserve=mode,timestamps "$src" "$dst"
        find "$dst" -type f -perm /6000 -exec chmod ug-s {} +
        return
    fi
    while IFS=$'\t' read -r rel _; do
        put_copy "$src/$rel" "$dst/$rel"
    done < <(LC_ALL=C comm -23 <(tree_listing "$src") <(tree_listing "$dst"))
}
tree_listing() { (cd "$1" && find -L . -type f -printf '%P\t%s\t%T@\n' | LC_ALL=C sort); }

# Copies a program and points its RPATH at RPATH, where the libraries that travel with it lie.
# The copy differs from the source by its RPATH, so it is recognised by the source's time (given
# to it after patching) and that RPATH. DT_RPATH rather than RUNPATH: it also serves the
# libraries' own needs.
copy_with_rpath() {
    local src=$1 dst=$2 rpath=$3 tmp
    note_source "$src"
    if [[ -f $dst && ! -L $dst &&
        $(find "$dst" -maxdepth 0 -printf '%T@') == "$(find -L "$src" -maxdepth 0 -printf '%T@')" &&
        $(patchelf --print-rpath "$dst" 2>/dev/null) == "$rpath" ]]; then
        return
    fi
    command -v patchelf >/dev/null || die "patchelf is missing: install the package patchelf"
    mkdir -p "${dst%/*}"
    tmp="${dst%/*}/.${dst##*/}.tmp$$"
    cp -L "$src" "$tmp"
    chmod ug-s "$tmp"
    patchelf --force-rpath --set-rpath "$rpath" "$tmp"
    touch -r "$src" "$tmp"
    mv -f "$tmp" "$dst"
}

# A relative link, made only when it is not already there.
link_to() {
    local target=$1 link=$2
    [[ -L $link && $(readlink "$link") == "$target" ]] && return
    mkdir -p "${link%/*}"
    ln -sfn "$target" "$link"
}

made() { printf '%s %s\n' "$1" "$2"; }

# --- HTTP -------------------------------------------------------------------

# Nginx's part of a build: the program, the two files its configs include,
# and the folders they point the logs and temporary files at.
put_nginx() {
    local build=$1
    copy_file /usr/sbin/nginx "$build/nginx"
    copy_file /etc/nginx/mime.types "$build/conf/mime.types"
    copy_file /etc/nginx/fastcgi_params "$build/conf/fastcgi_params"
    mkdir -p "$build/logs" "$build/temp"
}

# Apache's part: the program as bin/httpd, every module including mod_php,
# and the MIME table under the name given.
put_apache() {
    local build=$1 mime_types=$2
    copy_file /usr/sbin/apache2 "$build/bin/httpd"
    copy_tree /usr/lib/apache2/modules "$build/modules"
    copy_file /etc/mime.types "$build/conf/$mime_types"
}

assemble_http() {
    need /usr/sbin/nginx nginx
    need /etc/nginx/mime.types nginx-common
    need /etc/nginx/fastcgi_params nginx-common
    need /usr/sbin/apache2 apache2-bin
    need /usr/lib/apache2/modules/mod_proxy_fcgi.so apache2-bin
    need "/usr/lib/apache2/modules/libphp$PHP_BRANCH.so" "libapache2-mod-php$PHP_BRANCH"
    need /etc/mime.types media-types

    local nginx apache
    nginx="Nginx-$(version_of nginx)"
    # The panel refuses a build whose name holds "Apache-2.4" unless PHP is
    # 5.5 or 5.6, so the version is joined with an underscore instead.
    apache="Apache_$(version_of apache2-bin)"

    put_nginx "$MODULES/http/$nginx"
    made http "$nginx"

    put_apache "$MODULES/http/$apache" mime.types
    made http "$apache"

    # Apache behind Nginx: both programs in one folder. Nginx's include file
    # keeps the name mime.types, so Apache's table takes another name.
    local both="$apache+$nginx"
    put_apache "$MODULES/http/$both" httpd-mime.types
    put_nginx "$MODULES/http/$both"
    made http "$both"
}

# --- PHP --------------------------------------------------------------------

# assemble_php_branch BRANCH STRICT: php-cgi<BRANCH> as PHP-<X.Y>. STRICT: an extension the
# build's php.ini loads but the build lacks stops the assembly; otherwise it is only named.
assemble_php_branch() {
    local branch=$1 strict=$2 cgi_pkg="php$1-cgi" ext_dir build ini
    need "/usr/bin/php-cgi$branch" "$cgi_pkg"
    # Extensions live in /usr/lib/php/<API date>/; find it from where the
    # common package put its own.
    ext_dir=$(dpkg -L "php$branch-common" 2>/dev/null |
        grep -m1 -E '^/usr/lib/php/[0-9]+/[^/]+\.so$' || true)
    [[ -n $ext_dir ]] || die "no PHP $branch extensions found: install the package php$branch-common"
    ext_dir=${ext_dir%/*}

    build="PHP-$(version_of "$cgi_pkg")"
    copy_file "/usr/bin/php-cgi$branch" "$MODULES/php/$build/php-cgi"
    # The command-line PHP is a convenience for hooks and tools, not needed to serve.
    if [[ -e /usr/bin/php$branch ]]; then
        copy_file "/usr/bin/php$branch" "$MODULES/php/$build/php"
    fi
    copy_tree "$ext_dir" "$MODULES/php/$build/ext"
    # A build without a template of its own gets the php.ini of Debian 12's build.
    ini="$SHIPPED_CONFIG/${build}_php.ini"
    [[ -f $ini ]] || ini="$SHIPPED_CONFIG/PHP-${PHP_BRANCH}_php.ini"
    if [[ $strict == strict ]]; then
        check_php_extensions "$MODULES/php/$build/ext" "$ini" "$branch"
    else
        (check_php_extensions "$MODULES/php/$build/ext" "$ini" "$branch") || true
    fi
    made php "$build"
}

# Debian 12's PHP, and every other php<X.Y>-cgi on the machine (other Debian repositories ship
# more versions) as a build of its own that a site may run on.
assemble_php() {
    local cgi branch
    assemble_php_branch "$PHP_BRANCH" strict
    for cgi in /usr/bin/php-cgi[0-9]*.[0-9]*; do
        [[ -e $cgi ]] || continue
        branch=${cgi#/usr/bin/php-cgi}
        [[ $branch != "$PHP_BRANCH" && $branch =~ ^[0-9]+\.[0-9]+$ ]] || continue
        (assemble_php_branch "$branch" loose) || say "PHP $branch is left out (see above)"
    done
}

# Debian's package for a PHP extension (its module file's name without .so) of PHP BRANCH.
php_extension_package() {
    local branch=$2
    case $1 in
    dom | simplexml | xmlreader | xmlwriter | xsl) echo "php$branch-xml" ;;
    mysqlnd | mysqli | pdo_mysql) echo "php$branch-mysql" ;;
    pdo_pgsql) echo "php$branch-pgsql" ;;
    pdo_sqlite) echo "php$branch-sqlite3" ;;
    calendar | ctype | exif | fileinfo | ftp | gettext | iconv | pdo | phar | posix | sockets | tokenizer)
        echo "php$branch-common" ;;
    *) echo "php$branch-$1" ;;
    esac
}

# Stops, naming the packages, when an extension the shipped php.ini loads is not in the build:
# PHP would print a start-up warning into every page.
check_php_extensions() {
    local ext=$1 ini=$2 branch=$3 name missing=() packages=()
    [[ -f $ini ]] || return 0  # a build without a shipped template: the user's own php.ini
    while read -r name; do
        [[ -e $ext/$name.so ]] && continue
        missing+=("$name")
        packages+=("$(php_extension_package "$name" "$branch")")
    done < <(sed -n -E 's/^[[:space:]]*(zend_)?extension[[:space:]]*=[[:space:]]*"?([a-z0-9_]+)"?[[:space:]]*$/\2/p' "$ini")
    ((${#missing[@]} == 0)) ||
        die "PHP extensions missing: ${missing[*]}: install the packages $(printf '%s\n' "${packages[@]}" | sort -u | tr '\n' ' ')(scripts/install-deps.sh installs them)"
}

# --- databases --------------------------------------------------------------

assemble_mariadb() {
    need /usr/sbin/mariadbd mariadb-server-core
    need /usr/bin/mariadb-install-db mariadb-server-core
    need /usr/bin/resolveip mariadb-server-core
    need /usr/bin/my_print_defaults mariadb-client-core
    need /usr/share/mysql/mysql_system_tables.sql mariadb-server-core
    need /usr/lib/mysql/plugin mariadb-server-core

    local build
    build="$MODULES/database/MariaDB-$(version_of mariadb-server-core)"
    copy_file /usr/sbin/mariadbd "$build/bin/mysqld"
    copy_file /usr/bin/my_print_defaults "$build/bin/my_print_defaults"
    copy_file /usr/bin/resolveip "$build/bin/resolveip"
    copy_file /usr/bin/mariadb-install-db "$build/bin/mariadb-install-db"
    # mariadb-install-db insists on <basedir>/sbin/mariadbd even when told
    # which server to bootstrap with; the server itself runs as bin/mysqld.
    link_to ../bin/mysqld "$build/sbin/mariadbd"
    copy_tree /usr/share/mysql "$build/share/mysql"
    # The plugins only: auth_pam_tool_dir holds a set-uid PAM helper that is
    # of no use here and that only root may read.
    local plugin
    for plugin in /usr/lib/mysql/plugin/*.so; do
        copy_file "$plugin" "$build/lib/mysql/plugin/${plugin##*/}"
    done
    put_mariadb_clients "$build"
    made mariadb "${build##*/}"
}

# The command-line clients for a developer's console, under their MariaDB and MySQL names. The
# environment points MYSQL_HOME at the build, where my.cnf (read after the system's files)
# names the generated my.ini with the stack's socket and port.
put_mariadb_clients() {
    local build=$1 name
    need /usr/bin/mariadb mariadb-client-core
    need /usr/bin/mariadb-dump mariadb-client
    need /usr/bin/mariadb-admin mariadb-client
    for name in mariadb mariadb-dump mariadb-admin; do
        copy_file "/usr/bin/$name" "$build/bin/$name"
    done
    link_to mariadb "$build/bin/mysql"
    link_to mariadb-dump "$build/bin/mysqldump"
    link_to mariadb-admin "$build/bin/mysqladmin"
    link_to my.ini "$build/my.cnf"
}

assemble_postgresql() {
    local bin major build
    # The newest installed server, should there be several.
    bin=$(find /usr/lib/postgresql -mindepth 3 -maxdepth 3 -path '*/bin/postgres' 2>/dev/null |
        sort -V | tail -n1)
    [[ -n $bin ]] || die "/usr/lib/postgresql/*/bin/postgres is missing: install the package postgresql"
    major=$(basename "$(dirname "$(dirname "$bin")")")
    need "/usr/lib/postgresql/$major/bin/initdb" "postgresql-$major"
    need "/usr/lib/postgresql/$major/bin/pg_ctl" "postgresql-$major"
    need "/usr/lib/postgresql/$major/lib" "postgresql-$major"
    # initdb reads its templates from here; the copy finds it by its built-in path.
    need "/usr/share/postgresql/$major" "postgresql-$major"

    version_of "postgresql-$major" >/dev/null  # installed?
    build="$MODULES/database/PostgreSQL-$major"
    local program
    for program in initdb pg_ctl postgres; do
        copy_file "/usr/lib/postgresql/$major/bin/$program" "$build/bin/$program"
    done
    # The programs find their library folder as bin/../lib.
    copy_tree "/usr/lib/postgresql/$major/lib" "$build/lib"
    put_postgresql_clients "$build" "$major"
    made postgresql "${build##*/}"
}

# The command-line clients for a developer's console, with the client library they link (which
# the server does not need, so it may be missing where the root folder is taken).
put_postgresql_clients() {
    local build=$1 major=$2 program libpq
    for program in psql pg_dump pg_restore; do
        need "/usr/lib/postgresql/$major/bin/$program" "postgresql-client-$major"
    done
    libpq=$(ldd "/usr/lib/postgresql/$major/bin/psql" | awk '$1 == "libpq.so.5" { print $3 }')
    [[ -n $libpq ]] || die "psql's libpq.so.5 is missing: install the package libpq5"
    copy_file "$libpq" "$build/lib/libpq.so.5"
    for program in psql pg_dump pg_restore; do
        copy_with_rpath "/usr/lib/postgresql/$major/bin/$program" "$build/bin/$program" '$ORIGIN/../lib'
    done
}

# --- Redis, Memcached, BIND -------------------------------------------------

assemble_redis() {
    # Debian's redis-server is a link to redis-check-rdb, which acts as the
    # server when its file is called redis-server.
    need /usr/bin/redis-check-rdb redis-tools
    local build
    build="$MODULES/redis/Redis-$(version_of redis-tools)"
    copy_file /usr/bin/redis-check-rdb "$build/redis-server"
    need /usr/bin/redis-cli redis-tools
    copy_file /usr/bin/redis-cli "$build/redis-cli.bin"
    # redis-cli reads no variables for its server: the panel's module environment and console
    # give REDIS_HOST and REDIS_PORT, and options the user types still win (they come later).
    cat >"$build/redis-cli" <<'EOF'
#!/bin/sh
exec "$(dirname "$0")/redis-cli.bin" -h "${REDIS_HOST:-127.0.0.1}" -p "${REDIS_PORT:-6379}" "$@"
EOF
    chmod 755 "$build/redis-cli"
    made redis "${build##*/}"
}

assemble_memcached() {
    need /usr/bin/memcached memcached
    local build
    build="$MODULES/memcached/Memcached-$(version_of memcached)"
    copy_file /usr/bin/memcached "$build/memcached"
    made memcached "${build##*/}"
}

assemble_bind() {
    need /usr/sbin/named bind9
    local build name path
    build="$MODULES/dns/Bind-$(version_of bind9)"

    # named links libraries whose file names carry the exact package version
    # (libisc-9.18.49-1~deb12u3-Debian.so): the next bind9 upgrade deletes
    # them. They travel with the copy and named looks for them there first.
    local libs=()
    while read -r name path; do
        copy_file "$path" "$build/lib/$name"
        libs+=("$name")
    done < <(ldd /usr/sbin/named | awk '$2 == "=>" && $1 ~ /-[0-9][^\/]*\.so$/ { print $1, $3 }')
    ((${#libs[@]})) || die "found none of named's version-named libraries (ldd /usr/sbin/named)"
    # Libraries of an earlier package revision would only pile up.
    for path in "$build"/lib/*.so; do
        [[ " ${libs[*]} " == *" ${path##*/} "* ]] || rm -f "$path"
    done

    copy_with_rpath /usr/sbin/named "$build/named" "\$ORIGIN/lib"
    made bind "${build##*/}"
}

# ProFTPD as modules/ftp/ftp, with the virtual-root module its configuration loads (it keeps
# users inside their folders without chroot, so also for a panel that is not root) and the
# per-group settings module (read-only users' STOU).
assemble_ftp() {
    need /usr/sbin/proftpd proftpd-core
    need /usr/lib/proftpd/mod_vroot.so proftpd-mod-vroot
    copy_file /usr/sbin/proftpd "$MODULES/ftp/ftp"
    copy_file /usr/lib/proftpd/mod_vroot.so "$MODULES/ftp/lib/mod_vroot.so"
    copy_file /usr/lib/proftpd/mod_ifsession.so "$MODULES/ftp/lib/mod_ifsession.so"
    made ftp ftp
}

# mkcert as modules/ssl/mkcert: it makes the root folder's certificate authority and the sites'
# certificates (a Go program that needs only libc).
assemble_ssl() {
    need /usr/bin/mkcert mkcert
    copy_file /usr/bin/mkcert "$MODULES/ssl/mkcert"
    made ssl mkcert
}

# --- the module programs: our own sendmail and cron, the web tools -----------

PROGRAMS="$(cd "$(dirname "$0")/.." && pwd)/build/tools"

# put_program NAME: the project's own program into modules/NAME/NAME.
put_program() {
    [[ -x $PROGRAMS/$1 ]] ||
        die "$PROGRAMS/$1 is missing: build the project first (scripts/build.sh), or name the folder with --programs"
    copy_file "$PROGRAMS/$1" "$MODULES/$1/$1"
    made "$1" "$1"
}

assemble_sendmail() { put_program sendmail; }
assemble_cron() { put_program cron; }

# phpMyAdmin and Adminer from Debian's packages under modules/system/html/vantorel/, which the
# HTTP server's default host serves as /vantorel/. Debian has no phpPgAdmin, phpRedisAdmin or
# Memcached admin page for bookworm: those tray items stay hidden.
assemble_webtools() {
    need /usr/share/phpmyadmin/index.php phpmyadmin
    need /usr/share/php/PhpMyAdmin php-phpmyadmin-sql-parser
    need /usr/share/adminer/adminer.php adminer
    local tools="$MODULES/system/html/vantorel" pma
    pma="$tools/phpmyadmin"
    copy_tree /usr/share/phpmyadmin "$pma"
    # The libraries Debian keeps in PHP's shared include folder travel with the copy.
    copy_tree /usr/share/php "$pma/debian-php"
    # Debian's build reads its configuration from /etc and caches in /var: here both are the
    # tool's own folder, where the panel writes config.inc.php.
    rm -f "$pma/config.inc.php"
    sed -e "s|'/etc/phpmyadmin/config.inc.php'|ROOT_PATH . 'config.inc.php'|" \
        -e "s|'/var/lib/phpmyadmin/tmp/'|ROOT_PATH . 'tmp' . DIRECTORY_SEPARATOR|" \
        /usr/share/phpmyadmin/libraries/vendor_config.php >"$pma/libraries/vendor_config.php"
    { printf '<?php\nset_include_path(__DIR__ . "/debian-php" . PATH_SEPARATOR . get_include_path());\n?>'
      cat /usr/share/phpmyadmin/autoload.php; } >"$pma/autoload.php"
    mkdir -p "$pma/tmp"
    chmod 777 "$pma/tmp" # PHP may run as another user (www-data, nobody) than the assembler
    # The panel writes config.inc.php only where this file is found.
    [[ -f $pma/db_create.php ]] ||
        printf '<?php\nheader("Location: index.php?route=/server/databases");\n' >"$pma/db_create.php"

    copy_file /usr/share/adminer/adminer.php "$tools/adminer/adminer.php"
    cp "$(dirname "$0")/../dist/webtools/adminer/index.php" "$tools/adminer/index.php"
    made webtools "system/html/vantorel"
}

# --- main -------------------------------------------------------------------

main() {
    local only="" root=""
    while (($#)); do
        case $1 in
        --only) (($# >= 2)) || usage; only=$2; shift 2 ;;
        --only=*) only=${1#--only=}; shift ;;
        --programs) (($# >= 2)) || usage; PROGRAMS=$(realpath "$2"); shift 2 ;;
        -h | --help) usage ;;
        -*) say "unknown option $1"; usage ;;
        *) [[ -z $root ]] || usage; root=$1; shift ;;
        esac
    done
    [[ -n $root ]] || usage

    local kinds=() kind
    if [[ -z $only ]]; then
        kinds=("${ALL_KINDS[@]}")
    else
        IFS=, read -r -a kinds <<<"$only"
        for kind in "${kinds[@]}"; do
            [[ " ${ALL_KINDS[*]} " == *" $kind "* ]] ||
                die "unknown kind '$kind' (kinds: ${ALL_KINDS[*]})"
        done
    fi

    mkdir -p "$root/modules"
    MODULES=$(cd "$root/modules" && pwd)
    for kind in "${kinds[@]}"; do
        "assemble_$kind"
    done
}

main "$@"
