#!/usr/bin/env bash
# Keeps the core's folders layered: an include between them points down, never up or sideways,
# the platform layer and base/ know nothing of the core, and no core file reaches Qt or the
# operating system directly. Prints every offending line and fails when there is one.
set -euo pipefail
cd "${1:-$(dirname "$0")/../..}/src"

# Rank of each core folder; a file may include its own folder or one of a lower rank.
# config and processes (control and desk) share a rank so that neither includes the other.
declare -A rank=([settings]=1 [modules]=2 [sites]=3 [config]=4 [processes]=4 [stack]=5 [control]=6 [desk]=6)
os_headers='^#include <(unistd|fcntl|signal|dirent|pwd|grp|spawn|poll|ifaddrs|dlfcn|termios|windows|winsock2|ws2tcpip)\.h>|^#include <(sys|netinet|arpa|net|linux)/|^#include <Q'
bad=0
report() { printf '%s\n' "$1" >&2; bad=1; }

for file in $(find core -name '*.h' -o -name '*.cpp' | sort); do
    folder=$(cut -d/ -f2 <<<"$file")
    [[ -n ${rank[$folder]:-} ]] || report "$file: core/$folder is not a known layer"
    while IFS= read -r line; do
        report "$file: operating-system or Qt header in the core: $line"
    done < <(grep -E "$os_headers" "$file" || true)
    while IFS= read -r line; do
        report "$file: the core must not include a front end: $line"
    done < <(grep -E '^#include "(ui|cli)/' "$file" || true)
    while IFS= read -r target; do
        [[ $target == "$folder" ]] && continue
        if [[ -z ${rank[$target]:-} ]] || ((rank[$target] >= rank[$folder])); then
            report "$file: core/$folder must not include core/$target"
        fi
    done < <(grep -oE '^#include "core/[a-z_]+/' "$file" | cut -d/ -f2 | sort -u)
done
for file in $(find platform base -name '*.h' -o -name '*.cpp' | sort); do
    while IFS= read -r line; do
        report "$file: the platform layer and base/ must not include the core: $line"
    done < <(grep -E '^#include "(core|ui|cli)/' "$file" || true)
done
((bad == 0)) && echo "layering: every include points down"
exit "$bad"
