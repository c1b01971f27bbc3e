// SPDX-License-Identifier: MIT
// The printed report's text, from an example log read and fitted as the bathtub page does.
#include "ReportContent.h"

#include "BenchSession.h"
#include "IntervalText.h"
#include "NumberFormat.h"

#include <gtest/gtest.h>

namespace {

class ReportContentTest : public testing::Test {
protected:
    KelvaneLibrary kelvane;
    RecordingMessenger messages;
    std::vector<std::string> events;
    RecordingEvents page{events};
    MeasurementSession session{{kelvane, messages, std::nullopt}, page, page};
    const ProgramState& state = session.state();
    const std::string log = QUINDLE_EXAMPLES_DIR "/eye-10G-rj2ps-dj15ps.txt";

    ReportContentTest() { EXPECT_TRUE(session.readLogFile(log)); }

    ReportContent content() const { return reportContent(state, log, LocalDateTime{2026, 12, 8, 9, 5, 7}); }

    // The row with `caption`, in section `title` or, without one, in any but the best estimate's; none
    // when the report has no such row.
    static std::optional<ReportRow> row(const ReportContent& c, const std::string& caption,
                                        const std::string& title = {}) {
        for (const ReportSection& s : c.sections)
            if (title.empty() ? s.title != "Best Estimate" : s.title == title)
                for (const ReportRow& r : s.rows)
                    if (r.caption == caption)
                        return r;
        return std::nullopt;
    }
};

TEST_F(ReportContentTest, AFittedLogReportsItsFiguresIntervalsFitAndPoints) {
    const ReportContent c = content();
    EXPECT_EQ(c.printedAt, "2026-12-08 09:05:07");
    const std::pair<const char*, const char*> rows[] = {{"TJ (ps):", "42.88"},
                                                        {"DJ (ps):", "12.54"},
                                                        {"Fit:", "standard fit"},
                                                        {"Results for BER:", "1.00E-12"},
                                                        {"Log File:", "eye-10G-rj2ps-dj15ps.txt"},
                                                        {"Sigma Left:", "2.21"},
                                                        {"Extrapolated (decades):", "4.32"}};
    for (const auto& [caption, value] : rows)
        EXPECT_EQ(row(c, caption).value_or(ReportRow{}).value, value) << caption;
    // The best estimate beside the standard fit, with its intervals, and what it assumes in the notes.
    EXPECT_EQ(row(c, "Fit:", "Best Estimate")->value, "Gaussian tails, density fitted");
    const BestEstimate& best = state.best;
    ASSERT_TRUE(best.available && best.qualified.intervals.available);
    EXPECT_EQ(row(c, "TJ (ps):", "Best Estimate")->value, formatGrouped(best.qualified.fit.totalJitterPS, 2));
    EXPECT_EQ(row(c, "Eye opening (ps):", "Best Estimate")->interval,
              intervalText(best.qualified.intervals.eyeOpeningPS));
    ASSERT_EQ(c.notes.size(), 3u);
    EXPECT_TRUE(
        c.notes[0].starts_with("The best estimate (Gaussian tails, density fitted) assumes each edge"));
    EXPECT_TRUE(c.notes[1].starts_with("The standard fit reads TJ ")) << c.notes[1];
    ASSERT_TRUE(state.intervals.available);
    EXPECT_EQ(row(c, "TJ (ps):")->interval, intervalText(state.intervals.totalJitterPS));
    EXPECT_EQ(row(c, "RJ sigma (ps):")->interval, intervalText(state.intervals.randomJitterSigmaPS));
    EXPECT_TRUE(row(c, "TJ (UI):")->interval.empty());
    EXPECT_TRUE(c.warnings.empty());

    ASSERT_EQ(c.pointTables.size(), 2u);
    ASSERT_EQ(c.pointTables[0].rows.size(), 6u);
    ASSERT_EQ(c.pointTables[1].rows.size(), 7u);
    // -36 ps, 13 ps after the eye crossing at -49 ps, in a 100 ps bit period.
    EXPECT_EQ(c.pointTables[0].rows[0], (std::array<std::string, 4>{"01", "-36", "0.1300", "7.44E-04"}));
    EXPECT_EQ(c.pointTables[1].rows[6][0], "07");
}

TEST_F(ReportContentTest, AFitWithoutFiguresSaysWhyInsteadOfFigures) {
    session.pickExtrapolationLimit(0); // 1e-3: above the first points, no curve crosses it
    ASSERT_FALSE(hasJitterFigures(state.fit));
    const ReportContent c = content();
    for (const char* figure : {"TJ (ps):", "DJ (ps):", "RJ sigma (ps):", "Eye Opening (ps):"})
        EXPECT_FALSE(row(c, figure)) << figure;
    EXPECT_FALSE(row(c, "Extrapolated (decades):"));
    EXPECT_EQ(c.warnings, std::vector<std::string>{noJitterFiguresText(state.fit)});
    EXPECT_TRUE(c.intervalNote.empty());
}

// The instrument that measured a run is named by its reply and resource; a file read while it is still
// connected is not its measurement, and names no instrument.
TEST_F(ReportContentTest, TheInstrumentThatMeasuredIsNamedNeverTheOneConnected) {
    BenchSession bench(kelvane, SimulatedModel::QX460, "QX460-GPIB");
    bench.run();
    ReportContent c = reportContent(bench.session.state(), "", {});
    EXPECT_EQ(row(c, "BERT Connection:")->value, "QX460-GPIB");
    EXPECT_NE(row(c, "Identification:")->value.find("QX460"), std::string::npos);
    EXPECT_EQ(row(c, "VISA Resource:")->value, "GPIB0::17::INSTR");
    EXPECT_EQ(row(c, "Start Edges:")->value, "Auto Align");
    EXPECT_EQ(row(c, "Log File:")->value, "not logged");

    ASSERT_TRUE(bench.session.readLogFile(log));
    c = reportContent(bench.session.state(), log, {});
    for (const char* caption :
         {"BERT Connection:", "Identification:", "VISA Resource:", "Start Edges:", "Back To Back Mode:"})
        EXPECT_EQ(row(c, caption)->value, "not recorded in the log file") << caption;
}

} // namespace
