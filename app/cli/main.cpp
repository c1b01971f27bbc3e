// SPDX-License-Identifier: MIT
// quindle-cli: measurements and the analysis of stored ones without the desktop program.
#include "CliCommands.h"
#include "PlotProgram.h"

#include <csignal>
#include <iostream>

int main(int argc, char** argv) {
    // Output into a closed pipe fails like any other write, which every command reports with exit status
    // 1, instead of ending the program part way: before a measurement is logged, or without a word.
    std::signal(SIGPIPE, SIG_IGN);
    return runCli(argc, argv, [](const FigurePlotData& plot, const std::string& path) {
        return drawWithPlotProgram(plot, path, plotProgramBeside(), kPlotTimeLimit, std::cerr);
    });
}
