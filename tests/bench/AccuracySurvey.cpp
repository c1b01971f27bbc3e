// SPDX-License-Identifier: MIT
// How close the figures come to the truth: whole default measurements of several simulated eyes, many
// seeds each, every measurement fitted with each fit. Prints, per eye and fit, the bias and spread of TJ,
// DJ and RJ sigma against the eye's true figures, and how often the 95 % intervals hold the truth and the
// method's own mean. A program that measures and prints, not a test: tests/bench/accuracy.sh runs it and
// writes docs/accuracy.md.
//   accuracy_survey [SEEDS]
#include "BenchSession.h"
#include "EyeTruth.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct SurveyEye {
    const char* name;
    SimulatedModel model;
    const char* key;
    EyeParameters eye;
    int minPointsPerEdge = 4; // the setup page's default; a steep edge gets fewer points above 1e-8
};

EyeParameters dualDirac(double rateHz, double rj, double dj, double density) {
    EyeParameters e;
    e.dataRateHz = rateHz;
    e.rjSigmaPS = rj;
    e.djPS = dj;
    e.transitionDensity = density;
    // As the default bench places it: the QX460's delay runs over one bit period, the others' around 0.
    return e;
}

EyeParameters sinusoidal(double rateHz, double rj, double dj) {
    EyeParameters e = dualDirac(rateHz, rj, dj, 0.5);
    e.djShape = DjShape::Sine;
    return e;
}

std::vector<SurveyEye> surveyEyes() {
    std::vector<SurveyEye> eyes = {
        {"2.5 Gb/s, RJ 4.8, DJ 38, density 0.75, QX460", SimulatedModel::QX460, "QX460-GPIB",
         dualDirac(2.5e9, 4.8, 38, 0.75)},
        {"5 Gb/s, RJ 3, DJ 20, density 0.6, QX318", SimulatedModel::QX318, "QX318-GPIB",
         dualDirac(5e9, 3, 20, 0.6)},
        {"8 Gb/s, RJ 2, DJ 10, density 0.5, QX318", SimulatedModel::QX318, "QX318-GPIB",
         dualDirac(8e9, 2, 10, 0.5)},
        {"10 Gb/s, RJ 2, DJ 15, density 0.5, QX316", SimulatedModel::QX316, "QX316-GPIB",
         dualDirac(10e9, 2, 15, 0.5)},
        {"16 Gb/s, RJ 1, DJ 6, density 0.3, QX460, 3 points an edge", SimulatedModel::QX460, "QX460-GPIB",
         dualDirac(16e9, 1, 6, 0.3), 3},
        {"10 Gb/s, RJ 1, sinusoidal DJ 20, density 0.5, QX318", SimulatedModel::QX318, "QX318-GPIB",
         sinusoidal(10e9, 1, 20)},
    };
    for (SurveyEye& s : eyes) {
        const double ui = 1e12 / s.eye.dataRateHz;
        s.eye.eyeCenterPS = (s.model == SimulatedModel::QX460 ? ui / 2 : 0) + 1.0;
    }
    return eyes;
}

struct Truth {
    double tj, dj, rjSigma;
};

// The eye's TJ at `limit` by the bench's own convolution; its DJ peak to peak and RJ sigma.
Truth truthOf(const EyeParameters& eye, double limit) {
    return {eye_truth::totalJitterPS(EyeModel(eye), limit), eye.djPS, eye.rjSigmaPS};
}

struct Fit {
    const char* name;
    FitMethod method;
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

void add(Series& series, const ProgramState& state) {
    const FitResults& f = state.fit;
    if (!hasJitterFigures(f)) {
        ++series.noFigures;
        return;
    }
    if (!state.intervals.available) {
        ++series.noInterval;
        return;
    }
    const FitIntervals& i = state.intervals;
    series.tj.push_back({f.totalJitterPS, i.totalJitterPS});
    series.dj.push_back({f.deterministicJitterPS, i.deterministicJitterPS});
    series.rj.push_back({f.randomJitterSigmaPS, i.randomJitterSigmaPS});
}

} // namespace

int main(int argc, char** argv) {
    const int seeds = argc > 1 ? std::stoi(argv[1]) : 400;
    KelvaneLibrary kelvane;
    std::printf("| eye | fit | runs | TJ true | TJ bias | TJ spread | DJ bias | RJ sigma bias | "
                "truth held: TJ / DJ / RJ | mean held: TJ / DJ / RJ |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
    for (const SurveyEye& eye : surveyEyes()) {
        const double density = eye.eye.transitionDensity;
        const std::vector<Fit> fits = {
            {"standard", FitMethod{}},
            {"exact, true density", FitMethod{true, density}},
            {"density fitted", FitMethod{true, 0.5, true}},
        };
        std::vector<Series> series(fits.size());
        double limit = 0;
        for (int seed = 1; seed <= seeds; ++seed) {
            BenchSession b(kelvane, eye.model, eye.key, eye.eye, static_cast<uint64_t>(seed));
            b.events.setup.minPointsPerEdge = static_cast<int16_t>(eye.minPointsPerEdge);
            b.run();
            limit = b.session.record().setup.extrapolationLimit;
            for (size_t k = 0; k < fits.size(); ++k) {
                b.session.chooseFitMethod(fits[k].method);
                add(series[k], b.session.state());
            }
        }
        const Truth truth = truthOf(eye.eye, limit);
        for (size_t k = 0; k < fits.size(); ++k) {
            const Series& s = series[k];
            std::string runs = std::to_string(s.tj.size());
            if (s.noFigures + s.noInterval > 0)
                runs += " (" + std::to_string(s.noFigures) + " no figures, " + std::to_string(s.noInterval) +
                        " no interval)";
            if (s.tj.size() < 2) {
                std::printf("| %s | %s | %s | | | | | | | |\n", eye.name, fits[k].name, runs.c_str());
                continue;
            }
            const double tjBias = 100 * (mean(s.tj) - truth.tj) / truth.tj;
            const double tjSpread = 100 * spread(s.tj) / truth.tj;
            const double djBiasSigmas = (mean(s.dj) - truth.dj) / truth.rjSigma;
            const double rjBias = 100 * (mean(s.rj) - truth.rjSigma) / truth.rjSigma;
            std::printf("| %s | %s | %s | %.2f ps | %+.2f %% | %.2f %% | %+.2f sigma | %+.1f %% | "
                        "%.0f / %.0f / %.0f %% | %.0f / %.0f / %.0f %% |\n",
                        eye.name, fits[k].name, runs.c_str(), truth.tj, tjBias, tjSpread, djBiasSigmas,
                        rjBias, held(s.tj, truth.tj), held(s.dj, truth.dj), held(s.rj, truth.rjSigma),
                        held(s.tj, mean(s.tj)), held(s.dj, mean(s.dj)), held(s.rj, mean(s.rj)));
            std::fflush(stdout);
        }
    }
    return 0;
}
