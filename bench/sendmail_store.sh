#!/usr/bin/env bash
# Times the mail program keeping 1 000 messages in local mode, one process per message as PHP's
# mail() runs it, and prints the rate, beside the rate at which the same loop merely starts
# /bin/true: on a loaded machine starting a process is most of the cost.
# Usage: bench/sendmail_store.sh [BUILD_DIR] [COUNT]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
count=${2:-1000}
root=$(mktemp -d /tmp/vantorel-mail-bench-XXXXXX)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/modules/sendmail"
cp "$build/tools/sendmail" "$root/modules/sendmail/sendmail"
message=$root/message.eml
{
    printf 'From: shop@demo.test\nTo: customer@example.test\nSubject: Your order\n'
    printf 'Content-Type: text/plain; charset=UTF-8\n\n'
    for i in $(seq 1 40); do printf 'Line %d of an order confirmation, with ümlauts.\n' "$i"; done
} >"$message"
program=$root/modules/sendmail/sendmail
rate() { awk -v n="$count" -v ns=$(($2 - $1)) 'BEGIN { printf "%.2f s, %.0f/s", ns / 1e9, n / (ns / 1e9) }'; }
start=$(date +%s%N)
for ((i = 0; i < count; i++)); do
    /bin/true <"$message"
done
end=$(date +%s%N)
baseline=$(rate "$start" "$end")
start=$(date +%s%N)
for ((i = 0; i < count; i++)); do
    "$program" -local <"$message"
done
end=$(date +%s%N)
stored=$(find "$root/userdata/temp/email" -name '*.eml' | wc -l)
[ "$stored" -eq "$count" ] || { echo "only $stored of $count messages stored" >&2; exit 1; }
echo "$count messages stored: $(rate "$start" "$end") (the same loop starting /bin/true: $baseline)"
