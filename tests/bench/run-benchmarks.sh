#!/usr/bin/env bash
# Builds the project and prints the benchmark figures of docs/performance.md.
#   tests/bench/run-benchmarks.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 2)" --target measure_benchmark >/dev/null
echo "## A default measurement on the simulated bench"
echo
./build/bin/measure_benchmark ./build/bin/quindle-cli "${1:-20}"
