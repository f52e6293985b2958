# shellcheck shell=bash
# What the application flows share: a cookie jar and the last answer's body in a temporary folder
# `work` (removed at the end), one line per step, and on a failure the step, the answer and exit
# status 1. Sourced. FLOW_CHECK, when set, names a function run with the step after every expected
# answer (a flow's own check of the body).
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
jar=$work/cookies

fail() {
    printf 'FAILED: %s\n' "$1"
    [[ -f $work/body ]] && head -c 3000 "$work/body" && echo
    exit 1
}
# request URL [curl options...]: the body in $work/body, the status code printed.
request() {
    local url=$1
    shift
    curl -s --max-time 60 -b "$jar" -c "$jar" -o "$work/body" -w '%{http_code}' "$@" "$url"
}
expect() { # STATUS STEP URL [curl options...]
    local want=$1 step=$2 got
    shift 2
    got=$(request "$@")
    [[ $got == "$want" ]] || fail "$step: HTTP $got, expected $want ($1)"
    if [[ -n ${FLOW_CHECK:-} ]]; then $FLOW_CHECK "$step"; fi
    echo "ok: $step"
}
