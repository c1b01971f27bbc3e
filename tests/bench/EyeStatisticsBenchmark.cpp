// SPDX-License-Identifier: MIT
// How well the 95 % intervals and the run-time estimate hold on simulated eyes: for each eye, many seeded
// whole measurements with the setup page's defaults. Per eye it prints where each run's TJ and RJ sigma
// lie within their own resamples (the share of resamples below them, averaged: 50 % is the centre), how
// often the intervals hold the mean figure over all runs (aimed at 95 %), and in how many runs the
// estimate before the first point was within a factor of two of the instrument time the scan took.
#include "BenchSession.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <numeric>
#include <optional>

namespace {

struct Eye {
    const char* name;
    SimulatedModel model;
    const char* connection;
    EyeParameters eye;
    bool intervals; // the intervals are measured on it too, not only the estimate
    std::function<void(SetupParameters&)> setup = {}; // changes to the setup page's defaults
};

struct Run {
    double tj = 0, rj = 0;
    double tjBelow = 0, rjBelow = 0; // shares of the resamples below the run's own figure
    FitIntervals intervals;
    double estimateRatio = 0; // the estimate before the first point over the time the scan took
};

double shareBelow(const std::vector<double>& values, double figure) {
    const auto below = std::count_if(values.begin(), values.end(), [&](double v) { return v < figure; });
    const auto equal = std::count(values.begin(), values.end(), figure);
    return (static_cast<double>(below) + 0.5 * static_cast<double>(equal)) /
           static_cast<double>(values.size());
}

Run measure(const Eye& e, uint64_t seed, KelvaneLibrary& kelvane) {
    BenchSession b(kelvane, e.model, e.connection, e.eye, seed);
    if (e.setup)
        e.setup(b.events.setup);
    std::vector<std::pair<double, std::optional<double>>> seen;
    b.events.onTimeLeft = [&](std::optional<double> seconds, bool) {
        seen.emplace_back(b.bench.clock().seconds(), seconds);
    };
    b.run();
    Run run;
    if (seen.size() >= 2 && seen.front().second)
        run.estimateRatio = *seen.front().second / (seen.back().first - seen.front().first);
    const ProgramState& state = b.session.state();
    run.tj = state.fit.totalJitterPS;
    run.rj = state.fit.randomJitterSigmaPS;
    run.intervals = state.intervals;
    if (e.intervals && run.intervals.available) {
        const BootstrapFigures figures =
            bootstrapFigures(state.record, state.errorCounts, state.fitMethod, kelvane, 1000, 20261208);
        run.tjBelow = shareBelow(figures.tj, run.tj);
        run.rjBelow = shareBelow(figures.rj, run.rj);
    }
    return run;
}

} // namespace

int main(int argc, char** argv) {
    const int seeds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 400;
    const std::vector<Eye> eyes = {
        {"10 Gb/s, RJ 2, DJ 15 (QX460)", SimulatedModel::QX460, "QX460-GPIB", EyeParameters{10e9, 2, 15, 51},
         true},
        {"2.5 Gb/s, RJ 4.8, DJ 38, density 0.75 (QX318)", SimulatedModel::QX318, "QX318-GPIB",
         EyeParameters{2.5e9, 4.8, 38, 1, 0.75}, true},
        {"8 Gb/s, RJ 2, DJ 10 (QX318)", SimulatedModel::QX318, "QX318-GPIB", EyeParameters{8e9, 2, 10, 1},
         true},
        {"16 Gb/s, RJ 1, DJ 6, density 0.3 (QX460)", SimulatedModel::QX460, "QX460-GPIB",
         EyeParameters{16e9, 1, 6, 31, 0.3}, true,
         // A steep eye: down to 1e-11, so that each edge has more than the fewest points.
         [](SetupParameters& s) {
             s.lowerBERLimit = 1e-11;
             s.maxAccumTimeSec = 100;
         }},
        {"8 Gb/s, RJ 2, DJ 15 (QX318)", SimulatedModel::QX318, "QX318-GPIB", EyeParameters{8e9, 2, 15, 1},
         false},
        // The steep eye with the default setup: its last point lies just above the lower limit, and by
        // chance reads above it (one more point, on a whole accumulation) or below (the edge ends).
        {"16 Gb/s, RJ 1, DJ 6, density 0.3, default setup (QX460)", SimulatedModel::QX460, "QX460-GPIB",
         EyeParameters{16e9, 1, 6, 31, 0.3}, false},
        // The same eye a fraction of a picosecond off the whole-picosecond grid of the delays: where the
        // points fall against the lower limit moves with it.
        {"8 Gb/s, RJ 2, DJ 15, centre 1.25 ps (QX318)", SimulatedModel::QX318, "QX318-GPIB",
         EyeParameters{8e9, 2, 15, 1.25}, false},
        {"8 Gb/s, RJ 2, DJ 15, centre 1.5 ps (QX318)", SimulatedModel::QX318, "QX318-GPIB",
         EyeParameters{8e9, 2, 15, 1.5}, false},
        {"8 Gb/s, RJ 2, DJ 15, centre 1.75 ps (QX318)", SimulatedModel::QX318, "QX318-GPIB",
         EyeParameters{8e9, 2, 15, 1.75}, false},
    };
    KelvaneLibrary kelvane;
    std::printf("| eye | runs | TJ below | RJ below | TJ holds mean | RJ holds mean | estimate within 2x |\n"
                "|---|---|---|---|---|---|---|\n");
    for (const Eye& e : eyes) {
        std::vector<Run> runs;
        for (int seed = 1; seed <= seeds; ++seed)
            runs.push_back(measure(e, static_cast<uint64_t>(seed), kelvane));
        const double n = static_cast<double>(runs.size());
        const auto mean = [&](double Run::*field) {
            return std::accumulate(runs.begin(), runs.end(), 0.0,
                                   [&](double sum, const Run& r) { return sum + r.*field; }) /
                   n;
        };
        const double meanTJ = mean(&Run::tj), meanRJ = mean(&Run::rj);
        int tjHeld = 0, rjHeld = 0, withinTwo = 0, available = 0;
        for (const Run& r : runs) {
            available += r.intervals.available;
            tjHeld += r.intervals.available && r.intervals.totalJitterPS.low <= meanTJ &&
                      meanTJ <= r.intervals.totalJitterPS.high;
            rjHeld += r.intervals.available && r.intervals.randomJitterSigmaPS.low <= meanRJ &&
                      meanRJ <= r.intervals.randomJitterSigmaPS.high;
            withinTwo += r.estimateRatio >= 0.5 && r.estimateRatio <= 2;
        }
        if (e.intervals)
            std::printf("| %s | %d | %.1f %% | %.1f %% | %.1f %% | %.1f %% | %.1f %% |\n", e.name, seeds,
                        100 * mean(&Run::tjBelow), 100 * mean(&Run::rjBelow), 100.0 * tjHeld / available,
                        100.0 * rjHeld / available, 100.0 * withinTwo / n);
        else
            std::printf("| %s | %d | | | | | %.1f %% |\n", e.name, seeds, 100.0 * withinTwo / n);
        std::fflush(stdout);
    }
    return 0;
}
