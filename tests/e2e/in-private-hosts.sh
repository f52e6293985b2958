#!/bin/sh
# Runs a command in a mount namespace of its own where /etc/hosts is a scratch copy, so tests can
# let the panel write its hosts section without touching the machine's file.
# Exit status 77 (skipped) where that cannot be had: not root, or no mount namespaces.
if [ "$(id -u)" != 0 ] || ! unshare --mount --propagation private true 2>/dev/null; then
    echo "end-to-end tests skipped: they need root and mount namespaces (run as root)"
    exit 77
fi
hosts=$(mktemp /tmp/vantorel-e2e-hosts.XXXXXX)
trap 'rm -f "$hosts"' EXIT
cp /etc/hosts "$hosts"
# Readable by everyone as the real one is: servers running as their own users look names up.
chmod 644 "$hosts"
unshare --mount --propagation private sh -c 'mount --bind "$0" /etc/hosts && exec "$@"' "$hosts" "$@"
