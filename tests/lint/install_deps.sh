#!/usr/bin/env bash
# Keeps scripts/install-deps.sh complete: every file the build found through CMake (package
# configs, libraries, headers, tools) and every system file scripts/assemble-modules.sh copies
# must come from a Debian package that install-deps.sh names or that one of those depends on
# (Depends/Pre-Depends, followed all the way down). A machine that had a package from an earlier
# hand install would otherwise hide the gap until a newcomer's first run.
#
# Usage: install_deps.sh SOURCE_DIR BUILD_DIR   (BUILD_DIR holds CMakeCache.txt and tools/)
set -euo pipefail
source_dir=$(cd "$1" && pwd)
build_dir=$(cd "$2" && pwd)
command -v dpkg-query >/dev/null && command -v apt-cache >/dev/null || {
    echo "install_deps: not a Debian system, nothing to check"
    exit 77
}

# shellcheck source=../../scripts/install-deps.sh
source "$source_dir/scripts/install-deps.sh"

work=$(mktemp -d /tmp/vantorel-deps.XXXXXX)
trap 'rm -rf "$work"' EXIT

# The packages install-deps.sh brings: those it names and all they depend on. Virtual packages
# count as every package that provides them.
apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
    --no-replaces --no-enhances "${ALL_PACKAGES[@]}" 2>/dev/null |
    sed -n -e 's/^\([^ <][^ ]*\)$/\1/p' -e 's/^ *|\{0,1\}\(Pre\)\{0,1\}Depends: \([^ <][^ ]*\)$/\2/p' |
    sed 's/:.*//' | LC_ALL=C sort -u >"$work/allowed"
mapfile -t virtuals < <(apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts \
    --no-breaks --no-replaces --no-enhances "${ALL_PACKAGES[@]}" 2>/dev/null |
    sed -n 's/.*<\([^>]*\)>$/\1/p' | LC_ALL=C sort -u)
if ((${#virtuals[@]})); then
    dpkg-query -W -f='${Package} ${Provides}\n' 2>/dev/null |
        awk -v list="$(printf '%s ' "${virtuals[@]}")" '
            BEGIN { n = split(list, v, " "); for (i = 1; i <= n; i++) want[v[i]] = 1 }
            { for (i = 2; i <= NF; i++) { p = $i; sub(/[:(,].*/, "", p); if (p in want) print $1 } }' \
        >>"$work/allowed"
    LC_ALL=C sort -u -o "$work/allowed" "$work/allowed"
fi

# What CMake found: every path of the cache that lies in the system (not in the build or the
# sources), the files of a package-config folder (the *_DIR entries) included. CTest's memory
# checker is only looked for, never needed.
{
    grep -v '^MEMORYCHECK_COMMAND:' "$build_dir/CMakeCache.txt" |
        sed -n 's/^[A-Za-z0-9_.+-]*:\(PATH\|FILEPATH\)=\(\/.*\)$/\2/p' |
        while IFS= read -r path; do
            case $path in "$source_dir"* | "$build_dir"* | /tmp/* | /work/*) continue ;; esac
            if [[ -d $path ]]; then
                find "$path" -maxdepth 1 -type f -name '*onfig.cmake' 2>/dev/null
            elif [[ -e $path ]]; then
                printf '%s\n' "$path"
            fi
        done
} | LC_ALL=C sort -u >"$work/cmake-files"

# What the assembly copies: a scratch assembly lists every system file and folder it takes.
VANTOREL_SOURCES_LOG="$work/sources" bash "$source_dir/scripts/assemble-modules.sh" \
    --programs "$build_dir/tools" "$work/root" >/dev/null 2>"$work/assemble.log" || {
    cat "$work/assemble.log"
    echo "install_deps: the assembly failed (above)"
    exit 1
}
while IFS= read -r path; do
    case $path in "$source_dir"* | "$build_dir"*) continue ;; esac
    if [[ -d $path ]]; then find -L "$path" -type f; else printf '%s\n' "$path"; fi
done <"$work/sources" | LC_ALL=C sort -u >"$work/assembly-files"

# The package of each file, from dpkg's own file lists: asked by the file's name, by its name with
# links resolved, and by the other spelling of a merged /usr (dpkg may know /lib/... for a file
# found as /usr/lib/...). A file no package owns was made by a package's scripts: nothing to name.
cat /var/lib/dpkg/info/*.list >/dev/null # fail early and loudly where dpkg's lists cannot be read
status=0
check() {
    local what=$1 list=$2
    [[ -s $list ]] || return 0
    paste "$list" <(xargs -d '\n' realpath -m -- <"$list") |
        awk -F'\t' -v allowed="$work/allowed" -v what="$what" '
            BEGIN {
                while ((getline line < allowed) > 0) ok[line] = 1
                cmd = "ls /var/lib/dpkg/info/*.list"
                while ((cmd | getline f) > 0) {
                    pkg = f; sub(/.*\//, "", pkg); sub(/\.list$/, "", pkg); sub(/:.*/, "", pkg)
                    while ((getline p < f) > 0) owner[p] = (p in owner) ? owner[p] "," pkg : pkg
                    close(f)
                }
                close(cmd)
            }
            {
                n = split($1 "\t" $2 "\t" substr($2, 5) "\t/usr" $2, c, "\t")
                found = ""
                for (i = 1; i <= n && found == ""; i++) if (c[i] in owner) found = owner[c[i]]
                if (found == "") next
                m = split(found, pk, ","); good = 0
                for (i = 1; i <= m; i++) if (pk[i] in ok) good = 1
                if (!good && !(pk[1] in said)) {
                    said[pk[1]] = 1
                    printf "install_deps: %s uses %s from the package %s, which scripts/install-deps.sh neither names nor pulls in: add %s to its lists\n", what, $1, pk[1], pk[1]
                    bad = 1
                }
            }
            END { exit bad }' || status=1
}
check "the build" "$work/cmake-files"
check "the assembly" "$work/assembly-files"
if ((status == 0)); then
    echo "install_deps: every file of the build ($(wc -l <"$work/cmake-files")) and the assembly ($(wc -l <"$work/assembly-files")) comes from a package install-deps.sh brings"
fi
exit "$status"
