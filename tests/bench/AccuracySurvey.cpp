// SPDX-License-Identifier: MIT
// How close the figures come to the truth: whole default measurements of several simulated eyes, many
// seeds each, every measurement fitted with each fit. Prints, per eye and fit, the bias and spread of TJ,
// DJ and RJ sigma against the eye's true figures and how often the 95 % intervals hold the truth and the
// method's own mean; then, per eye, how often a default run shows a warning, how often an exact fit at an
// assumed density of 0.5 warns that the points contradict it, which fit the best estimate was, and how
// often the intervals of the same points read back from a log are at least as wide as the run's own.
// A program that measures and prints, not a test: tests/bench/accuracy.sh runs it and writes
// docs/accuracy.md.
//   accuracy_survey [SEEDS [EYE]]   EYE: only the eyes whose name holds this text
#include "BenchSession.h"
#include "EyeTruth.h"
#include "SurveyEyes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Truth {
    double tj, dj, rjSigma;
};

struct Sample {
    double value = 0;
    Interval interval;
};

// The figures of one fit over all seeds.
struct Series {
    std::vector<Sample> tj, dj, rj;
    int noFigures = 0;
    int noInterval = 0;

    void add(const FitResults& f, const FitIntervals& i) {
        if (!hasJitterFigures(f)) {
            ++noFigures;
            return;
        }
        if (!i.available) {
            ++noInterval;
            return;
        }
        tj.push_back({f.totalJitterPS, i.totalJitterPS});
        dj.push_back({f.deterministicJitterPS, i.deterministicJitterPS});
        rj.push_back({f.randomJitterSigmaPS, i.randomJitterSigmaPS});
    }
    void append(const Series& other) {
        tj.insert(tj.end(), other.tj.begin(), other.tj.end());
        dj.insert(dj.end(), other.dj.begin(), other.dj.end());
        rj.insert(rj.end(), other.rj.begin(), other.rj.end());
        noFigures += other.noFigures;
        noInterval += other.noInterval;
    }
};

double mean(const std::vector<Sample>& s) {
    double sum = 0;
    for (const Sample& x : s)
        sum += x.value;
    return sum / static_cast<double>(s.size());
}

double spread(const std::vector<Sample>& s) {
    const double m = mean(s);
    double sum = 0;
    for (const Sample& x : s)
        sum += (x.value - m) * (x.value - m);
    return std::sqrt(sum / static_cast<double>(s.size() - 1));
}

// The share of intervals that hold `value`, in per cent.
double held(const std::vector<Sample>& s, double value) {
    int n = 0;
    for (const Sample& x : s)
        n += x.interval.low <= value && value <= x.interval.high;
    return 100.0 * n / static_cast<double>(s.size());
}

double width(const Interval& i) {
    return i.high - i.low;
}

// The rows of one eye: the fits' series, and the counts behind the second table.
enum FitRow { Standard, ExactTrue, ExactAssumed, Best, kFitRows };
constexpr const char* kFitRowNames[kFitRows] = {"standard", "exact, true density", "exact, assumed 0.5",
                                                "best estimate"};

struct EyeTally {
    Series series[kFitRows];
    int runs = 0;
    int defaultWarned = 0;     // default runs with a warning on the figures
    int densityWarned = 0;     // exact fits at 0.5 that warned the points contradict it
    int bestDensity = 0;       // best estimates by the density-fitted tails
    int bestExact = 0;         // by the exact fit at the assumed density
    int readBack = 0;          // runs whose log read back gave both fits an interval
    int readBackWider = 0;     // of those, the standard fit's interval at least as wide as the run's
    int readBackBestWider = 0; // the best estimate's
    double limit = 0;

    void append(const EyeTally& o) {
        for (int k = 0; k < kFitRows; ++k)
            series[k].append(o.series[k]);
        runs += o.runs;
        defaultWarned += o.defaultWarned;
        densityWarned += o.densityWarned;
        bestDensity += o.bestDensity;
        bestExact += o.bestExact;
        readBack += o.readBack;
        readBackWider += o.readBackWider;
        readBackBestWider += o.readBackBestWider;
        limit = o.limit;
    }
};

void measureSeed(const SurveyEye& eye, uint64_t seed, KelvaneLibrary& kelvane, EyeTally& t) {
    BenchSession b(kelvane, eye.model, eye.key, eye.eye, seed);
    b.events.setup.minPointsPerEdge = static_cast<int16_t>(eye.minPointsPerEdge);
    b.run();
    const ProgramState& s = b.session.state();
    t.limit = s.record.setup.extrapolationLimit;
    ++t.runs;
    t.series[Standard].add(s.fit, s.intervals);
    const BestEstimate& best = s.best;
    t.series[Best].add(best.qualified.fit, best.qualified.intervals);
    if (best.available)
        ++(best.qualified.method.densityFitted ? t.bestDensity : t.bestExact);
    t.defaultWarned += !fitWarnings(s).empty();

    // The same points as a log gives them back: no counts, only the fewest each point can have had. The
    // fit is the user's choice; the file's session keeps the run's.
    RecordingMessenger messages;
    std::vector<std::string> log;
    RecordingEvents events(log);
    MeasurementSession file({kelvane, messages, std::nullopt}, events, events);
    file.adoptMeasurement(s.record);
    const ProgramState& f = file.state();
    if (s.intervals.available && f.intervals.available && best.qualified.intervals.available &&
        f.best.qualified.intervals.available) {
        ++t.readBack;
        t.readBackWider += width(f.intervals.totalJitterPS) >= width(s.intervals.totalJitterPS);
        t.readBackBestWider +=
            width(f.best.qualified.intervals.totalJitterPS) >= width(best.qualified.intervals.totalJitterPS);
    }

    b.session.chooseFitMethod(fitMethodNamed(kExactFitKey, eye.eye.transitionDensity));
    t.series[ExactTrue].add(s.fit, s.intervals);
    b.session.chooseFitMethod(fitMethodNamed(kExactFitKey, 0.5));
    t.series[ExactAssumed].add(s.fit, s.intervals);
    t.densityWarned += !densityContradictionWarning(s.fitMethod, s.best).empty();
}

EyeTally surveyEye(const SurveyEye& eye, int seeds) {
    // Two threads, each with its own sessions: the seeds are independent.
    constexpr int kThreads = 2;
    std::vector<EyeTally> tallies(kThreads);
    std::vector<std::thread> threads;
    for (int w = 0; w < kThreads; ++w)
        threads.emplace_back([&, w] {
            KelvaneLibrary kelvane;
            for (int seed = 1 + w; seed <= seeds; seed += kThreads)
                measureSeed(eye, static_cast<uint64_t>(seed), kelvane, tallies[static_cast<size_t>(w)]);
        });
    for (std::thread& t : threads)
        t.join();
    EyeTally all;
    for (const EyeTally& t : tallies)
        all.append(t);
    return all;
}

double percent(int part, int whole) {
    return whole > 0 ? 100.0 * part / whole : 0;
}

constexpr const char* kHelpSummaryMark = "<!-- the help's summary -->";

// One fit's figures on one eye, against the truth.
struct Row {
    bool dualDirac = false;
    int fit = 0;
    double tjBias = 0, djBiasSigmas = 0, rjBias = 0; // per cent, RJ sigmas, per cent
    double heldTJ = 0, heldDJ = 0, heldRJ = 0;       // per cent of runs
};

// "a to b" of a figure over some rows, with its sign and unit.
std::string range(const std::vector<Row>& rows, double Row::*figure, const char* format) {
    double low = 1e300, high = -1e300;
    for (const Row& r : rows) {
        low = std::min(low, r.*figure);
        high = std::max(high, r.*figure);
    }
    char a[32], b[32];
    std::snprintf(a, sizeof a, format, low);
    std::snprintf(b, sizeof b, format, high);
    return std::string(a) == b ? a : std::string(a) + " to " + b;
}

// The summary the help shows, as rows of an HTML table: per fit, the ranges over the dual-Dirac eyes,
// then each other eye's TJ bias; and the rates of the warnings.
void printHelpSummary(const std::vector<Row>& rows, const std::vector<std::pair<std::string, Row>>& others,
                      double quietLeast, double contradictionWarned, double readBackLeast,
                      double readBackBestLeast) {
    std::printf("<tr><th align=\"left\">Fit</th><th align=\"left\">TJ, mean against the truth</th>"
                "<th align=\"left\">RJ sigma</th><th align=\"left\">DJ, in RJ sigmas</th>"
                "<th align=\"left\">95 %% intervals that hold the true TJ / DJ / RJ sigma</th></tr>\n");
    for (int k = 0; k < kFitRows; ++k) {
        std::vector<Row> of;
        for (const Row& r : rows)
            if (r.fit == k && r.dualDirac)
                of.push_back(r);
        if (of.empty())
            continue;
        std::printf("<tr><td>%s</td><td>%s %%</td><td>%s %%</td><td>%s</td><td>%s / %s / %s %%</td></tr>\n",
                    kFitRowNames[k], range(of, &Row::tjBias, "%+.2f").c_str(),
                    range(of, &Row::rjBias, "%+.1f").c_str(), range(of, &Row::djBiasSigmas, "%+.2f").c_str(),
                    range(of, &Row::heldTJ, "%.0f").c_str(), range(of, &Row::heldDJ, "%.0f").c_str(),
                    range(of, &Row::heldRJ, "%.0f").c_str());
    }
    std::string other;
    for (const auto& [eye, r] : others)
        other += (other.empty() ? "" : "; ") + eye + ", " + kFitRowNames[r.fit] + ": TJ " +
                 range({r}, &Row::tjBias, "%+.2f") + " %, truth held " + range({r}, &Row::heldTJ, "%.0f") +
                 " %";
    std::printf("<tr><td colspan=\"5\">Other DJ shapes: %s.</td></tr>\n", other.c_str());
    std::printf(
        "<tr><td colspan=\"5\">On every dual-Dirac eye at least %.1f %% of default runs show no warning; "
        "an exact fit at an assumed density of 0.5 on the eye of density 0.2 warns that the points "
        "contradict it in %.1f %% of runs; a log read back gives the standard fit an interval at least as "
        "wide as its run's in at least %.1f %% of runs on every eye, the best estimate in at least %.1f "
        "%%.</td></tr>\n",
        quietLeast, contradictionWarned, readBackLeast, readBackBestLeast);
}

} // namespace

int main(int argc, char** argv) {
    const int seeds = argc > 1 ? std::stoi(argv[1]) : 400;
    const std::string only = argc > 2 ? argv[2] : "";
    std::vector<std::string> warningRows;
    std::vector<Row> rows;
    std::vector<std::pair<std::string, Row>> others;
    double quietLeast = 100, contradictionWarned = 0, readBackLeast = 100, readBackBestLeast = 100;
    std::printf("| eye | fit | runs | TJ true | TJ bias | TJ spread | DJ bias | RJ sigma bias | "
                "truth held: TJ / DJ / RJ | mean held: TJ / DJ / RJ |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
    for (const SurveyEye& eye : surveyEyes()) {
        if (std::string(eye.name).find(only) == std::string::npos)
            continue;
        const EyeTally t = surveyEye(eye, seeds);
        const Truth truth{eye_truth::totalJitterPS(EyeModel(eye.eye), t.limit), eye.eye.djPS,
                          eye.eye.rjSigmaPS};
        const bool dualDirac = eye.eye.djShape == DjShape::DualDirac;
        for (int k = 0; k < kFitRows; ++k) {
            // At an eye's own density of 0.5 the assumed density is the true one: the row would repeat.
            if (k == ExactAssumed && eye.eye.transitionDensity == 0.5)
                continue;
            const Series& s = t.series[k];
            std::string runs = std::to_string(s.tj.size());
            if (s.noFigures + s.noInterval > 0)
                runs += " (" + std::to_string(s.noFigures) + " no figures, " + std::to_string(s.noInterval) +
                        " no interval)";
            if (s.tj.size() < 2) {
                std::printf("| %s | %s | %s | | | | | | | |\n", eye.name, kFitRowNames[k], runs.c_str());
                continue;
            }
            Row r{dualDirac,
                  k,
                  100 * (mean(s.tj) - truth.tj) / truth.tj,
                  (mean(s.dj) - truth.dj) / truth.rjSigma,
                  100 * (mean(s.rj) - truth.rjSigma) / truth.rjSigma,
                  held(s.tj, truth.tj),
                  held(s.dj, truth.dj),
                  held(s.rj, truth.rjSigma)};
            rows.push_back(r);
            if (!dualDirac && k == Best)
                others.emplace_back(eye.eye.djShape == DjShape::Sine ? "sinusoidal DJ" : "uniform DJ", r);
            std::printf("| %s | %s | %s | %.2f ps | %+.2f %% | %.2f %% | %+.2f sigma | %+.1f %% | "
                        "%.0f / %.0f / %.0f %% | %.0f / %.0f / %.0f %% |\n",
                        eye.name, kFitRowNames[k], runs.c_str(), truth.tj, r.tjBias,
                        100 * spread(s.tj) / truth.tj, r.djBiasSigmas, r.rjBias, r.heldTJ, r.heldDJ, r.heldRJ,
                        held(s.tj, mean(s.tj)), held(s.dj, mean(s.dj)), held(s.rj, mean(s.rj)));
            std::fflush(stdout);
        }
        if (dualDirac)
            quietLeast = std::min(quietLeast, percent(t.runs - t.defaultWarned, t.runs));
        if (eye.eye.transitionDensity == 0.2)
            contradictionWarned = percent(t.densityWarned, t.runs);
        readBackLeast = std::min(readBackLeast, percent(t.readBackWider, t.readBack));
        readBackBestLeast = std::min(readBackBestLeast, percent(t.readBackBestWider, t.readBack));
        char row[512];
        std::snprintf(row, sizeof row, "| %s | %d | %.1f %% | %.1f %% | %d / %d / %d | %.1f / %.1f %% |",
                      eye.name, t.runs, percent(t.runs - t.defaultWarned, t.runs),
                      percent(t.densityWarned, t.runs), t.bestDensity, t.bestExact,
                      t.runs - t.bestDensity - t.bestExact, percent(t.readBackWider, t.readBack),
                      percent(t.readBackBestWider, t.readBack));
        warningRows.push_back(row);
    }
    std::printf("\n| eye | runs | default runs without a warning | exact fit at 0.5 warns of the density | "
                "best estimate: density fitted / exact at 0.5 / none | read back at least as wide: standard "
                "/ best |\n");
    std::printf("|---|---|---|---|---|---|\n");
    for (const std::string& row : warningRows)
        std::printf("%s\n", row.c_str());
    // What the help shows, after a line of its own that the script splits the output at.
    std::printf("\n%s\n", kHelpSummaryMark);
    printHelpSummary(rows, others, quietLeast, contradictionWarned, readBackLeast, readBackBestLeast);
    return 0;
}
