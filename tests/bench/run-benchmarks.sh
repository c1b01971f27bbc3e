#!/usr/bin/env bash
# Builds the project and prints the benchmark figures of docs/performance.md.
#   tests/bench/run-benchmarks.sh [RUNS]
# RUNS is the number of measurements per instrument; the window benchmark uses its own defaults (20 window
# openings after a cold one, 200 chart redraws), the one of accumulations decided early 200 seeds per eye,
# the one of TJ targets 100.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 2)" --target measure_benchmark window_benchmark interval_benchmark lan_benchmark \
    early_decision_benchmark target_benchmark tj_bound parallel_campaign_benchmark worker_benchmark >/dev/null
echo "## A default measurement on the simulated bench"
echo
./build/bin/measure_benchmark ./build/bin/quindle-cli "${1:-20}"
echo
echo "## Accumulations decided early"
echo
./build/bin/early_decision_benchmark
echo
echo "## The desktop window"
echo
# Offscreen; the platform plugin's notices about what it cannot do are left out.
./build/bin/window_benchmark 2> >(grep -v -e "propagateSizeHints" -e "XDG_RUNTIME_DIR" >&2)
echo
echo "## The 95 % intervals"
echo
./build/bin/interval_benchmark
echo
echo "## An instrument over a LAN"
echo
./build/bin/lan_benchmark
echo
echo "## Instruments measured at once"
echo
./build/bin/parallel_campaign_benchmark ./build/bin/quindle-cli 10
echo
echo "## A lab's workers"
echo
./build/bin/worker_benchmark ./build/bin/quindle-cli 10
echo
echo "## The results store"
echo
tests/bench/store-benchmark.sh
echo
echo "## Measuring to a TJ target"
echo
./build/bin/target_benchmark
echo
echo "## The least instrument time for a TJ interval"
echo
./build/bin/tj_bound
