#!/usr/bin/env bash
# Configures and builds one tree. Usage: scripts/build.sh [BUILD_DIR] [extra cmake options...]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true
opts=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
# CI treats every warning as an error; at a desk a warning should not stop a build.
[ "${CI:-}" = "true" ] && opts+=(-DVANTOREL_WERROR=ON)
cmake -S . -B "$dir" "${opts[@]}" "$@" >/dev/null
cmake --build "$dir" -j"$(nproc)"
