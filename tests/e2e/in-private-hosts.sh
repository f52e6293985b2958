#!/bin/sh
# Runs a command in mount and network namespaces of its own: /etc/hosts is a scratch copy, so
# tests can let the panel write its hosts section without touching the machine's file, and the
# loopback interface is the namespace's own, so a stack elsewhere on the machine cannot hold the
# ports the tests start their servers on.
# Exit status 77 (skipped) where that cannot be had: not root, or no such namespaces.
if [ "$(id -u)" != 0 ] || ! unshare --mount --net --propagation private true 2>/dev/null; then
    echo "end-to-end tests skipped: they need root and mount and network namespaces (run as root)"
    exit 77
fi
hosts=$(mktemp /tmp/vantorel-e2e-hosts.XXXXXX)
trap 'rm -f "$hosts"' EXIT
cp /etc/hosts "$hosts"
# Readable by everyone as the real one is: servers running as their own users look names up.
chmod 644 "$hosts"
unshare --mount --net --propagation private \
    sh -c 'ip link set lo up && mount --bind "$0" /etc/hosts && exec "$@"' "$hosts" "$@"
