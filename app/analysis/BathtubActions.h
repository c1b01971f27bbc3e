// SPDX-License-Identifier: MIT
// The bathtub page's analysis actions without the widgets: resetting the figures, reading a log file
// and analysing it, and picking another extrapolation limit.
#pragma once

#include "BathtubChartModel.h"
#include "BathtubFit.h"
#include "FitResults.h"
#include "MeasurementRecord.h"
#include "Messenger.h"

#include <functional>
#include <string>

// Where the page shows what an action did; every hook may be left empty.
struct BathtubPageHooks {
    std::function<void()> updateSetup;             // show the setup summary
    std::function<void()> dataReady;               // the record's points changed
    std::function<void()> updateMeasurementValues; // show the figures of the last fit
    std::function<void()> calculationsDone;        // the fit results changed
    std::function<void()> extrapolationLimitChanged;
    std::function<void()> figuresReset; // a new measurement replaced the record: empty the figures
};

class BathtubActions {
public:
    BathtubActions(MeasurementRecord& record, FitResults& fit, BathtubChartModel& chart,
                   BathtubFit& bathtubFit, Messenger& messenger, BathtubPageHooks hooks = {});

    // Sets the setup, frequency and delay range of the record and the intersects and jitter figures of
    // the fit to 0. The limit index, the point counts and the edge Gaussians are kept.
    void initializeValues();

    // Empties every chart series and redraws: a new run starts on a blank chart, without the rejected
    // points and fitted curves of the measurement before it.
    void emptyChart();

    // Reads a log file into the record, plots it and fits it with warnings shown. Failures of the
    // sequence itself are shown as "Error in read file operation: " and a description. Returns true
    // when the whole file was read (a fit that fails or warns is reported, but the data was loaded).
    bool analyzeLogFile(const std::string& path);

    // "Read From File" of the window: the file is read into a copy of the record, reset as
    // initializeValues does. A file that cannot be read whole changes nothing and returns false: the
    // measurement on screen stays as it was. A file read whole replaces the record; the fit results and
    // every chart series start empty, the limit index follows the stored limit, and the record is shown
    // and fitted as analyzeLogFile does. Returns true when the file was read.
    bool readLogFile(const std::string& path);

    // Takes list entry `index` as the extrapolation limit; recalculates, warnings suppressed, when each
    // edge has at least the minimum number of points. With `refit` false (a run is measuring: its
    // record is half filled) the limit is only stored and the reference line moved; the run's own fit
    // at its end uses it. Returns true when it recalculated.
    bool pickExtrapolationLimit(int index, bool refit = true);

    // Fits the record again, warnings suppressed, when each edge has at least the minimum number of
    // points, as after another fit method was chosen. Returns true when it recalculated.
    bool refitFigures();

private:
    bool enoughPoints() const;
    void recalculate();
    // Shows the setup, plots and fits what the record holds; false after a failure of the sequence.
    bool showAndFit();

    MeasurementRecord& m_record;
    FitResults& m_fit;
    BathtubChartModel& m_chart;
    BathtubFit& m_bathtubFit;
    Messenger& m_messenger;
    BathtubPageHooks m_hooks;
};
