// SPDX-License-Identifier: MIT
// The program-wide state, created once and passed by reference to every part that reads or writes it.
#pragma once

#include "ConnectionState.h"
#include "FitIntervals.h"
#include "FitMethod.h"
#include "FitResults.h"
#include "GoodnessOfFit.h"
#include "MeasurementRecord.h"
#include "QualifiedFit.h"

#include <map>
#include <string>
#include <vector>

// Which instrument measured the record on show, as far as anything says: a run of this session knows it,
// a store knows what it recorded, a log file records none of it (every field empty).
struct MeasurementOrigin {
    // Whether the record's start-edge and back-to-back flags are the run's own: a run's, or a store's
    // record of one. A log file holds neither.
    bool flagsKnown = false;
    std::string connectionType; // "QX460-GPIB", or as the store records it ("simulated", "socket")
    std::string identification; // the instrument's reply to its identification query
    std::string resource;       // the VISA resource it was reached at: "GPIB0::17::INSTR"
    std::string address;        // the GPIB address, or the LAN or USB resource string as given
    // What the run was labelled with (DUT, lane, temperature, operator), as the setup page or a store
    // gives it.
    std::map<std::string, std::string> labels;
};

struct ProgramState {
    MeasurementRecord record;
    FitResults fit;
    ConnectionState connection;
    FitMethod fitMethod; // the user's choice for the session; not part of a log file
    // Errors counted for each stored point by the session's last run; not known for a file read back.
    ErrorCounts errorCounts;
    // The 95 % intervals of the last fit.
    FitIntervals intervals;
    // The goodness of fit of each edge of the last fit.
    GoodnessOfFit goodness{};
    // The same points by the other fit (besideFitMethod of fitMethod): the standard fit beside an exact
    // one, and the exact one beside the standard fit.
    QualifiedFit beside{};
    // The most faithful fit the points support, whichever fit the user chose.
    BestEstimate best;
    MeasurementOrigin origin;
};

// The origin of a run about to start with the instrument `connection` holds.
MeasurementOrigin runOrigin(const ConnectionState& connection);

// What stands in place of a value the log file does not hold.
inline constexpr const char* kNotInLogFile = "not recorded in the log file";

// Why a run's points are too few for the fit, and which setting would give it enough: how many points
// each edge got and how many the fit needs; empty when both edges have enough.
std::string pointsShortfallText(const MeasurementRecord& record, const FitMethod& method,
                                bool stopped = false);

// The counts behind the intervals and the goodness of fit: the run's, or for a file's points the fewest
// they can have been measured with.
ErrorCounts countsFor(const ProgramState& state, KelvaneLibrary& kelvane);

// The intervals of the fit the state holds, by `resamples` refits: from the counts of the run that
// measured it, or the least counts a file's points can have had.
FitIntervals intervalsFor(const ProgramState& state, KelvaneLibrary& kelvane, int resamples = 1000);

// The user's fit as qualified in the state.
QualifiedFit chosenFit(const ProgramState& state);

// The standard fit and the exact fit of the two the state holds, the user's and the one beside it.
struct FitPair {
    QualifiedFit standard;
    QualifiedFit exact; // the exact Gaussian fit, or the density-fitted one when that is the user's
};
FitPair fitPair(const ProgramState& state);

// What may be wrong with the figures, each a sentence without a box to click away: an edge the best
// estimate's Gaussian tail does not describe, and an exact fit whose assumed transition density the
// points contradict. Empty when there is nothing to warn of.
std::vector<std::string> fitWarnings(const ProgramState& state);

// What the figures mean, beside them and never an alarm: how far the user's fit reads from the best
// estimate, and what the standard fit's chi-square measures.
std::vector<std::string> fitNotes(const ProgramState& state);
