// SPDX-License-Identifier: MIT
// Starts the plotting program for `quindle-cli results plot`: the plot is drawn by a program of its own,
// so that the command line loads no Qt and no display library and runs on a bench without them.
#pragma once

#include <chrono>
#include <iosfwd>
#include <string>

struct FigurePlotData;

// The plotting program's name, looked for in the folder of the running program.
inline constexpr const char* kPlotProgramName = "quindle-plot";

// How long a plot may take before the plotting program is stopped.
inline constexpr std::chrono::seconds kPlotTimeLimit{60};

// The plotting program beside the running program; its name alone when that folder is unknown.
std::string plotProgramBeside();

// Runs `program -- path` with the plot as JSON on its standard input and waits at most `limit` for it.
// Returns an empty string when it wrote the plot, otherwise why not: the last line the program said on
// its standard error, or how it ended. Whatever else it said is passed on to `notices` line by line.
std::string drawWithPlotProgram(const FigurePlotData& plot, const std::string& path,
                                const std::string& program, std::chrono::milliseconds limit,
                                std::ostream& notices);
