// SPDX-License-Identifier: MIT
// What ending accumulations once decided saves: for each eye and seed, one whole measurement with every
// accumulation run in full and one with those decided early, on the same seed and otherwise the setup
// page's defaults. Per eye it prints in how many runs both measured the same delays and kept the same
// readings, in how many the early run took longer, the mean instrument time of each and the cut, the share
// of the full runs' time spent on accumulations that were discarded, and how well the time-left estimate
// held in the early runs: before the first point within a factor of two of the time the scan took, and
// halfway within 30 % of the time that remained. A run that differs is described on standard error.
//   early_decision_benchmark [SEEDS [EYE]]   EYE: only the eyes whose name holds this text
#include "BenchSession.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

struct Eye {
    std::string name;
    SimulatedModel model;
    const char* key;
    EyeParameters eye;
    std::function<void(SetupParameters&)> setup = {}; // changes to the setup page's defaults
};

struct TimeLeftSeen {
    double clockSec = 0;
    std::optional<double> seconds;
    bool beforeFirstPoint = false;
};

struct Run {
    std::vector<ScanReading> readings;
    double seconds = 0;          // instrument time of the whole run
    double discardedSeconds = 0; // of that, on accumulations that were neither drawn nor stored as measured
    std::vector<TimeLeftSeen> timeLeft;
};

Run measure(const Eye& e, uint64_t seed, bool early, KelvaneLibrary& kelvane) {
    BenchSession b(kelvane, e.model, e.key, e.eye, seed);
    if (e.setup)
        e.setup(b.events.setup);
    b.events.setup.decideEarly = early;
    Run run;
    b.events.onTimeLeft = [&](std::optional<double> seconds, bool beforeFirstPoint) {
        run.timeLeft.push_back({b.bench.clock().seconds(), seconds, beforeFirstPoint});
    };
    b.run();
    for (const std::string& text : b.messages.texts())
        std::fprintf(stderr, "%s, seed %llu, %s: %s\n", e.name.c_str(), static_cast<unsigned long long>(seed),
                     early ? "early" : "full", text.c_str());
    run.readings = b.events.readings;
    run.seconds = b.bench.clock().seconds();
    for (const ScanReading& r : run.readings)
        if (r.kind == ReadingKind::Accumulated && r.verdict != ReadingVerdict::Accepted)
            run.discardedSeconds += r.seconds;
    return run;
}

void describe(const ScanReading& r) {
    std::fprintf(stderr, "%s %d ps, %s %s, BER %.3g (%g errors in %.4g bits), %s%s, %.1f s\n",
                 edgeName(r.edge), r.delayPS, kindName(r.kind), verdictName(r.verdict), r.ber, r.errors,
                 r.bits, r.stored ? "stored" : "not stored", r.decidedEarly ? ", decided early" : "",
                 r.seconds);
}

// Whether both runs measured the same delays and took the same readings; one decided early may read
// another BER, below the floor as its full accumulation. The first difference goes to standard error.
bool sameReadings(const Eye& e, uint64_t seed, const Run& full, const Run& early) {
    for (size_t i = 0; i < std::max(full.readings.size(), early.readings.size()); ++i) {
        const ScanReading* f = i < full.readings.size() ? &full.readings[i] : nullptr;
        const ScanReading* d = i < early.readings.size() ? &early.readings[i] : nullptr;
        if (f && d && f->edge == d->edge && f->delayPS == d->delayPS && f->verdict == d->verdict &&
            f->stored == d->stored && (d->decidedEarly || f->ber == d->ber))
            continue;
        std::fprintf(stderr, "%s, seed %llu: reading %zu of %zu in full, %zu early differs\n", e.name.c_str(),
                     static_cast<unsigned long long>(seed), i, full.readings.size(), early.readings.size());
        std::fprintf(stderr, "  full:  ");
        if (f)
            describe(*f);
        else
            std::fprintf(stderr, "none\n");
        std::fprintf(stderr, "  early: ");
        if (d)
            describe(*d);
        else
            std::fprintf(stderr, "none\n");
        return false;
    }
    return true;
}

// The estimate before the first point over the time the scan took, and the estimate halfway through over
// the time that remained then, less one; none when the run showed no such estimate.
struct EstimateErrors {
    std::optional<double> beforeRatio;
    std::optional<double> halfwayError;
};

EstimateErrors estimateErrors(const std::vector<TimeLeftSeen>& seen) {
    EstimateErrors result;
    if (seen.size() < 2 || !seen.front().beforeFirstPoint || !seen.front().seconds)
        return result;
    const double start = seen.front().clockSec, end = seen.back().clockSec, took = end - start;
    if (!(took > 0))
        return result;
    result.beforeRatio = *seen.front().seconds / took;
    for (const TimeLeftSeen& s : seen)
        if (s.seconds && !s.beforeFirstPoint && s.clockSec - start >= took / 2) {
            if (end - s.clockSec > 0)
                result.halfwayError = *s.seconds / (end - s.clockSec) - 1;
            break;
        }
    return result;
}

const char* modelName(SimulatedModel model) {
    switch (model) {
    case SimulatedModel::QX460:
        return "QX460";
    case SimulatedModel::QX318:
        return "QX318";
    case SimulatedModel::QX316:
        return "QX316";
    }
    return "?";
}

// The eye centred as the default bench places it, `offsetPS` off the middle of the instrument's delay
// range: the QX460's delay runs over one bit period, the others' around 0.
Eye placed(std::string name, SimulatedModel model, const char* key, EyeParameters eye,
           std::function<void(SetupParameters&)> setup = {}, double offsetPS = 1.0) {
    eye.eyeCenterPS = (model == SimulatedModel::QX460 ? 1e12 / eye.dataRateHz / 2 : 0) + offsetPS;
    return {std::move(name), model, key, eye, std::move(setup)};
}

std::vector<Eye> eyes() {
    const auto minPoints = [](int16_t points) {
        return [points](SetupParameters& s) { s.minPointsPerEdge = points; };
    };
    return {
        // The default bench's eye on each instrument.
        placed("10 Gb/s, RJ 2, DJ 15 (default bench)", SimulatedModel::QX460, "QX460-GPIB", {10e9, 2, 15}),
        placed("10 Gb/s, RJ 2, DJ 15 (default bench)", SimulatedModel::QX318, "QX318-GPIB", {10e9, 2, 15}),
        placed("10 Gb/s, RJ 2, DJ 15 (default bench)", SimulatedModel::QX316, "QX316-GPIB", {10e9, 2, 15}),
        // The eyes of the accuracy survey.
        placed("2.5 Gb/s, RJ 4.8, DJ 38, density 0.75", SimulatedModel::QX460, "QX460-GPIB",
               {2.5e9, 4.8, 38, 0, 0.75}),
        placed("5 Gb/s, RJ 3, DJ 20, density 0.6", SimulatedModel::QX318, "QX318-GPIB", {5e9, 3, 20, 0, 0.6}),
        placed("6.25 Gb/s, RJ 2.5, DJ 25, density 0.2", SimulatedModel::QX318, "QX318-GPIB",
               {6.25e9, 2.5, 25, 0, 0.2}),
        placed("8 Gb/s, RJ 2, DJ 10, density 0.5", SimulatedModel::QX318, "QX318-GPIB", {8e9, 2, 10, 0, 0.5}),
        placed("10 Gb/s, RJ 2, DJ 15, density 0.5", SimulatedModel::QX316, "QX316-GPIB",
               {10e9, 2, 15, 0, 0.5}),
        placed("12.5 Gb/s, RJ 1.5, DJ 12, density 1", SimulatedModel::QX460, "QX460-GPIB",
               {12.5e9, 1.5, 12, 0, 1}),
        placed("16 Gb/s, RJ 1, DJ 6, density 0.3, 3 points an edge", SimulatedModel::QX460, "QX460-GPIB",
               {16e9, 1, 6, 0, 0.3}, minPoints(3)),
        placed("10 Gb/s, RJ 1, sinusoidal DJ 20, density 0.5", SimulatedModel::QX318, "QX318-GPIB",
               {10e9, 1, 20, 0, 0.5, DjShape::Sine}),
        placed("4 Gb/s, RJ 3, uniform DJ 40, density 0.4", SimulatedModel::QX316, "QX316-GPIB",
               {4e9, 3, 40, 0, 0.4, DjShape::Uniform}),
        // Steep eyes: small RJ against the 1 ps step, centred where the step before an edge's last reading
        // lies just above the lower limit, so that the last reading tends to lie far below a tenth of it.
        // A quarter of a picosecond either way can put the last reading above the floor instead.
        placed("steep: 16 Gb/s, RJ 1, DJ 6, centre 1.75 ps", SimulatedModel::QX460, "QX460-GPIB",
               {16e9, 1, 6}, {}, 1.75),
        placed("steep: 10 Gb/s, RJ 1, DJ 15, centre 1.25 ps", SimulatedModel::QX318, "QX318-GPIB",
               {10e9, 1, 15}, {}, 1.25),
        placed("steep: 25 Gb/s, RJ 0.7, DJ 8, centre 1.5 ps", SimulatedModel::QX460, "QX460-GPIB",
               {25e9, 0.7, 8}, {}, 1.5),
        // A shallower floor with a short accumulation.
        placed("10 Gb/s, RJ 2, DJ 15, to 1e-10, 30 s", SimulatedModel::QX318, "QX318-GPIB", {10e9, 2, 15},
               [](SetupParameters& s) {
                   s.lowerBERLimit = 1e-10;
                   s.maxAccumTimeSec = 30;
               }),
    };
}

} // namespace

int main(int argc, char** argv) {
    const int seeds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const std::string only = argc > 2 ? argv[2] : "";
    KelvaneLibrary kelvane;
    std::printf(
        "| eye | model | runs | same delays and readings | early longer | full (mean) | early (mean) | cut "
        "| full on discarded | estimate within 2x | halfway within 30 %% |\n"
        "|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (const Eye& e : eyes()) {
        if (e.name.find(only) == std::string::npos)
            continue;
        int same = 0, longer = 0, withinTwo = 0, withinThirty = 0;
        double fullSec = 0, earlySec = 0, discardedSec = 0;
        for (int seed = 1; seed <= seeds; ++seed) {
            const uint64_t s = static_cast<uint64_t>(seed);
            const Run full = measure(e, s, false, kelvane);
            const Run early = measure(e, s, true, kelvane);
            same += sameReadings(e, s, full, early);
            if (early.seconds > full.seconds) {
                ++longer;
                std::fprintf(stderr, "%s, seed %llu: early took %.1f s, full %.1f s\n", e.name.c_str(),
                             static_cast<unsigned long long>(seed), early.seconds, full.seconds);
            }
            fullSec += full.seconds;
            earlySec += early.seconds;
            discardedSec += full.discardedSeconds;
            const EstimateErrors estimate = estimateErrors(early.timeLeft);
            withinTwo += estimate.beforeRatio && *estimate.beforeRatio >= 0.5 && *estimate.beforeRatio <= 2;
            withinThirty += estimate.halfwayError && std::fabs(*estimate.halfwayError) <= 0.3;
        }
        const double n = seeds;
        std::printf(
            "| %s | %s | %d | %.1f %% | %d | %.1f s | %.1f s | %.1f %% | %.1f %% | %.1f %% | %.1f %% |\n",
            e.name.c_str(), modelName(e.model), seeds, 100.0 * same / n, longer, fullSec / n, earlySec / n,
            100.0 * (1 - earlySec / fullSec), 100.0 * discardedSec / fullSec, 100.0 * withinTwo / n,
            100.0 * withinThirty / n);
        std::fflush(stdout);
    }
    return 0;
}
