#!/usr/bin/env bash
# A WordPress site in a Vantorel root folder, from Debian's wordpress package.
#
# Usage: wordpress-site.sh files ROOT NAME     the site folder domains/NAME/public_html with a
#                                             wp-config.php for the root folder's MariaDB
#        wordpress-site.sh database ROOT NAME  its database, on the running stack's MariaDB
#
# The files step leaves an existing site alone. The site's database is named after the site
# (wp.test -> wp_test) and reached as root without password over the socket php.ini names, as the
# stack's MariaDB is set up.
set -euo pipefail

WORDPRESS=/usr/share/wordpress

source "$(dirname "$0")/site_lib.sh"

database_name() { printf '%s\n' "${1//[^a-zA-Z0-9]/_}"; }

make_files() {
    local root=$1 name=$2 site
    site="$root/domains/$name/public_html"
    [[ -f $WORDPRESS/wp-settings.php ]] || die "$WORDPRESS is missing: install the package wordpress"
    if [[ -f $site/wp-config.php ]]; then
        say "$site already holds WordPress: left as it is"
        return
    fi
    mkdir -p "$site"
    # Debian's wp-config.php reads /etc/wordpress, and its .htaccess is a link there; the
    # translations are 30 MB that an English site does not need.
    tar -C "$WORDPRESS" --exclude=./wp-config.php --exclude=./.htaccess \
        --exclude=./wp-content/languages -chf - . | tar -C "$site" -xf -
    mkdir -p "$site/wp-content/uploads"
    # WordPress writes its permalink rules into .htaccess, which the Apache layouts read.
    : >"$site/.htaccess"
    # WordPress writes its uploads, upgrades and caches under wp-content, and .htaccess.
    give_to_php "$root" "$site/wp-content" "$site/.htaccess"
    local keys="" key
    for key in AUTH_KEY SECURE_AUTH_KEY LOGGED_IN_KEY NONCE_KEY AUTH_SALT SECURE_AUTH_SALT \
        LOGGED_IN_SALT NONCE_SALT; do
        keys+="define('$key', '$(head -c 48 /dev/urandom | base64 | tr -d '\n/+=')');"$'\n'
    done
    cat >"$site/wp-config.php" <<CONFIG
<?php
// The root folder's MariaDB: root without password, over the socket php.ini names.
define('DB_NAME', '$(database_name "$name")');
define('DB_USER', 'root');
define('DB_PASSWORD', '');
define('DB_HOST', 'localhost');
define('DB_CHARSET', 'utf8mb4');
define('DB_COLLATE', '');
$keys\$table_prefix = 'wp_';
define('WP_DEBUG', false);
// Files are written directly: there is no FTP account to ask for on a local stack.
define('FS_METHOD', 'direct');
if (!defined('ABSPATH')) define('ABSPATH', __DIR__ . '/');
require_once ABSPATH . 'wp-settings.php';
CONFIG
}

make_database() {
    local root=$1 name=$2 build
    build=$(find "$root/modules/database" -mindepth 1 -maxdepth 1 -name 'MariaDB-*' | sort -V | tail -n1)
    [[ -n $build && -x $build/bin/mariadb ]] ||
        die "no MariaDB build with its client in $root/modules/database (scripts/assemble-modules.sh makes one)"
    MYSQL_HOME=$build "$build/bin/mariadb" -uroot \
        -e "CREATE DATABASE IF NOT EXISTS \`$(database_name "$name")\` CHARACTER SET utf8mb4"
}

(($# == 3)) || { sed -n '4,5s/^# \{0,1\}//p' "$0" >&2; exit 2; }
case $1 in
files) make_files "$2" "$3" ;;
database) make_database "$2" "$3" ;;
*) die "unknown step '$1' (files, database)" ;;
esac
