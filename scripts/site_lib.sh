# shellcheck shell=bash
# What the scripts that make a ready site from Debian's packages share. Sourced.

# say / die: a message under the script's name; die ends the script with exit status 1.
say() { printf '%s: %s\n' "$(basename "$0" .sh)" "$*" >&2; }
die() {
    say "$*"
    exit 1
}

# give_to_php ROOT PATH...: a panel running as root runs PHP as the root folder's owner, or as
# www-data when root owns it; what the application writes becomes that user's. Links are not
# followed. Nothing to do for a panel that is not root.
give_to_php() {
    local root=$1 php_user
    shift
    [ "$(id -u)" = 0 ] || return 0
    php_user=$(stat -c %U "$root")
    [ "$php_user" != root ] || php_user=www-data
    chown -R -P "$php_user" "$@"
}
