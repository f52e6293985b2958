#!/usr/bin/env bash
# Installs a fresh DokuWiki site (scripts/dokuwiki-site.sh) through its installer over HTTP and uses
# it as a person would: nice URLs through PATH_INFO (/doku.php/page), the login, a page edited and
# saved, the page shown. With --closed, the folders the wiki closes by .htaccess (data/, conf/)
# must answer 403 for every file, its own security check image included. Prints one line per step;
# on a failure the step, the answer and exit status 1.
#
# Usage: dokuwiki-flow.sh SITE_URL SITE_FOLDER [--closed]
set -uo pipefail
site=$1 folder=$2 closed=${3:-}
source "$(dirname "$0")/flow_lib.sh"
# A PHP warning on any page is a failure, whatever its status.
php_complaints() {
    grep -qE '<b>(Warning|Fatal error|Deprecated)</b>' "$work/body" && fail "$1: PHP complains"
    return 0
}
FLOW_CHECK=php_complaints

# The value of the first form field of that name (its attributes in any order).
field() {
    grep -o "<input[^>]*name=\"$1\"[^>]*>" "$work/body" | head -n1 |
        sed -n -E 's/.*value="([^"]*)".*/\1/p'
}

expect 200 "installer" "$site/install.php"
grep -q 'name="d\[title\]"' "$work/body" || fail "the installer shows no form"
expect 200 "install" "$site/install.php" --data "l=en" --data-urlencode "d[title]=Vantorel Wiki" \
    --data "d[acl]=on" --data "d[superuser]=admin" --data "d[fullname]=Wiki Admin" \
    --data "d[email]=admin@example.test" --data "d[password]=vantorel-wiki-1" \
    --data "d[confirm]=vantorel-wiki-1" --data "d[policy]=0" --data "d[license]=cc-by-sa" \
    --data "submit=Save"
grep -q "finished successfully" "$work/body" || fail "the installer did not finish"

# Nice URLs without rewrite rules: the page name as PATH_INFO of doku.php.
printf "<?php\n\$conf['userewrite'] = 2;\n" >>"$folder/conf/local.protected.php" ||
    fail "cannot switch nice URLs on"
expect 200 "page by PATH_INFO" "$site/doku.php/wiki:welcome"
grep -q "Welcome to your new DokuWiki" "$work/body" || fail "doku.php/wiki:welcome is not the welcome page"
grep -q 'href="/doku.php/wiki:syntax"' "$work/body" || fail "the page's links are no nice URLs"

# DokuWiki gives the anonymous login form an empty security token.
expect 200 "login page" "$site/doku.php/start?do=login"
grep -q 'name="u"' "$work/body" || fail "no login form"
expect 302 "login" "$site/doku.php/start" --data "do=login" --data "sectok=$(field sectok)" \
    --data "u=admin" --data "p=vantorel-wiki-1"

expect 200 "edit page" "$site/doku.php/playground:vantorel?do=edit"
sectok=$(field sectok) changecheck=$(field changecheck)
[[ -n $sectok && -n $changecheck ]] || fail "no edit form for the logged-in admin"
expect 302 "save" "$site/doku.php/playground:vantorel" --data "sectok=$sectok" \
    --data "id=playground:vantorel" --data "changecheck=$changecheck" --data "target=section" \
    --data-urlencode "wikitext======= Served by Vantorel =====" --data "summary=test" \
    --data "do[save]=1"
expect 200 "saved page" "$site/doku.php/playground:vantorel"
grep -q "Served by Vantorel" "$work/body" || fail "the saved page lacks its heading"
[[ -f $folder/data/pages/playground/vantorel.txt ]] || fail "the page is not in data/pages"

if [[ $closed == --closed ]]; then
    for path in data/pages/playground/vantorel.txt data/pages/wiki/welcome.txt \
        data/media/wiki/dokuwiki-128.png conf/users.auth.php conf/local.php conf/dokuwiki.php \
        data/dont-panic-if-you-see-this-in-your-logs-it-means-your-directory-permissions-are-correct.png; do
        expect 403 "closed: $path" "$site/$path"
    done
fi
echo "ok: DokuWiki works"
