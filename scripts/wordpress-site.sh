#!/usr/bin/env bash
# A WordPress site in a Vantorel root folder, from Debian's wordpress package.
#
# Usage: wordpress-site.sh files ROOT NAME     the site folder domains/NAME/public_html with a
#                                             wp-config.php for the root folder's MariaDB
#        wordpress-site.sh database ROOT NAME  its database, on the running stack's MariaDB
#
# The files step leaves an existing site alone. The site's database and its user are named after
# the site (wp.test -> wp_test); the user has a password of its own, made by the files step and
# kept in wp-config.php, and reaches the database over the socket php.ini names. The database
# step makes both through that socket as the system user it runs as (the servers' user or root),
# whom the stack's MariaDB lets in without a password.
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
    local keys="" key password
    password=$(head -c 16 /dev/urandom | od -An -tx1 | tr -d ' \n')
    for key in AUTH_KEY SECURE_AUTH_KEY LOGGED_IN_KEY NONCE_KEY AUTH_SALT SECURE_AUTH_SALT \
        LOGGED_IN_SALT NONCE_SALT; do
        keys+="define('$key', '$(head -c 48 /dev/urandom | base64 | tr -d '\n/+=')');"$'\n'
    done
    cat >"$site/wp-config.php" <<CONFIG
<?php
// The site's own user of the root folder's MariaDB, over the socket php.ini names.
define('DB_NAME', '$(database_name "$name")');
define('DB_USER', '$(database_name "$name")');
define('DB_PASSWORD', '$password');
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
    local root=$1 name=$2 build db password
    build=$(find "$root/modules/database" -mindepth 1 -maxdepth 1 -name 'MariaDB-*' | sort -V | tail -n1)
    [[ -n $build && -x $build/bin/mariadb ]] ||
        die "no MariaDB build with its client in $root/modules/database (scripts/assemble-modules.sh makes one)"
    db=$(database_name "$name")
    password=$(sed -n "s/^define('DB_PASSWORD', '\([0-9a-f]*\)');\$/\1/p" \
        "$root/domains/$name/public_html/wp-config.php" 2>/dev/null)
    [[ -n $password ]] || die "$root/domains/$name/public_html/wp-config.php names no password of its own: make the files first"
    # The statements go through standard input, so the password never shows in a process list.
    MYSQL_HOME=$build "$build/bin/mariadb" --user="$(id -un)" <<SQL
CREATE DATABASE IF NOT EXISTS \`$db\` CHARACTER SET utf8mb4;
CREATE USER IF NOT EXISTS '$db'@'localhost';
ALTER USER '$db'@'localhost' IDENTIFIED BY '$password';
GRANT ALL PRIVILEGES ON \`$db\`.* TO '$db'@'localhost';
SQL
}

(($# == 3)) || { sed -n '4,5s/^# \{0,1\}//p' "$0" >&2; exit 2; }
case $1 in
files) make_files "$2" "$3" ;;
database) make_database "$2" "$3" ;;
*) die "unknown step '$1' (files, database)" ;;
esac
