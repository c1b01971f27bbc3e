#!/usr/bin/env bash
# Measures how close the figures come to the truth and writes docs/accuracy.md, and the summary of it that
# the help shows (docs/help/jitter.html, between its accuracy summary marks): whole default measurements of
# several simulated eyes, SEEDS seeds each (default 400), every one fitted with each fit.
#   tests/bench/accuracy.sh [SEEDS]
set -euo pipefail
cd "$(dirname "$0")/../.."
seeds=${1:-400}
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 2)" --target accuracy_survey quindle-cli >/dev/null
output=$(./build/bin/accuracy_survey "$seeds")
mark='<!-- the help'"'"'s summary -->'
tables=${output%%"$mark"*}
summary=${output#*"$mark"}
{
    cat <<HEADER
# How close the figures come to the truth

Written by \`tests/bench/accuracy.sh $seeds\` on $(date -u +%Y-%m-%d) from commit $(git rev-parse --short HEAD 2>/dev/null || echo unknown).
Do not edit by hand: run the script again.

Each eye of the simulated bench has exact true figures: its BER at any delay is the exact convolution of its
deterministic jitter with the Gaussian random jitter. The figures follow the BER of the eye as measured,
transition density included: TJ at 1e-12 is the bit period less the width between the two delays where the
eye's own BER is 1e-12. The script measures each eye $seeds times with the setup page's defaults (10 errors a
point, 1e-3 to 1e-8, TJ at 1e-12), every run with its own seed, and fits each run with each fit:

- **standard**: the default fit;
- **exact, true density**: the exact Gaussian fit at the eye's own transition density;
- **exact, assumed 0.5**: the exact Gaussian fit at the density it assumes unless told otherwise (left out
  where the eye's density is 0.5: it is the row above);
- **best estimate**: what every page shows beside the chosen fit: the density-fitted tails where both
  edges give figures that way, otherwise the exact fit at the assumed density 0.5.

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

On dual-Dirac eyes the DJ of the exact fits is the dual-Dirac DJ. The eyes with sinusoidal and uniform DJ
have no dual-Dirac DJ: their DJ columns compare with the DJ's peak to peak, which no Gaussian-tail fit
reads exactly.

The second table counts, per eye: the default runs (the standard fit chosen) whose figures carry no
warning; the runs whose exact fit at the assumed density 0.5 warns that the points contradict that density;
which fit the best estimate was; and the runs whose points, read back as from their log (without the
counts a run knows), give an interval of TJ at least as wide as the run's own, for the standard fit and
for the best estimate.

HEADER
    printf '%s\n' "$tables"
} >docs/accuracy.md
# The help's summary, between its marks.
help=docs/help/jitter.html
begin='<!-- accuracy summary: written by tests/bench/accuracy.sh -->'
end='<!-- end of the accuracy summary -->'
grep -qF "$begin" "$help" && grep -qF "$end" "$help" || {
    echo "no accuracy summary marks in $help" >&2
    exit 1
}
summaryFile=$(mktemp)
trap 'rm -f "$summaryFile"' EXIT
printf '%s\n' "$summary" | sed '/^$/d' >"$summaryFile"
awk -v begin="$begin" -v end="$end" -v file="$summaryFile" '
    $0 == begin { print; while ((getline line < file) > 0) print line; skipping = 1; next }
    $0 == end { skipping = 0 }
    !skipping { print }
' "$help" >"$help.new"
mv "$help.new" "$help"
echo "wrote docs/accuracy.md and the summary in $help ($seeds seeds an eye)"
