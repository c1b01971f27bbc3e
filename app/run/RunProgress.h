// SPDX-License-Identifier: MIT
// A run's progress as a front end shows it: a bar that moves through the instrument's preparation, both
// edges and the fit without jumps, and a time left that counts down on the run's own clock, follows the
// scan's estimate without swinging with every point, and never reads 0:00 before the end. Also the texts
// that say what the instrument is doing and what a stopped run holds.
#pragma once

#include "ScanReading.h"

#include <optional>
#include <string>

class RunProgress {
public:
    // A preparation is taken to last this long, s, until the instrument has shown its own.
    static constexpr double kFirstPreparationSec = 4;
    // Before the end the time left reads at least this, s: a run that outlasts its estimate is not over.
    static constexpr double kLeastSecondsLeft = 1;
    // The bar's highest value before the end, percent.
    static constexpr int kHighestBeforeEnd = 99;

    // A run began at `nowSec` (the run's clock, s): the instrument is being prepared, which is expected
    // to take `preparationSec`, and the scan after it `scanSec` where the eye is known from before.
    void preparing(double nowSec, double preparationSec, std::optional<double> scanSec);
    // The scan's estimate of its time left, s, made at `nowSec`; none once the scan has ended (the fit
    // follows).
    void estimated(double nowSec, std::optional<double> scanSecondsLeft);
    // The run has ended, however: the bar is full and no time is left.
    void ended();

    // Whether a run is being prepared, measured or fitted.
    bool running() const { return m_phase != Phase::Idle && m_phase != Phase::Ended; }
    // The bar at `nowSec`, percent, 1 to 100: never lower than before, 100 only at the end.
    int percent(double nowSec) const;
    // The time left shown at `nowSec`, s; none while the scan's time is not known, or no run goes.
    std::optional<double> secondsLeft(double nowSec) const;
    // The text beside the status at `nowSec`: the run's time ("the run takes about M:SS" as the scan's
    // first estimate is made, "about M:SS left" from then on), "preparing: about M:SS left" for
    // the preparation alone where the scan's time is not known yet, or empty.
    std::string timeText(double nowSec) const;

private:
    enum class Phase { Idle, Preparing, Measuring, Fitting, Ended };
    // The time left by the countdown, s, before the floor.
    double countedDown(double nowSec) const;
    // Makes the bar move from `fromPercent` towards 99 % over `leftSec` seconds from `nowSec`.
    void anchorBar(int fromPercent, double nowSec, double leftSec);

    Phase m_phase = Phase::Idle;
    bool m_scanKnown = false;
    bool m_firstEstimate = false; // the scan's estimate so far is the one before its first point
    double m_leftSec = 0;         // the time left shown at m_since, s
    double m_since = 0;
    double m_preparationEnd = 0; // when the preparation is expected to end (the run's clock), s
    double m_unknownScanSec = 0; // what the bar gives a scan of unknown time, s
    // The bar: at m_barSince it stood at m_barFrom percent, with m_barLeftSec seconds of run ahead.
    double m_barFrom = 1;
    double m_barSince = 0;
    double m_barLeftSec = 1;
    mutable int m_highest = 1; // the bar never goes back
};

// The line under the status once a run was stopped: "measurements stopped: N points on the left edge,
// M on the right", or that it was stopped before its first point.
std::string measurementsStoppedText(int leftPoints, int rightPoints, bool beforeFirstPoint);
// What the instrument does at the point `index` (from 0) of `edge` at `delayPS`, with the BER of the
// point before it where there was one.
std::string pointActivityText(ScanEdge edge, int index, int delayPS, std::optional<double> previousBER);
// The same point once read: its BER.
std::string readingActivityText(const ScanReading& reading);
// What the line under the status adds after a Stop click while the run ends its point.
inline constexpr const char* kStopPendingText = "stop pending: the run ends after this point";
