#!/usr/bin/env bash
# Configures and builds one tree. Usage: scripts/build.sh [BUILD_DIR] [extra cmake options...]
# BUILD_TARGETS (words) builds only those targets.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true
opts=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
# CI treats every warning as an error; at a desk a warning should not stop a build.
[ "${CI:-}" = "true" ] && opts+=(-DVANTOREL_WERROR=ON)
cmake -S . -B "$dir" "${opts[@]}" "$@" >/dev/null
targets=()
for target in ${BUILD_TARGETS:-}; do targets+=(--target "$target"); done
cmake --build "$dir" -j"$(nproc)" "${targets[@]}"
