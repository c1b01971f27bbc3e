// SPDX-License-Identifier: MIT
// What a measurement session tells the front end that shows it, in the order it happens: the busy
// pointer, progress and status, the figures to show again, the events routed to the other pages, the
// points of a run and its state, and the chart to draw again. Every event may be left as it is.
#pragma once

#include "BathtubChartModel.h"
#include "ScanReading.h"

#include <optional>
#include <string>

class SessionEvents : public ChartObserver {
public:
    virtual ~SessionEvents() = default;

    virtual void setBusy(bool /*busy*/) {}
    // The run's progress, percent; 0 empties the bar (the points on show come from no run).
    virtual void setProgress(int /*percent*/) {}
    // The one-line status text ("starting left measurements", ...).
    virtual void setStatusText(const std::string& /*text*/) {}
    // Shows the page as it now stands.
    virtual void repaint() {}
    // The user's turn, on the session's own thread: after every point and once after the scan, what was
    // asked of the session meanwhile (a Stop, another limit) is taken now.
    virtual void userTurn() {}

    // The record was reset for a new measurement: empty the figures and the setup summary shown.
    virtual void showInitialValues() {}
    // A file's measurement replaced the record: what was shown of the one before goes.
    virtual void figuresReset() {}
    // Show the record's setup summary and its extrapolation limit.
    virtual void updateSetup() {}
    // Show the figures and intervals of the last fit.
    virtual void updateMeasurementValues() {}
    // Another extrapolation limit was picked.
    virtual void extrapolationLimitChanged() {}

    // Events routed to the other pages.
    virtual void measStarting() {}
    virtual void dataReady() {}
    virtual void calculationsDone() {}

    // A point was measured, drawn and judged; raised before the user's turn for that point.
    virtual void readingTaken(const ScanReading&) {}
    // The seconds the scan has left by its estimate: for the whole scan once the eye is measured
    // (`beforeFirstPoint`), then after every point; none once the scan has ended.
    virtual void timeLeftEstimated(std::optional<double> /*seconds*/, bool /*beforeFirstPoint*/) {}
    // The instrument is being prepared (aligned, its eye measured): expected to take `seconds`, as the
    // last preparation took, and the scan after it `scanSeconds` where the eye is known from the run
    // before.
    virtual void preparing(double /*seconds*/, std::optional<double> /*scanSeconds*/) {}
    // What the instrument is doing now ("left edge, point 3 at 12 ps ..."), beside the status; empty when
    // nothing.
    virtual void runActivity(const std::string& /*text*/) {}
    // Something the run says and goes on (an instrument cleared and tried again after a time-out): one of
    // the run's messages, which nobody is asked to acknowledge, so that an unattended run never waits.
    virtual void runNote(const std::string& /*text*/) {}
    // The scan ended on a Stop: what each edge holds, said on a line of its own (measurementsStoppedText).
    virtual void measurementsStopped(const std::string& /*text*/) {}
    // Another instrument was connected, or none: the connection shown changed.
    virtual void connectionChanged() {}
    // The run's state or what its controls show changed.
    virtual void runStateChanged() {}
    // The run ended with too few points on an edge for the fit: how many each got, how many the fit
    // needs, and what would give more; said beside the status, on a line of its own.
    virtual void pointsShortOfFit(const std::string& /*why*/) {}
    // The run ended before its first point (its preparation failed, or it was stopped meanwhile), with
    // its status said. Where the session keeps the measurement before a run, it is shown again already.
    virtual void runNeverStarted() {}
};
