#!/usr/bin/env bash
# What a campaign costs beyond its runs: a plan of ENTRIES (100) entries on the default bench's three
# instruments, run at full speed into a fresh SQLite store; prints the campaign's wall time, the sum of its
# runs' times and the share that is the campaign's own (reading the plan, naming the logs, the store).
#   tests/bench/campaign-benchmark.sh [ENTRIES]
set -euo pipefail
cd "$(dirname "$0")/../.."
entries=${1:-100}
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 2)" --target quindle-cli >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
models=(QX460 QX318 QX316)
{
    echo "[setup]"
    echo "lower = 1e-8"
    for ((i = 0; i < entries; i++)); do
        echo "[[entry]]"
        echo "model = \"${models[i % 3]}\""
        echo "address = $((17 + i % 3))"
        echo "labels = { lane = \"$((i % 8))\", unit = \"$((i / 8))\" }"
    done
} >"$work/plan.toml"
start=$(date +%s.%N)
./build/bin/quindle-cli campaign "$work/plan.toml" --logs "$work" --sim-speed max >"$work/out.txt" 2>"$work/err.txt"
end=$(date +%s.%N)
line=$(grep "^campaign: .* runs measured in" "$work/err.txt")
runs=$(echo "$line" | sed -E 's/^campaign: ([0-9]+) runs measured in ([0-9.]+) s; the campaign took ([0-9.]+) s$/\1 \2 \3/')
read -r count runSec campaignSec <<<"$runs"
awk -v n="$count" -v r="$runSec" -v c="$campaignSec" -v w0="$start" -v w1="$end" 'BEGIN {
    printf "| runs | sum of the runs | campaign (in the program) | process (start to exit) | campaign overhead |\n"
    printf "|---|---|---|---|---|\n"
    printf "| %d | %.3f s | %.3f s | %.3f s | %.1f %% |\n", n, r, c, w1 - w0, 100 * (c - r) / r
}'
