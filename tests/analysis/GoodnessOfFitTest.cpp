// SPDX-License-Identifier: MIT
// The goodness of fit: the chi-square tail against published critical values and closed forms, and the
// verdict on an edge a Gaussian tail describes and on one it does not.
#include "GoodnessOfFit.h"

#include "EyeTruth.h"
#include "FitFixture.h"
#include "GaussianTail.h"

#include <cmath>
#include <random>

namespace {

struct TailCase {
    double chiSquare;
    int dof;
    double pValue;
    double relativeTolerance;
};

// Critical values from the usual printed tables (three decimals), and even degrees of freedom, where
// the tail is exp(-x/2) times a finite sum, on both sides of x = dof, where the method changes.
TEST(ChiSquareTailTest, MatchesTablesAndClosedForms) {
    const auto evenTail = [](double x, int dof) {
        double term = 1, sum = 1;
        for (int k = 1; k < dof / 2; ++k)
            sum += term *= x / 2 / k;
        return std::exp(-x / 2) * sum;
    };
    const TailCase cases[] = {
        {3.841, 1, 0.05, 1e-3},
        {10.828, 1, 0.001, 1e-3},
        {6.635, 1, 0.01, 1e-3},
        {18.307, 10, 0.05, 1e-3},
        {23.209, 10, 0.01, 1e-3},
        {43.773, 30, 0.05, 1e-3},
        {124.342, 100, 0.05, 1e-3},
        {0.455, 1, 0.5, 1e-3},
        {2, 2, std::exp(-1.0), 1e-12},
        {3, 6, evenTail(3, 6), 1e-12},
        {80, 4, evenTail(80, 4), 1e-10},
        {20, 30, evenTail(20, 30), 1e-12},
        {1000, 8, evenTail(1000, 8), 1e-8},
    };
    for (const TailCase& c : cases)
        EXPECT_NEAR(chiSquareUpperTail(c.chiSquare, c.dof) / c.pValue, 1, c.relativeTolerance)
            << c.chiSquare << " with " << c.dof;
    EXPECT_EQ(chiSquareUpperTail(0, 3), 1);
}

class GoodnessOfFitTest : public FitFixture {
protected:
    ErrorCounts counts;

    // A scan of the walls of a 10 Gb/s eye whose BER at `distance` ps from the centre is `ber`, each
    // reading counting a Poisson number of errors about `errorsAt(ber)`, from a fixed seed.
    template <class Ber, class Errors> void measure(const Ber& ber, const Errors& errorsAt, unsigned seed) {
        std::mt19937_64 random(seed);
        const eye_truth::EyeScan scan = eye_truth::scanEye([&](double d) { return ber(std::fabs(d)); }, 10e9,
                                                           {}, eye_truth::poissonCounts(errorsAt, random));
        record = scan.record;
        counts = scan.counts;
        analyze(true);
    }
};

// A dual-Dirac wall: 15 ps DJ, 2 ps RJ, half the bits transitions, `distance` ps from the centre.
double dualDirac(double distance) {
    return 0.25 * gaussianTail((42.5 - distance) / 2);
}

// An exponential wall, as a Laplacian jitter gives: straight in ln BER, bent in Q.
double exponentialTail(double distance) {
    return 0.25 * std::exp((distance - 45) / 1.5);
}

// As many errors at every point, as accumulations give.
auto errors(double n) {
    return [n](double) { return n; };
}

// A delta reading over 0.1 s: a million errors high on the wall, tens at its foot.
double deltaErrors(double ber) {
    return std::max(10.0, ber * 1e9);
}

TEST_F(GoodnessOfFitTest, PassesAGaussianEdgeWithItsOwnNoiseAndFlagsABentOne) {
    method = FitMethod{true, 0.5};
    for (unsigned seed = 1; seed <= 10; ++seed) {
        if (seed % 2)
            measure(dualDirac, errors(100), seed);
        else
            measure(dualDirac, deltaErrors, seed);
        const GoodnessOfFit g = goodnessOfFit(record, outcome, method, counts, kelvane);
        for (const EdgeGoodness& edge : {g.left, g.right}) {
            ASSERT_TRUE(edge.known) << seed;
            EXPECT_EQ(edge.dof, record.leftPointCount - 2);
            EXPECT_GT(edge.pValue, kPoorFitPValue) << seed << ": chi-square " << edge.chiSquare;
        }
        EXPECT_EQ(poorFitWarning("left edge", g.left), "");
    }
    // A density fitted per edge takes a third degree of freedom.
    method.densityFitted = true;
    EXPECT_EQ(goodnessOfFit(record, outcome, method, counts, kelvane).left.dof, record.leftPointCount - 3);
    // The standard fit's quick Q shows against a thousand errors a point: its own approximation.
    method = FitMethod{};
    measure(dualDirac, errors(1000), 7);
    EXPECT_LT(goodnessOfFit(record, outcome, method, counts, kelvane).left.pValue, kPoorFitPValue);

    method = FitMethod{true, 0.5};
    measure(exponentialTail, errors(100), 1);
    const GoodnessOfFit bent = goodnessOfFit(record, outcome, method, counts, kelvane);
    EXPECT_LT(bent.right.pValue, 1e-6) << bent.right.chiSquare;
    EXPECT_EQ(poorFitWarning("right edge", bent.right)
                  .rfind("right edge: the Gaussian tail does not describe this edge's points (p = ", 0),
              0u);
}

} // namespace
