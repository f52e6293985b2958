#!/usr/bin/env bash
# A DokuWiki site in a Vantorel root folder, from Debian's dokuwiki package, ready for its
# installer (install.php).
#
# Usage: dokuwiki-site.sh ROOT NAME   the site folder domains/NAME/public_html
#
# Debian spreads DokuWiki over /usr/share, /etc and /var/lib; the site gets all of it in one
# folder, as DokuWiki's own archive has it: conf/ and data/ inside, each closed to the web by its
# .htaccess (the Apache layouts obey them; Nginx alone reads no .htaccess). An existing site is
# left alone.
set -euo pipefail

DOKUWIKI=/usr/share/dokuwiki

source "$(dirname "$0")/site_lib.sh"

(($# == 2)) || { sed -n '5s/^# \{0,1\}//p' "$0" >&2; exit 2; }
root=$1 name=$2
site="$root/domains/$name/public_html"
[[ -f $DOKUWIKI/doku.php ]] || die "$DOKUWIKI is missing: install the package dokuwiki"
if [[ -f $site/doku.php ]]; then
    say "$site already holds DokuWiki: left as it is"
    exit 0
fi
mkdir -p "$site"
# Debian's preload.php points the wiki at /etc/dokuwiki; without it the wiki uses its own conf/.
tar -C "$DOKUWIKI" --exclude=./.htaccess --exclude=./inc/preload.php -chf - . | tar -C "$site" -xf -
mkdir -p "$site/conf"
for file in /etc/dokuwiki/* /etc/dokuwiki/.htaccess; do
    case ${file##*/} in
    # What the installer writes, and Debian's own server snippets.
    local.php | acl.auth.php | users.auth.php | apache.conf | lighttpd.conf | htaccess) ;;
    *) cp -L "$file" "$site/conf/" ;;
    esac
done
sed -i "s|^\$conf\['savedir'\].*|\$conf['savedir'] = './data';|" "$site/conf/dokuwiki.php"
cp -RL /var/lib/dokuwiki/data "$site/data"
# The wiki writes its pages and media under data/, the installer its settings and users in conf/.
give_to_php "$root" "$site/data" "$site/conf"
say "$site is ready: open install.php of the site"
