#!/usr/bin/env bash
# Fuzzes the targets with libFuzzer for a while (default 300 seconds each), in a clang tree of its
# own (build-fuzz):   tests/fuzz/run.sh [SECONDS] [TARGET...]
# What each run learns stays in build-fuzz/corpus/<target>; an input that breaks a target is
# written to the current folder (crash-*): fix the fault, then add the input to
# tests/fuzz/corpus/<target>/ so the test run replays it from then on.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-300}
shift || true
targets=("$@")
if [ ${#targets[@]} = 0 ]; then
    targets=(ini_fuzz lists_fuzz hosts_fuzz proc_fuzz idn_fuzz language_fuzz sendmail_fuzz cron_fuzz log_tail_fuzz)
fi
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVANTOREL_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target "${targets[@]}"
for target in "${targets[@]}"; do
    mkdir -p "build-fuzz/corpus/$target"
    echo "== $target: $seconds s"
    "build-fuzz/$target" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
        "build-fuzz/corpus/$target" "tests/fuzz/corpus/$target"
done
