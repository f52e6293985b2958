#!/usr/bin/env bash
# Uses a fresh WordPress site as a person would, through HTTP only: the install form, the login,
# pretty permalinks, a post through the REST API with the login cookie, an image upload that
# must get its smaller sizes, and the post at its permalink. Every URL the pages carry must keep
# the site's port. Prints one line per step; on a failure the step, the answer and exit status 1.
#
# Usage: wordpress-flow.sh SITE_URL IMAGE   (SITE_URL like http://wp.test:8080, no slash at the end)
set -uo pipefail
site=$1 image=$2
source "$(dirname "$0")/flow_lib.sh"
nonce_of() { sed -n -E "s/.*name=\"$1\" value=\"([0-9a-f]+)\".*/\\1/p" "$work/body" | head -n1; }

expect 200 "install page" "$site/wp-admin/install.php"
expect 200 "install form" "$site/wp-admin/install.php?step=2" \
    --data-urlencode "weblog_title=Vantorel WordPress" --data "user_name=admin" \
    --data "admin_password=vantorel-demo-1" --data "admin_password2=vantorel-demo-1" \
    --data "pw_weak=1" --data "admin_email=admin@example.test" --data "blog_public=0" \
    --data "language="
grep -q "$site/wp-login.php" "$work/body" || fail "the install's login link lacks the port"

request "$site/wp-login.php" >/dev/null
expect 302 "login" "$site/wp-login.php" --data "log=admin" --data "pwd=vantorel-demo-1" \
    --data "wp-submit=Log+In" --data "testcookie=1" --data-urlencode "redirect_to=$site/wp-admin/"

expect 200 "permalink page" "$site/wp-admin/options-permalink.php"
nonce=$(nonce_of _wpnonce)
[[ -n $nonce ]] || fail "no form nonce on the permalink page"
# The page the form leads back to writes the new rewrite rules, as in a browser.
expect 200 "pretty permalinks" "$site/wp-admin/options-permalink.php" -L --data "_wpnonce=$nonce" \
    --data "selection=/%postname%/" --data-urlencode "permalink_structure=/%postname%/" \
    --data "_wp_http_referer=/wp-admin/options-permalink.php"
# Under Apache WordPress writes its rules into .htaccess itself, or asks the user to.
if grep -qiE "update your .htaccess|htaccess file were writable" "$work/body"; then
    fail "WordPress could not write .htaccess"
fi

expect 200 "REST nonce" "$site/wp-admin/admin-ajax.php?action=rest-nonce"
rest=$(cat "$work/body")
[[ $rest =~ ^[0-9a-f]+$ ]] || fail "no REST nonce for the logged-in user"

expect 201 "image upload" "$site/wp-json/wp/v2/media" -H "X-WP-Nonce: $rest" \
    -H "Content-Type: image/jpeg" -H "Content-Disposition: attachment; filename=photo.jpg" \
    --data-binary "@$image"
media=$(cat "$work/body")
for size in thumbnail medium; do
    grep -q "\"$size\":{" <<<"$media" || fail "the upload got no $size size (GD?)"
done
thumb=$(grep -o '"source_url":"[^"]*150x150[^"]*"' <<<"$media" | head -n1 | cut -d'"' -f4 | tr -d '\\')
[[ $thumb == "$site/"* ]] || fail "thumbnail URL '$thumb' is not under $site/"
expect 200 "thumbnail served" "$thumb"

expect 201 "post through REST" "$site/wp-json/wp/v2/posts" -H "X-WP-Nonce: $rest" \
    -H "Content-Type: application/json" \
    --data '{"title":"Hello from Vantorel","content":"Served by the local stack.","status":"publish"}'
link=$(grep -o '"link":"[^"]*"' "$work/body" | head -n1 | cut -d'"' -f4 | tr -d '\\')
[[ $link == "$site/hello-from-vantorel/" ]] || fail "post link '$link' is not $site/hello-from-vantorel/"
expect 200 "post at its permalink" "$link"
grep -q "Hello from Vantorel" "$work/body" || fail "the post page lacks the title"

expect 200 "front page" "$site/"
host=${site#http://}
host=${host%%:*}
if grep -Eo "https?://$host[/\"']" "$work/body" | head -n3 | grep -q .; then
    fail "the front page links $host without the port"
fi
grep -q "$site/" "$work/body" || fail "the front page carries no link to $site/"
echo "ok: every link keeps the port"

# Site Health runs its direct checks while the page is made and hands the results to its script.
expect 200 "site health" "$site/wp-admin/site-health.php"
python3 - "$work/body" <<'PY' || fail "Site Health: critical issues"
import json, re, sys
page = open(sys.argv[1], encoding="utf-8", errors="replace").read()
found = re.search(r"var SiteHealth = (\{.*?\});\s*$", page, re.M)
if not found:
    sys.exit("no Site Health data on the page")
direct = json.loads(found.group(1))["site_status"]["direct"]
tests = {t.get("test"): t.get("status") for t in direct}
if "php_extensions" not in tests:
    sys.exit("no PHP modules check among %s" % sorted(tests))
critical = sorted(name for name, status in tests.items() if status == "critical")
print("site health: php_extensions %s; critical: %s" % (tests["php_extensions"], critical or "none"))
sys.exit(1 if tests["php_extensions"] == "critical" else 0)
PY
echo "ok: Site Health finds no critical issue with PHP's modules"
