#!/usr/bin/env bash
# Writes the log fuzzer's seeds that give figures: logs the simulated bench measures with several eyes,
# instruments and setups, and small variations of the example logs. Run from the top of the tree after
# a build; the seeds are committed, so this is needed only to make them again.
set -euo pipefail
cd "$(dirname "$0")/../.."
cli=build/bin/quindle-cli
out=tests/fuzz/corpus/log-file
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# name, bench line (empty: the default bench), measure options
while IFS='|' read -r name bench options; do
    [ -z "$name" ] && continue
    benchOption=""
    if [ -n "$bench" ]; then
        echo "$bench" >"$work/bench.txt"
        benchOption="--bench $work/bench.txt"
    fi
    rm -f "$out/bench-$name.txt"
    # shellcheck disable=SC2086
    "$cli" measure $benchOption $options --log "$out/bench-$name.txt" >/dev/null 2>&1 || true
done <<'EOF'
qx460-default||--model QX460
qx318-default||--model QX318 --address 18
qx316-default||--model QX316 --address 19
qx318-mostly-random|6 QX318 rj=3 dj=5|--model QX318 --address 6
qx460-sparse-transitions|7 QX460 density=0.25|--model QX460 --address 7
qx316-5G|8 QX316 rate=5e9 rj=1.5 dj=20|--model QX316 --address 8
qx460-2G5-wide|9 QX460 rate=2.5e9 rj=4 dj=40|--model QX460 --address 9 --step 5
qx460-16G-steep|10 QX460 rate=1.6e10 rj=1 dj=6|--model QX460 --address 10
qx318-100-errors-limit-1e-9||--model QX318 --address 18 --errors 100 --limit 1e-9 --lower 1e-10
qx460-back-to-back||--model QX460 --back-to-back
qx318-back-to-back||--model QX318 --address 18 --back-to-back
qx460-manual-edges||--model QX460 --manual-edges 13 89
qx460-step-2-limit-1e-14||--model QX460 --step 2 --limit 1e-14
qx460-upper-1e-5-min-points-2||--model QX460 --upper 1e-5 --min-points 2
qx318-short-accumulations||--model QX318 --address 18 --max-accum 1 --lower 1e-11
qx460-no-answer-part-way|17 QX460 noanswer after=60|--model QX460
EOF

# Small variations of each example: another limit, step, count or point, a run fault.
for example in examples/*.txt; do
    base=$(basename "$example" .txt)
    vary() { # name, sed script
        sed -e "$2" "$example" >"$out/$base-$1.txt"
    }
    vary limit-1e-3 '/^extrapolationLimit:/{n;s/.*/0.001\r/}'
    vary limit-1e-6 '/^extrapolationLimit:/{n;s/.*/1E-06\r/}'
    vary limit-1e-9 '/^extrapolationLimit:/{n;s/.*/1E-09\r/}'
    vary limit-1e-14 '/^extrapolationLimit:/{n;s/.*/1E-14\r/}'
    vary step-10 '/^stepSizePS:/{n;s/.*/10\r/}'
    vary min-points-10 '/^minPointsPerEdge:/{n;s/.*/10\r/}'
    vary lower-1e-12 '/^lowerBERLimit:/{n;s/.*/1E-12\r/}'
    vary errors-1000 '/^errorsPerPoint:/{n;s/.*/1000\r/}'
    vary rate-1e11 '/^Frequency:/{n;s/.*/100000000000\r/}'
    vary rate-3.1e7 '/^Frequency:/{n;s/.*/31000000\r/}'
    vary eye-center-moved '/^EyeCenter:/{n;s/.*/-40\r/}'
    vary run-fault 's/^elapsedTime:\r$/runFault:\r\nthe auto align failed\r\nelapsedTime:\r/'
    vary lf-only 's/\r$//'
    vary one-left-point '/^Left Edge:/{n;s/.*/1\r/}'
    vary flat-left-edge '0,/   ,   /{s/   ,   .*/   ,   1E-06\r/}'
    vary ends-meet '/^EyeWidth:/{n;s/.*/2\r/}'
done
echo "$(ls "$out" | wc -l) seeds in $out"
