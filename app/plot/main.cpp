// SPDX-License-Identifier: MIT
// quindle-plot: draws the plot `quindle-cli results plot` hands it on standard input into a PNG or PDF
// file, so that the command line itself loads no Qt and no display library.
#include "FigurePlotJson.h"
#include "ResultsPlot.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <iostream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
    CLI::App app{"quindle-plot: draws a results plot, read as JSON from standard input, into a file"};
    std::string outFile;
    app.add_option("OUT", outFile, "The .png or .pdf file to write")->required();
    CLI11_PARSE(app, argc, argv);
    try {
        const std::string text{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
        if (const std::string problem = renderResultsPlot(figurePlotFromJson(text), outFile);
            !problem.empty()) {
            std::fprintf(stderr, "%s\n", problem.c_str());
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quindle-plot: %s\n", e.what());
        return 1;
    }
    return 0;
}
