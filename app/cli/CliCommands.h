// SPDX-License-Identifier: MIT
// The commands of quindle-cli. Exit status: 0 when no error message was shown, 1 when one was, 2 for a
// usage error.
#pragma once

#include "ResultsCommand.h"

// `renderPlot` draws `results plot`; the program hands the plot to the plotting program beside it.
int runCli(int argc, char** argv, const PlotRenderer& renderPlot);

// Flushes standard output; false, after saying so on standard error, when it could not be written
// (a full disk, a closed pipe), so that a command does not report success for output that was lost.
bool flushStandardOutput();
