// SPDX-License-Identifier: MIT
// How long the 95 % intervals take: 1000 bootstrap resamples of a record with 100 points on each edge,
// each an accumulation ended by its 10 errors, refitted with the standard, the exact and the density-fitted
// fit, on one core. Target: under 50 ms.
#include "BathtubFit.h"
#include "EyeModel.h"
#include "EyeTruth.h"
#include "FitIntervals.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    // A slow eye, so that 100 whole-picosecond steps stay on each wall: 1 Gb/s, RJ 20 ps, DJ 100 ps.
    EyeParameters p;
    p.dataRateHz = 1e9;
    p.rjSigmaPS = 20;
    p.djPS = 100;
    const EyeModel eye(p);
    // Gated accumulations from 1e-3 down, 100 an edge, whatever the lower limit.
    eye_truth::EyeScan scan = eye_truth::scanEye(eye, {1e-3, 0, 100}, eye_truth::exactCounts(10, true));
    MeasurementRecord& record = scan.record;
    const ErrorCounts& counts = scan.counts;
    record.setup.lowerBERLimit = 1e-8;
    record.setup.errorsPerPoint = 10;
    record.setup.maxAccumTimeSec = 10;
    KelvaneLibrary kelvane;

    std::printf("| fit | points (left + right) | resamples | median | max | under 50 ms? "
                "|\n|---|---|---|---|---|---|\n");
    for (const FitMethod method :
         {fitMethodNamed("standard"), fitMethodNamed("exact"), fitMethodNamed("density")}) {
        std::vector<double> ms;
        FitIntervals intervals;
        for (int i = 0; i < runs; ++i) {
            const auto start = std::chrono::steady_clock::now();
            intervals = bootstrapIntervals(record, counts, method, kelvane);
            ms.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        std::sort(ms.begin(), ms.end());
        std::printf("| %s | %d + %d | %d (%d failed) | %.1f ms | %.1f ms | %s |\n",
                    fitMethodName(method).c_str(), record.leftPointCount, record.rightPointCount,
                    intervals.resamples, intervals.failed, ms[ms.size() / 2], ms.back(),
                    ms.back() < 50 ? "yes" : "no");
    }
    return 0;
}
