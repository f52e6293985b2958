# What the benchmarks on a real stack share. Sourced by a script that has changed to the source
# folder; needs root for the private /etc/hosts.

# Runs the calling script again in a mount namespace of its own where /etc/hosts is a scratch
# copy, unless it already runs in one: `bench_private_hosts "$0" "$@"`.
bench_private_hosts() {
    [ -n "${VANTOREL_BENCH_INSIDE:-}" ] && return
    VANTOREL_BENCH_INSIDE=1 exec tests/e2e/in-private-hosts.sh bash "$@"
}

# A root folder under /tmp with the shipped files, the modules named for assemble-modules.sh's
# --only and vantorelctl from BUILD_DIR: `bench_root BUILD_DIR MODULES`. Sets root, ctl and
# profile; the stack is stopped and the folder removed when the script ends (a script with more
# to undo calls bench_remove_root from its own trap).
bench_root() {
    root=$(mktemp -d /tmp/vantorel-bench-XXXXXX)
    trap bench_remove_root EXIT
    chmod 755 "$root"
    cp -r dist/root/. "$root/"
    mkdir -p "$root/domains"
    bash scripts/assemble-modules.sh --only "$2" "$root" >/dev/null
    cp "$1/vantorelctl" "$root/"
    ctl=$root/vantorelctl
    profile=$root/userdata/profiles/Default.ini
}

bench_remove_root() {
    "$ctl" stop >/dev/null 2>&1 || true
    rm -rf "$root"
}

# Turns the profile's drivers of the given keys off: `bench_drivers_off pg_driver redisdriver`.
bench_drivers_off() {
    local key
    for key in "$@"; do sed -i "s/^$key=.*/$key=\"none\"/" "$profile"; done
}
