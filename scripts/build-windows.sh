#!/usr/bin/env bash
# Cross-builds the Windows programs with Debian's mingw-w64: vantorelctl.exe, the module programs
# tools/sendmail.exe and tools/cron.exe, windows_tests.exe and the small program the tests start. Usage: scripts/build-windows.sh [BUILD_DIR] [cmake options]
# (default build-windows/). BUILD_TARGETS (words) builds only those targets.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-windows}
shift || true
opts=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake")
[ "${CI:-}" = "true" ] && opts+=(-DVANTOREL_WERROR=ON)
cmake -S . -B "$dir" "${opts[@]}" "$@" >/dev/null
targets=()
for target in ${BUILD_TARGETS:-vantorelctl tool_sendmail tool_cron windows_tests windows_test_program}; do
    targets+=(--target "$target")
done
cmake --build "$dir" -j"$(nproc)" "${targets[@]}"
