#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test in the normal build; then cross-builds the
# Windows programs and runs their tests under Wine; then runs the core's
# unit and integration tests, the fuzz corpora and a share of the end-to-end tests again under
# AddressSanitizer + UndefinedBehaviorSanitizer (the Qt shell is not built there: its tests
# would add half an hour on two cores and little the normal run does not see).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(id -u)" = 0 ]; then bash scripts/install-deps.sh; else sudo bash scripts/install-deps.sh; fi
bash scripts/build.sh build
(cd build && ctest --output-on-failure -j"$(nproc)")

# The Windows programs, cross-built with mingw-w64 and run under Wine.
bash scripts/build-windows.sh build-windows
tests/windows/run.sh . build-windows

fuzz_targets=$(for f in tests/fuzz/*_fuzz.cpp; do basename "$f" .cpp; done)
# shellcheck disable=SC2086 # one target per word
BUILD_TARGETS="unit_tests integration_tests e2e_tests vantorelctl $fuzz_targets" \
    bash scripts/build.sh build-asan -DVANTOREL_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1
(cd build-asan && ctest --output-on-failure -j"$(nproc)" -L '^(unit|integration|lint|fuzz)$')
status=0
(cd build-asan && ../tests/e2e/in-private-hosts.sh ./e2e_tests \
    --gtest_filter='StackTest.NginxWithThePhpPool*:StackTest.APanelKilledInTheMiddle*') || status=$?
[ "$status" = 0 ] || [ "$status" = 77 ]
