// SPDX-License-Identifier: MIT
// The printed report's text, from an example log read and fitted as the bathtub page does.
#include "ReportContent.h"

#include "BenchSession.h"
#include "IntervalText.h"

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

    // The row with `caption`, in any section; none when the report has no such row.
    static std::optional<ReportRow> row(const ReportContent& c, const std::string& caption) {
        for (const ReportSection& s : c.sections)
            for (const ReportRow& r : s.rows)
                if (r.caption == caption)
                    return r;
        return std::nullopt;
    }
};

TEST_F(ReportContentTest, AFittedLogReportsItsFiguresIntervalsFitAndPoints) {
    const ReportContent c = content();
    EXPECT_EQ(c.printedAt, "2026-12-08 09:05:07");
    const std::pair<const char*, const char*> rows[] = {
        {"TJ (ps):", "42.88"},          {"DJ (ps):", "12.54"},
        {"Fit:", "standard fit"},       {"Results for BER:", "1.00E-12"},
        {"Start Edges:", "Auto Align"}, {"Log File:", "eye-10G-rj2ps-dj15ps.txt"},
        {"Identification:", "none"},    {"VISA Resource:", "none"},
        {"Sigma Left:", "2.21"},        {"Extrapolated (decades):", "4.32"}};
    for (const auto& [caption, value] : rows)
        EXPECT_EQ(row(c, caption).value_or(ReportRow{}).value, value) << caption;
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

TEST_F(ReportContentTest, AConnectedGpibTesterIsNamedByItsReplyAndResource) {
    const BenchSession bench(kelvane, SimulatedModel::QX460, "QX460-GPIB");
    const ReportContent c = reportContent(bench.session.state(), "", {});
    EXPECT_EQ(row(c, "BERT Connection:")->value, "QX460-GPIB");
    EXPECT_NE(row(c, "Identification:")->value.find("QX460"), std::string::npos);
    EXPECT_EQ(row(c, "VISA Resource:")->value, "GPIB0::17::INSTR");
    EXPECT_EQ(row(c, "Log File:")->value, "not logged");
}

} // namespace
