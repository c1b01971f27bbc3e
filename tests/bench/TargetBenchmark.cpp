// SPDX-License-Identifier: MIT
// Measuring until the TJ interval reaches a target, against a scan set up to reach the same width and
// against the least time any schedule could take. For each eye (the default bench's and the accuracy
// survey's) and seed it runs the setup page's defaults twice, accumulations in full and decided early, and
// then two targets per eye: a half and a quarter of the mean half width of the best estimate's 95 % TJ
// interval the early default scan gives. Per eye and target it prints how many runs reached the target
// among those that did not spend the time allowed, how often the interval held the eye's true TJ, the
// mean and most instrument time, the mean half width, the mean TJ less the truth, and how often the
// time-left estimate before the first point and at the first reading after the scan was within a factor of
// two of the time the run then took (the latter among the runs that read on after the scan). Beside each
// target it sets the cheapest scan with accumulations in full from the setup page's lists (errors, lower
// limit, step; the rest default) whose mean half width is no wider, and the bound tj_bound computes.
//
// The search for that scan: every setup of the lists is run on 5 seeds (QUINDLE_SCREEN_SEEDS); the
// setups whose mean half width over those is within 25 % of a target are taken in the order of their mean
// time and confirmed over all seeds, the first confirmed one being the answer; each confirmation that
// fails is printed.
//   target_benchmark [SEEDS [EYE]]   EYE: only the eyes whose name holds this text
// With QUINDLE_TARGET_DETAIL set, each run of a target that did not reach it, or whose interval missed the
// truth, is described on standard error with its readings after the scan; every run when it is "all".
// QUINDLE_TARGET_TRACE=SEED:PS follows one run to ±PS of each eye chosen instead, reading by reading.
#include "TargetSchedule.h"
#include "TjBoundModel.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr double kTargetBER = 1e-12;

struct Eye {
    std::string name;
    SimulatedModel model;
    const char* key;
    EyeParameters eye;
    int minPointsPerEdge = 4;
};

// What a run changes from the setup page's defaults.
struct Setup {
    bool decideEarly = true;
    double targetPS = 0;
    int errors = 10;
    double lowerLimit = 1e-8;
    int stepPS = 1;
};

struct Run {
    bool figures = false; // the best estimate has an interval
    double seconds = 0;   // instrument time from Run to the end
    double tjPS = 0;      // the best estimate's TJ
    double halfWidthPS = 0;
    bool holdsTruth = false;
    bool reached = false;   // the half width is within the target
    bool spentTime = false; // the target was not reached and the time allowed was spent
    bool failed = false;    // the run ended on a fault
    // The time-left estimate over the time the run then took: before the first point and at the first
    // reading after the scan; none where there was no such estimate.
    std::optional<double> beforeRatio, refinementRatio;
    std::vector<ScanReading> refinementReadings;
};

Run measure(const Eye& e, const Setup& setup, uint64_t seed, KelvaneLibrary& kelvane) {
    BenchSession b(kelvane, e.model, e.key, e.eye, seed);
    SetupParameters& s = b.events.setup;
    s.minPointsPerEdge = static_cast<int16_t>(e.minPointsPerEdge);
    s.decideEarly = setup.decideEarly;
    s.targetTJPS = setup.targetPS;
    s.errorsPerPoint = static_cast<int16_t>(setup.errors);
    s.lowerBERLimit = setup.lowerLimit;
    s.stepSizePS = static_cast<int16_t>(setup.stepPS);
    const double maxTime = s.maxTimeSec;
    struct Seen {
        double clockSec;
        std::optional<double> seconds;
    };
    std::optional<Seen> before, refining;
    size_t logSeen = 0;
    bool inRefinement = false;
    size_t refinementStart = SIZE_MAX;
    b.events.onTimeLeft = [&](std::optional<double> seconds, bool beforeFirstPoint) {
        if (beforeFirstPoint && !before)
            before = Seen{b.bench.clock().seconds(), seconds};
        for (; logSeen < b.log.size() && !inRefinement; ++logSeen)
            inRefinement = b.log[logSeen] == "status \"measuring to the target\"";
        if (inRefinement && !refining) {
            refining = Seen{b.bench.clock().seconds(), seconds};
            refinementStart = b.events.readings.size(); // the refinement's first reading follows
        }
    };
    const double started = b.bench.clock().seconds();
    b.run();
    Run run;
    const double ended = b.bench.clock().seconds();
    run.seconds = ended - started;
    const BestEstimate& best = b.session.state().best;
    const FitIntervals& i = best.qualified.intervals;
    run.figures = best.available && i.available;
    if (run.figures) {
        const double truth = eye_truth::totalJitterPS(EyeModel(e.eye), kTargetBER);
        run.tjPS = best.qualified.fit.totalJitterPS;
        run.halfWidthPS = (i.totalJitterPS.high - i.totalJitterPS.low) / 2;
        run.holdsTruth = i.totalJitterPS.low <= truth && truth <= i.totalJitterPS.high;
        run.reached = setup.targetPS > 0 && run.halfWidthPS <= setup.targetPS;
    }
    run.spentTime = setup.targetPS > 0 && !run.reached && run.seconds >= maxTime;
    run.failed = b.session.runOutcome().end == RunEnd::Failed;
    if (run.failed && setup.targetPS > 0 && !std::getenv("QUINDLE_TARGET_DETAIL"))
        std::fprintf(stderr, "%s, target ±%.3f ps, seed %llu: %s\n", e.name.c_str(), setup.targetPS,
                     static_cast<unsigned long long>(seed), b.session.runOutcome().reason.c_str());
    const auto ratio = [&](const std::optional<Seen>& seen) -> std::optional<double> {
        if (!seen || !seen->seconds || !(ended - seen->clockSec > 0))
            return std::nullopt;
        return *seen->seconds / (ended - seen->clockSec);
    };
    run.beforeRatio = ratio(before);
    run.refinementRatio = ratio(refining);
    if (refinementStart < b.events.readings.size())
        run.refinementReadings.assign(b.events.readings.begin() +
                                          static_cast<std::ptrdiff_t>(refinementStart),
                                      b.events.readings.end());
    return run;
}

struct Summary {
    int runs = 0, figures = 0, holds = 0, reached = 0, notSpent = 0, beforeWithin = 0, refineWithin = 0,
        refineSeen = 0, failed = 0;
    double seconds = 0, mostSeconds = 0, halfWidth = 0, tjError = 0;

    void add(const Run& r, double truth) {
        ++runs;
        seconds += r.seconds;
        mostSeconds = std::max(mostSeconds, r.seconds);
        notSpent += !r.spentTime;
        failed += r.failed;
        reached += r.reached;
        const auto within = [](const std::optional<double>& x) { return x && *x >= 0.5 && *x <= 2; };
        beforeWithin += within(r.beforeRatio);
        refineWithin += within(r.refinementRatio);
        refineSeen += r.refinementRatio.has_value();
        if (!r.figures)
            return;
        ++figures;
        holds += r.holdsTruth;
        halfWidth += r.halfWidthPS;
        tjError += r.tjPS - truth;
    }
    double meanSeconds() const { return seconds / std::max(1, runs); }
    double meanHalfWidth() const { return figures ? halfWidth / figures : HUGE_VAL; }
};

std::string percent(int part, int whole) {
    char text[32];
    if (whole == 0)
        return "–";
    std::snprintf(text, sizeof text, "%.0f %%", 100.0 * part / whole);
    return text;
}

// The share of the runs that reached the target among those that did not spend the time allowed, and how
// many of them failed.
std::string reached(const Summary& m) {
    std::string text = percent(m.reached, m.notSpent);
    if (m.failed > 0)
        text += " (" + std::to_string(m.failed) + " failed)";
    return text;
}

// Runs' times in s up to ten minutes: the tables compare them.
std::string duration(double seconds) {
    return tj_bound::duration(seconds, 600);
}

std::string setupText(const Setup& s) {
    char text[64];
    std::snprintf(text, sizeof text, "%d errors, to %.0e, %d ps", s.errors, s.lowerLimit, s.stepPS);
    return text;
}

void describe(const Eye& e, uint64_t seed, double targetPS, const Run& r, double truth) {
    std::fprintf(
        stderr, "%s, target ±%.3f ps, seed %llu: %.1f s, TJ %.3f ps (truth %.3f), half width %.3f ps, %s%s\n",
        e.name.c_str(), targetPS, static_cast<unsigned long long>(seed), r.seconds, r.tjPS, truth,
        r.halfWidthPS,
        r.reached     ? "reached"
        : r.spentTime ? "time spent"
                      : "not reached",
        r.holdsTruth ? "" : ", misses the truth");
    for (const ScanReading& x : r.refinementReadings)
        std::fprintf(stderr, "  %s %d ps %s: %g errors in %.4g bits, %.1f s\n", edgeName(x.edge), x.delayPS,
                     kindName(x.kind), x.errors, x.bits, x.seconds);
}

// Follows one run to `targetPS` on standard error: at each estimate of the time left after the scan, the
// reading the run took last, the best estimate's interval over what it has counted, and the half width
// the tails' information gives for the same counts (the run's own schedule).
void trace(const Eye& e, double targetPS, uint64_t seed, KelvaneLibrary& kelvane) {
    BenchSession b(kelvane, e.model, e.key, e.eye, seed);
    SetupParameters& s = b.events.setup;
    s.minPointsPerEdge = static_cast<int16_t>(e.minPointsPerEdge);
    s.targetTJPS = targetPS;
    const double truth = eye_truth::totalJitterPS(EyeModel(e.eye), kTargetBER);
    std::fprintf(stderr, "%s, target ±%.3f ps, seed %llu, true TJ %.3f ps\n", e.name.c_str(), targetPS,
                 static_cast<unsigned long long>(seed), truth);
    size_t shown = 0;
    bool scanned = false;
    const auto show = [&](std::optional<double> left) {
        const ProgramState& state = b.session.state();
        for (; shown < b.events.readings.size(); ++shown) {
            const ScanReading& x = b.events.readings[shown];
            std::fprintf(stderr, "  %s %s %d ps %s: %g errors in %.4g bits, %.1f s\n", edgeName(x.edge),
                         scanned ? "read" : "scan", x.delayPS, kindName(x.kind), x.errors, x.bits, x.seconds);
        }
        scanned = true;
        const MeasurementRecord& r = state.record;
        const FitOutcome fit =
            BathtubFit(kelvane).fit(r, fitMethodNamed(kDensityFitKey), false, state.errorCounts);
        const BestEstimate best = bestEstimate(r, state.errorCounts, 0.5, {}, kelvane, 1000);
        const FitIntervals& i = best.qualified.intervals;
        double informed = HUGE_VAL;
        if (fit.hasFigures()) {
            const FitResults& f = fit.results;
            TargetPlan plan;
            plan.extrapolationBER = r.setup.extrapolationLimit;
            std::vector<int> none;
            TargetSchedule schedule(
                plan, EdgeTail{ScanEdge::Left, f.leftMeanPS, f.leftSigmaPS, f.leftDensity},
                EdgeTail{ScanEdge::Right, f.rightMeanPS, f.rightSigmaPS, f.rightDensity}, none, none);
            for (int k = 0; k < r.leftPointCount; ++k)
                schedule.addBits(ScanEdge::Left, r.leftEdgePoints[k][0],
                                 state.errorCounts.left[size_t(k)].bits);
            for (int k = 0; k < r.rightPointCount; ++k)
                schedule.addBits(ScanEdge::Right, r.rightEdgePoints[k][0],
                                 state.errorCounts.right[size_t(k)].bits);
            informed = 1.959963984540054 * std::sqrt(schedule.tjVariance());
        }
        std::fprintf(stderr,
                     "  at %.1f s (%d + %d points): best TJ %.3f ps, interval %.3f ... %.3f (±%.3f ps), "
                     "information ±%.3f ps, bootstrap over information %.2f; time left estimated %.1f s\n",
                     b.bench.clock().seconds(), r.leftPointCount, r.rightPointCount,
                     best.qualified.fit.totalJitterPS, i.totalJitterPS.low, i.totalJitterPS.high,
                     (i.totalJitterPS.high - i.totalJitterPS.low) / 2, informed,
                     (i.totalJitterPS.high - i.totalJitterPS.low) / 2 / informed, left.value_or(-1));
    };
    size_t logSeen = 0;
    bool inRefinement = false;
    b.events.onTimeLeft = [&](std::optional<double> left, bool) {
        for (; logSeen < b.log.size() && !inRefinement; ++logSeen)
            inRefinement = b.log[logSeen] == "status \"measuring to the target\"";
        if (inRefinement)
            show(left);
    };
    b.run();
    show(std::nullopt);
    std::fprintf(stderr, "  ended at %.1f s\n", b.bench.clock().seconds());
    for (const std::string& text : b.messages.texts())
        std::fprintf(stderr, "  message: %s\n", text.c_str());
    if (!b.session.runOutcome().reason.empty())
        std::fprintf(stderr, "  the run ended: %s\n", b.session.runOutcome().reason.c_str());
}

Eye fromSurvey(const SurveyEye& s) {
    return {s.name, s.model, s.key, s.eye, s.minPointsPerEdge};
}

// The setups of the setup page's lists: errors, lower limit and step, the rest default.
std::vector<Setup> scanSetups() {
    std::vector<Setup> setups;
    for (const int errors : {10, 100, 1000})
        for (int exponent = 4; exponent <= 12; ++exponent)
            for (int step = 1; step <= 10; ++step)
                setups.push_back({false, 0, errors, std::pow(10.0, -exponent), step});
    return setups;
}

} // namespace

int main(int argc, char** argv) {
    const int seeds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 100;
    const std::string only = argc > 2 ? argv[2] : "";
    const int screenSeeds =
        std::getenv("QUINDLE_SCREEN_SEEDS") ? std::max(1, std::atoi(std::getenv("QUINDLE_SCREEN_SEEDS"))) : 5;
    const char* detailed = std::getenv("QUINDLE_TARGET_DETAIL");
    const bool detail = detailed != nullptr, everyRun = detail && std::string(detailed) == "all";
    std::vector<Eye> eyes = {{"10 Gb/s, RJ 2, DJ 15, density 0.5, QX460 (the default bench)",
                              SimulatedModel::QX460, "QX460-GPIB", EyeParameters{10e9, 2, 15, 51, 0.5}}};
    for (const SurveyEye& s : surveyEyes())
        eyes.push_back(fromSurvey(s));

    KelvaneLibrary kelvane;
    if (const char* traced = std::getenv("QUINDLE_TARGET_TRACE")) {
        // SEED:TARGET_PS for the eyes chosen: one run followed reading by reading, and nothing else.
        const uint64_t seed = std::strtoull(traced, nullptr, 10);
        const char* colon = std::strchr(traced, ':');
        for (const Eye& e : eyes)
            if (e.name.find(only) != std::string::npos && colon)
                trace(e, std::atof(colon + 1), seed, kelvane);
        return 0;
    }
    std::printf("| eye | run | reached | holds true TJ | time (mean) | time (most) | half width | TJ - truth "
                "| estimate before, within 2x | at the first refinement, within 2x | cheapest scan as narrow "
                "| its time | over the scan | over the bound |\n"
                "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    std::fflush(stdout);
    for (const Eye& e : eyes) {
        if (e.name.find(only) == std::string::npos)
            continue;
        const double truth = eye_truth::totalJitterPS(EyeModel(e.eye), kTargetBER);
        const auto row = [&](const std::string& what, const Summary& m, const std::string& rest) {
            char tjError[32];
            std::snprintf(tjError, sizeof tjError, "%+.3f ps", m.figures ? m.tjError / m.figures : 0.0);
            char half[32];
            std::snprintf(half, sizeof half, "±%.3f ps", m.meanHalfWidth());
            std::printf("| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |%s\n", e.name.c_str(),
                        what.c_str(), rest.empty() ? "–" : reached(m).c_str(),
                        percent(m.holds, m.figures).c_str(), duration(m.meanSeconds()).c_str(),
                        duration(m.mostSeconds).c_str(), half, tjError,
                        percent(m.beforeWithin, m.runs).c_str(),
                        rest.empty() ? "–" : percent(m.refineWithin, m.refineSeen).c_str(),
                        rest.empty() ? " – | – | – | – |" : rest.c_str());
            std::fflush(stdout);
        };
        Summary full, early;
        for (int seed = 1; seed <= seeds; ++seed) {
            full.add(measure(e, {false}, static_cast<uint64_t>(seed), kelvane), truth);
            early.add(measure(e, {true}, static_cast<uint64_t>(seed), kelvane), truth);
        }
        row("scan, accumulations in full", full, "");
        row("scan, decided early", early, "");

        const double defaultHalf = early.meanHalfWidth();
        const std::vector<double> targets = {defaultHalf / 2, defaultHalf / 4};
        std::fprintf(stderr, "%s: the default scan's mean half width ±%.3f ps; targets ±%.3f and ±%.3f ps\n",
                     e.name.c_str(), defaultHalf, targets[0], targets[1]);

        // The scans: every setup screened, then the candidates confirmed in the order of their time.
        struct Screened {
            Setup setup;
            Summary summary;
        };
        std::vector<Screened> screened;
        for (const Setup& s : scanSetups()) {
            Summary m;
            for (int seed = 1; seed <= screenSeeds; ++seed)
                m.add(measure(e, s, static_cast<uint64_t>(seed), kelvane), truth);
            screened.push_back({s, m});
        }
        std::sort(screened.begin(), screened.end(), [](const Screened& a, const Screened& b) {
            return a.summary.meanSeconds() < b.summary.meanSeconds();
        });
        std::map<std::tuple<int, double, int>, Summary> confirmed;
        const auto cheapestScan = [&](double targetPS) -> std::optional<std::pair<Setup, Summary>> {
            for (const Screened& c : screened) {
                if (!(c.summary.figures == c.summary.runs && c.summary.meanHalfWidth() <= 1.25 * targetPS))
                    continue;
                const auto key = std::make_tuple(c.setup.errors, c.setup.lowerLimit, c.setup.stepPS);
                if (!confirmed.contains(key)) {
                    Summary m;
                    for (int seed = 1; seed <= seeds; ++seed)
                        m.add(measure(e, c.setup, static_cast<uint64_t>(seed), kelvane), truth);
                    confirmed[key] = m;
                }
                const Summary& m = confirmed[key];
                if (m.figures == m.runs && m.meanHalfWidth() <= targetPS)
                    return std::make_pair(c.setup, m);
                std::fprintf(stderr, "%s, ±%.3f ps: %s screened ±%.3f ps over %d seeds, ±%.3f ps over %d\n",
                             e.name.c_str(), targetPS, setupText(c.setup).c_str(), c.summary.meanHalfWidth(),
                             screenSeeds, m.meanHalfWidth(), m.figures);
            }
            return std::nullopt;
        };

        const tj_bound::EyeEdges edges = tj_bound::edgesOf(e.eye, kelvane);
        const tj_bound::EdgeDesign left = tj_bound::designEdge(
            edges.left, tj_bound::gridOf(edges.left, e.eye, edges.bitPeriodPS), e.eye.dataRateHz);
        const tj_bound::EdgeDesign right = tj_bound::designEdge(
            edges.right, tj_bound::gridOf(edges.right, e.eye, edges.bitPeriodPS), e.eye.dataRateHz);
        const SurveyEye asSurvey{e.name.c_str(), e.model, e.key, e.eye, e.minPointsPerEdge};
        const double preparation = tj_bound::preparationSeconds(asSurvey, kelvane);
        const double heartbeat = findInstrumentModel(e.key)->heartbeatSec.value();

        for (const double targetPS : targets) {
            Summary m;
            for (int seed = 1; seed <= seeds; ++seed) {
                const Run r = measure(e, {true, targetPS}, static_cast<uint64_t>(seed), kelvane);
                m.add(r, truth);
                if (everyRun || (detail && (!r.reached || !r.holdsTruth)))
                    describe(e, static_cast<uint64_t>(seed), targetPS, r, truth);
            }
            const tj_bound::Bound bound = tj_bound::boundFor(left, right, heartbeat, preparation, targetPS);
            const auto scan = cheapestScan(targetPS);
            char rest[256];
            if (scan)
                std::snprintf(rest, sizeof rest, " %s (±%.3f ps, holds %s) | %s | %.2f | %.2f |",
                              setupText(scan->first).c_str(), scan->second.meanHalfWidth(),
                              percent(scan->second.holds, scan->second.figures).c_str(),
                              duration(scan->second.meanSeconds()).c_str(),
                              m.meanSeconds() / scan->second.meanSeconds(), m.meanSeconds() / bound.totalSec);
            else
                std::snprintf(rest, sizeof rest, " none as narrow | – | – | %.2f |",
                              m.meanSeconds() / bound.totalSec);
            char what[64];
            std::snprintf(what, sizeof what, "target ±%.3f ps", targetPS);
            row(what, m, rest);
        }
    }
    return 0;
}
