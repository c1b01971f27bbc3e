#!/usr/bin/env bash
# Lists the dynamic symbols the library defines and compares them with its documented interface.
set -euo pipefail
lib=$1
actual=$(nm -D --defined-only "$lib" | awk '{print $3}' | grep -v -E '^(_init|_fini|__odr_asan\..*)$' | sort)
expected=$(printf '%s\n' MinBERPerHeartbeat InverseERF LinearRegressionSafeArray LinearRegression \
    SummationFunctions NormPdf NormPdfForX OptimumYIntersection LinearInterpolateX fnKelvane nKelvane \
    _ZN8CKelvaneC1Ev _ZN8CKelvaneC2Ev _ZN8CKelvaneaSERKS_ | sort)
if [ "$actual" != "$expected" ]; then
    echo "exported symbols differ:"
    diff <(echo "$expected") <(echo "$actual") || true
    exit 1
fi
echo "exports ok"
