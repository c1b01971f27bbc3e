// SPDX-License-Identifier: MIT
// The start of the plotting program, against small scripts standing in for it.
#include "PlotProgram.h"

#include "FigurePlotJson.h"
#include "TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

namespace {

using namespace std::chrono_literals;

FigurePlotData samplePlot() {
    FigurePlotData plot;
    plot.xTitle = "lane \"A\"";
    plot.yTitle = "TJ (ps)";
    plot.groupTitle = "board";
    plot.categories = {"north", "south"};
    plot.skipped = 2;
    plot.series = {{"1", {{0, 23.5625, true, 21.0, 25.1}, {1, 0.1 + 0.2, false, 0, 0}}},
                   {"2", {{1, -1e-300}}}};
    return plot;
}

// Writes a shell script into the temporary directory and makes it owner-executable, so its path
// can be given as the plotting program.
std::string script(const TempDir& dir, const std::string& body) {
    const std::string path = dir.file("fake-plot");
    writeFile(path, "#!/bin/sh\n" + body + "\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
}

TEST(PlotProgramTest, HandsThePlotOnStandardInputAndTheFileAfterTheOptions) {
    TempDir dir;
    // The script exits 3 unless its first argument is "--" and copies standard input into its
    // second argument, so the file matches only when the plot came on standard input and the
    // output name followed the options.
    const std::string program = script(dir, "[ \"$1\" = -- ] || exit 3\ncat > \"$2\"");
    std::ostringstream notices;
    EXPECT_EQ(drawWithPlotProgram(samplePlot(), dir.file("-out.png"), program, 10s, notices), "");
    EXPECT_EQ(figurePlotFromJson(readFile(dir.file("-out.png"))), samplePlot());
    EXPECT_EQ(notices.str(), "");
    // A JSON object with most fields absent is refused rather than read as a default plot.
    EXPECT_THROW(figurePlotFromJson(R"({"xTitle": "x"})"), std::invalid_argument);
}

TEST(PlotProgramTest, AFailureIsTheProgramsLastWordOrHowItEnded) {
    const struct {
        std::string body;
        std::chrono::milliseconds limit;
        std::string problem;
        std::string notices;
    } cases[] = {
        {"echo 'a notice' >&2; echo 'Cannot write the plot to x.png' >&2; exit 1", 10s,
         "Cannot write the plot to x.png", "a notice\n"},
        {"echo 'a notice' >&2", 10s, "", "a notice\n"},
        {"exit 4", 10s, "fake-plot failed with exit status 4", ""},
        {"echo 'a notice' >&2; kill -9 $$", 10s, "fake-plot ended on signal 9 (Killed)", "a notice\n"},
        {"exec sleep 30", 0ms, "fake-plot did not finish the plot within 0 s", ""},
    };
    // A fresh directory per case keeps one case's output file from reaching the next; the cases
    // show that the last standard-error line of a failing run is the problem and the earlier lines
    // go to the notices, while a run that exits 0 gives no problem even if it wrote to standard
    // error.
    for (const auto& c : cases) {
        TempDir dir;
        std::ostringstream notices;
        EXPECT_EQ(
            drawWithPlotProgram(samplePlot(), dir.file("out.png"), script(dir, c.body), c.limit, notices),
            c.problem)
            << c.body;
        EXPECT_EQ(notices.str(), c.notices) << c.body;
    }
    std::ostringstream notices;
    EXPECT_EQ(drawWithPlotProgram(samplePlot(), "out.png", "/no/such/quindle-plot", 10s, notices),
              "Cannot draw the plot: the plotting program /no/such/quindle-plot is missing");
}

} // namespace
