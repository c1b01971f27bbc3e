#!/usr/bin/env bash
# Measures how close the figures come to the truth and writes docs/accuracy.md: whole default
# measurements of several simulated eyes, SEEDS seeds each (default 400), every one fitted with each fit.
#   tests/bench/accuracy.sh [SEEDS]
set -euo pipefail
cd "$(dirname "$0")/../.."
seeds=${1:-400}
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 2)" --target accuracy_survey quindle-cli >/dev/null
table=$(./build/bin/accuracy_survey "$seeds")
{
    cat <<HEADER
# How close the figures come to the truth

Written by \`tests/bench/accuracy.sh $seeds\` on $(date -u +%Y-%m-%d) from commit $(git rev-parse --short HEAD 2>/dev/null || echo unknown).
Do not edit by hand: run the script again.

Each eye of the simulated bench has exact true figures: its BER at any delay is the exact convolution of its
deterministic jitter with the Gaussian random jitter. The script measures each eye $seeds times with the
setup page's defaults (10 errors a point, 1e-3 to 1e-8, TJ at 1e-12), every run with its own seed, and fits
each run with each fit:

- **standard**: the default fit;
- **exact, true density**: the exact Gaussian fit at the eye's own transition density;
- **density fitted**: Gaussian tails with each edge's density fitted.

Per eye and fit:

- **TJ bias** and **TJ spread**: the mean of TJ over the runs against the true TJ, and the standard
  deviation of TJ over the runs, both in per cent of the true TJ;
- **DJ bias**: the mean DJ against the true DJ, in units of the true RJ sigma;
- **RJ sigma bias**: the mean RJ sigma against the true one, in per cent;
- **truth held**: the share of runs whose 95 % interval holds the true TJ, DJ and RJ sigma;
- **mean held**: the share of runs whose 95 % interval holds the method's own mean over the runs. The
  intervals come from counting noise alone: this is what they promise, and it should lie near 95 %
  (from 93 to 97 %). Where "truth held" falls far below "mean held", the difference is the model's bias,
  not noise.

On dual-Dirac eyes the DJ of the exact fits is the dual-Dirac DJ. The sinusoidal eye has no dual-Dirac DJ:
its DJ columns compare with the sinusoid's peak to peak, which no Gaussian-tail fit reads exactly.

HEADER
    echo "$table"
} >docs/accuracy.md
echo "wrote docs/accuracy.md ($seeds seeds an eye)"
