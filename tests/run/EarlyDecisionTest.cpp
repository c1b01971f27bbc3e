// SPDX-License-Identifier: MIT
// Accumulations decided early: the same delays measured and the same readings kept as in full, never
// longer, and what was decided is proven below the floor by its own counts.
#include "BenchSession.h"

#include <gtest/gtest.h>

namespace {

// What one scan leaves behind: the readings it took and the seconds on the bench's clock when it
// ended.
struct ScanRun {
    std::vector<ScanReading> readings;
    double seconds = 0;
};

// Runs one session with the given seed and early decision on or off, and expects no messages;
// calling it twice with the same seed lets the two runs be compared reading by reading.
ScanRun measure(SimulatedModel model, const char* key, const EyeParameters& eye, uint64_t seed, bool early) {
    KelvaneLibrary kelvane;
    BenchSession b(kelvane, model, key, eye, seed);
    b.events.setup.decideEarly = early;
    b.run();
    EXPECT_TRUE(b.messages.messages().empty());
    return {b.events.readings, b.bench.clock().seconds()};
}

TEST(EarlyDecisionTest, EndsOnlyDiscardedAccumulationsAndNeverTakesLonger) {
    struct Case {
        SimulatedModel model;
        const char* key;
        EyeParameters eye;
    };
    const Case cases[] = {{SimulatedModel::QX460, "QX460-GPIB", EyeParameters{16e9, 1, 6, 31, 0.3}},
                          {SimulatedModel::QX318, "QX318-GPIB", EyeParameters{10e9, 2, 15, 1}}};
    int decided = 0;
    for (const Case& c : cases) {
        for (uint64_t seed = 1; seed <= 8; ++seed) {
            const ScanRun full = measure(c.model, c.key, c.eye, seed, false);
            const ScanRun early = measure(c.model, c.key, c.eye, seed, true);
            // Early decision may only save time in total, never add any.
            EXPECT_LE(early.seconds, full.seconds) << c.key << ", seed " << seed;
            ASSERT_EQ(early.readings.size(), full.readings.size()) << c.key << ", seed " << seed;
            for (size_t i = 0; i < full.readings.size(); ++i) {
                const ScanReading &e = early.readings[i], &f = full.readings[i];
                EXPECT_EQ(e.delayPS, f.delayPS);
                EXPECT_EQ(e.stored, f.stored);
                // Only a reading decided early may differ in BER from the full run.
                EXPECT_EQ(e.decidedEarly ? f.ber : e.ber, f.ber);
                EXPECT_FALSE(f.decidedEarly);
                // A reading decided early must be one the full run also found below the floor,
                // reached in less time than the full accumulation took.
                if (e.decidedEarly) {
                    ++decided;
                    EXPECT_EQ(e.verdict, ReadingVerdict::BelowFloor);
                    EXPECT_EQ(f.verdict, ReadingVerdict::BelowFloor);
                    EXPECT_TRUE(provenBelow(e.errors, e.bits, 1e-9)); // a tenth of the lower limit
                    EXPECT_LT(e.seconds, f.seconds);
                }
            }
        }
    }
    // Over the sixteen runs at least eight early decisions, so the checks above are not met
    // vacuously.
    EXPECT_GE(decided, 8);
}

} // namespace
