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

#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

struct SurveyEye {
    const char* name;
    SimulatedModel model;
    const char* key;
    EyeParameters eye;
    int minPointsPerEdge = 4; // the setup page's default; a steep edge gets fewer points above 1e-8
};

EyeParameters eyeOf(double rateHz, double rj, double dj, double density, DjShape shape = DjShape::DualDirac) {
    EyeParameters e;
    e.dataRateHz = rateHz;
    e.rjSigmaPS = rj;
    e.djPS = dj;
    e.transitionDensity = density;
    e.djShape = shape;
    return e;
}

std::vector<SurveyEye> surveyEyes() {
    std::vector<SurveyEye> eyes = {
        {"2.5 Gb/s, RJ 4.8, DJ 38, density 0.75, QX460", SimulatedModel::QX460, "QX460-GPIB",
         eyeOf(2.5e9, 4.8, 38, 0.75)},
        {"5 Gb/s, RJ 3, DJ 20, density 0.6, QX318", SimulatedModel::QX318, "QX318-GPIB",
         eyeOf(5e9, 3, 20, 0.6)},
        {"6.25 Gb/s, RJ 2.5, DJ 25, density 0.2, QX318", SimulatedModel::QX318, "QX318-GPIB",
         eyeOf(6.25e9, 2.5, 25, 0.2)},
        {"8 Gb/s, RJ 2, DJ 10, density 0.5, QX318", SimulatedModel::QX318, "QX318-GPIB",
         eyeOf(8e9, 2, 10, 0.5)},
        {"10 Gb/s, RJ 2, DJ 15, density 0.5, QX316", SimulatedModel::QX316, "QX316-GPIB",
         eyeOf(10e9, 2, 15, 0.5)},
        {"12.5 Gb/s, RJ 1.5, DJ 12, density 1, QX460", SimulatedModel::QX460, "QX460-GPIB",
         eyeOf(12.5e9, 1.5, 12, 1)},
        {"16 Gb/s, RJ 1, DJ 6, density 0.3, QX460, 3 points an edge", SimulatedModel::QX460, "QX460-GPIB",
         eyeOf(16e9, 1, 6, 0.3), 3},
        {"10 Gb/s, RJ 1, sinusoidal DJ 20, density 0.5, QX318", SimulatedModel::QX318, "QX318-GPIB",
         eyeOf(10e9, 1, 20, 0.5, DjShape::Sine)},
        {"4 Gb/s, RJ 3, uniform DJ 40, density 0.4, QX316", SimulatedModel::QX316, "QX316-GPIB",
         eyeOf(4e9, 3, 40, 0.4, DjShape::Uniform)},
    };
    for (SurveyEye& s : eyes) {
        const double ui = 1e12 / s.eye.dataRateHz;
        // As the default bench places it: the QX460's delay runs over one bit period, the others' around 0.
        s.eye.eyeCenterPS = (s.model == SimulatedModel::QX460 ? ui / 2 : 0) + 1.0;
    }
    return eyes;
}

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
    int defaultWarned = 0; // default runs with a warning on the figures
    int densityWarned = 0; // exact fits at 0.5 that warned the points contradict it
    int bestDensity = 0;   // best estimates by the density-fitted tails
    int bestExact = 0;     // by the exact fit at the assumed density
    int readBack = 0;      // runs whose log read back gave both fits an interval
    int readBackWider = 0; // of those, both intervals at least as wide as the run's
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
        t.readBackWider +=
            width(f.intervals.totalJitterPS) >= width(s.intervals.totalJitterPS) &&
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

} // namespace

int main(int argc, char** argv) {
    const int seeds = argc > 1 ? std::stoi(argv[1]) : 400;
    const std::string only = argc > 2 ? argv[2] : "";
    std::vector<std::string> warningRows;
    std::printf("| eye | fit | runs | TJ true | TJ bias | TJ spread | DJ bias | RJ sigma bias | "
                "truth held: TJ / DJ / RJ | mean held: TJ / DJ / RJ |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
    for (const SurveyEye& eye : surveyEyes()) {
        if (std::string(eye.name).find(only) == std::string::npos)
            continue;
        const EyeTally t = surveyEye(eye, seeds);
        const Truth truth{eye_truth::totalJitterPS(EyeModel(eye.eye), t.limit), eye.eye.djPS,
                          eye.eye.rjSigmaPS};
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
            const double tjBias = 100 * (mean(s.tj) - truth.tj) / truth.tj;
            const double tjSpread = 100 * spread(s.tj) / truth.tj;
            const double djBiasSigmas = (mean(s.dj) - truth.dj) / truth.rjSigma;
            const double rjBias = 100 * (mean(s.rj) - truth.rjSigma) / truth.rjSigma;
            std::printf("| %s | %s | %s | %.2f ps | %+.2f %% | %.2f %% | %+.2f sigma | %+.1f %% | "
                        "%.0f / %.0f / %.0f %% | %.0f / %.0f / %.0f %% |\n",
                        eye.name, kFitRowNames[k], runs.c_str(), truth.tj, tjBias, tjSpread, djBiasSigmas,
                        rjBias, held(s.tj, truth.tj), held(s.dj, truth.dj), held(s.rj, truth.rjSigma),
                        held(s.tj, mean(s.tj)), held(s.dj, mean(s.dj)), held(s.rj, mean(s.rj)));
            std::fflush(stdout);
        }
        char row[512];
        std::snprintf(row, sizeof row, "| %s | %d | %.1f %% | %.1f %% | %d / %d / %d | %.1f %% |", eye.name,
                      t.runs, percent(t.runs - t.defaultWarned, t.runs), percent(t.densityWarned, t.runs),
                      t.bestDensity, t.bestExact, t.runs - t.bestDensity - t.bestExact,
                      percent(t.readBackWider, t.readBack));
        warningRows.push_back(row);
    }
    std::printf("\n| eye | runs | default runs without a warning | exact fit at 0.5 warns of the density | "
                "best estimate: density fitted / exact at 0.5 / none | read back at least as wide |\n");
    std::printf("|---|---|---|---|---|---|\n");
    for (const std::string& row : warningRows)
        std::printf("%s\n", row.c_str());
    return 0;
}
