// SPDX-License-Identifier: MIT
// Which simulated instruments stand at which addresses, from the default bench or a small text file.
#pragma once

#include "SimulatedBench.h"

#include <string>

// A QX460 at 17, a QX318 at 18 and a QX316 at 19, all looking at one 10 Gb/s eye with 2 ps RJ and
// 15 ps DJ.
void placeDefaultBench(SimulatedBench& bench);

// Places the instruments a bench file describes, one per line:
//   ADDRESS MODEL [key=value ...]
// MODEL is QX318, QX460 or QX316, or described:PATH for an instrument that answers the commands of the
// model description at PATH (relative to the bench file's folder); a description that cannot be read
// is a mistake of its line, named with the description's own error. Keys: rate (Hz), rj (ps, sigma), dj (ps,
// peak to peak), djshape (dualdirac, sine or uniform), center (ps, instrument delay at the eye centre),
// density (transition density of both edges), densityleft and densityright (of one edge), seed; faults:
// noanswer, writefail, garbage, empty, alignnever, alignfail, gatenever, delayoffset=PS, idn="TEXT", and
// after=N to let the faults start only once N commands were handled; silentfor=S silentafter=N to take no
// command and answer nothing for S virtual seconds once N commands were handled. Blank lines and lines
// starting with # are ignored. Every number is checked for range (docs/simulated-bench.md). Throws
// std::runtime_error naming the line of a mistake.
void placeBenchFile(SimulatedBench& bench, const std::string& path);

// The same from text already read; relative description paths are taken from `folder`, or from the
// working directory when it is empty.
void placeBenchText(SimulatedBench& bench, const std::string& text, const std::string& folder = "");
