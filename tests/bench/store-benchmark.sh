#!/usr/bin/env bash
# Builds the store benchmark and prints its figures for docs/performance.md: adding one measurement of
# 2 x 100 readings, and listing 10 000 stored measurements with a label filter.
#   tests/bench/store-benchmark.sh [postgresql://URL]
# Always on a new SQLite file in /tmp (removed afterwards); also on the PostgreSQL database given, which
# must be empty (its tables are created and filled with 10 000 measurements).
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 2)" --target store_benchmark >/dev/null
./build/bin/store_benchmark
if [ $# -gt 0 ]; then
    ./build/bin/store_benchmark "$1" | tail -n 1
fi
