// SPDX-License-Identifier: MIT
// What the bathtub page gives the measurement run: where it shows the run's status and progress, where
// the user gets a turn between points, and the events the page raises for the other pages. The desktop
// program wires it to widgets; the command line and the tests to recorders.
#pragma once

#include "PageIndicators.h"
#include "ScanReading.h"

#include <optional>
#include <string>

class RunPage : public PageIndicators {
public:
    // The one-line status text ("starting left measurements", ...).
    virtual void setStatusText(const std::string& text) = 0;
    // Shows the page as it now stands.
    virtual void repaint() = 0;
    // Lets the user interface handle what is pending, once: a Stop click, a tab change, a repaint.
    virtual void processPendingEvents() = 0;
    // Empties the figures and the setup summary that the page shows (after the record was reset).
    virtual void showInitialValues() = 0;
    // Shows the figures of the last fit.
    virtual void updateMeasurementValues() = 0;

    // Events, routed by the main window to the other pages.
    virtual void measStarting() = 0;
    virtual void dataReady() = 0;
    virtual void calculationsDone() = 0;

    // A point was measured, drawn and judged; called before the page's turn for that point.
    virtual void readingTaken(const ScanReading&) {}
    // The seconds the scan has left by its estimate: for the whole scan once the eye is measured
    // (`beforeFirstPoint`), then after every point; none once the scan has ended.
    virtual void timeLeftEstimated(std::optional<double> /*seconds*/, bool /*beforeFirstPoint*/) {}
    // The run's state or what its controls show changed.
    virtual void runStateChanged() {}
    // A run is about to reset the record and what the pages show: should it end before its first point,
    // the measurement before it is the one to show again.
    virtual void runStarting() {}
    // The run ended before its first point (its preparation failed, or it was stopped meanwhile), with
    // its status said; the record and the pages are the measurement before it once more.
    virtual void runNeverStarted() {}
};
