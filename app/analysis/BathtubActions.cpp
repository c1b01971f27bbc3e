// SPDX-License-Identifier: MIT
// The bathtub page's analysis actions without the widgets.
#include "BathtubActions.h"

#include "ExtrapolationLimits.h"
#include "LogFile.h"
#include "NumberFormat.h"

#include <exception>
#include <stdexcept>

namespace {

// An empty std::function would throw std::bad_function_call if called, so every optional hook goes
// through this check.
void call(const std::function<void()>& hook) {
    if (hook)
        hook();
}

// The setup, frequency and delay range of a record set to 0, ready for a new measurement.
void resetRecordForMeasurement(MeasurementRecord& r) {
    r.runFault.clear();
    SetupParameters& s = r.setup;
    s.upperBERLimit = s.lowerBERLimit = s.extrapolationLimit = 0;
    s.errorsPerPoint = s.maxAccumTimeSec = s.minPointsPerEdge = s.stepSizePS = 0;
    r.Frequency = r.bitPeriodPS = 0;
    r.minDelayPS = r.maxDelayPS = 0;
}

} // namespace

BathtubActions::BathtubActions(MeasurementRecord& record, FitResults& fit, BathtubChartModel& chart,
                               BathtubFit& bathtubFit, Messenger& messenger, BathtubPageHooks hooks)
    : m_record(record), m_fit(fit), m_chart(chart), m_bathtubFit(bathtubFit), m_messenger(messenger),
      m_hooks(std::move(hooks)) {}

// Clears the record's setup, frequency and delay range through the helper, then zeroes the
// intersect and jitter figures field by field. The edge statistics and coefficients of
// determination of the fit are left as they are.
void BathtubActions::initializeValues() {
    resetRecordForMeasurement(m_record);
    FitResults& f = m_fit;
    f.leftIntersectPS = f.rightIntersectPS = f.leftIntersectUI = f.rightIntersectUI = 0;
    f.eyeOpeningPS = f.eyeOpeningUI = f.totalJitterPS = f.totalJitterUI = 0;
    f.deterministicJitterPS = f.randomJitterPS = f.randomJitterSigmaPS = 0;
}

void BathtubActions::emptyChart() {
    m_chart.emptyAllSeries();
    m_chart.redraw();
}

bool BathtubActions::analyzeLogFile(const std::string& path) {
    bool read = false;
    try {
        // A failed read is shown by the reader; what the record then holds is still shown and fitted.
        read = ReadDataFile(m_record, path, m_messenger);
    } catch (const std::exception& e) {
        m_messenger.showMessage(std::string("Error in read file operation: ") + e.what());
        return false;
    }
    // showAndFit() stands first so it runs even when the read failed. With `read &&` first, a
    // partly read file would not be plotted.
    return showAndFit() && read;
}

bool BathtubActions::readLogFile(const std::string& path) {
    // Reads into a reset copy, so a file that fails part way leaves m_record, the fit and the
    // chart exactly as they were.
    MeasurementRecord read = m_record;
    resetRecordForMeasurement(read);
    if (!ReadDataFile(read, path, m_messenger))
        return false;
    m_record = read;
    m_fit = FitResults{};
    m_chart.emptyAllSeries();
    // A stored limit that is not in the list gives a negative index. The index copied from the
    // previous record is then kept: for example, a file whose limit is not a list entry keeps the
    // old selection.
    if (const int index = extrapolationLimitIndexOf(m_record.setup.extrapolationLimit); index >= 0)
        m_record.setup.extrapolationLimitIndex = static_cast<int16_t>(index);
    call(m_hooks.figuresReset);
    showAndFit();
    return true;
}

// The points are plotted and dataReady is called before any fitting, so they stay on the chart
// even if CalculateCurve or CalculateJitter throws.
bool BathtubActions::showAndFit() {
    try {
        call(m_hooks.updateSetup);
        m_chart.showLimits(m_record.setup.extrapolationLimit, m_record.setup.lowerBERLimit);
        m_bathtubFit.GraphMeasurements();
        call(m_hooks.dataReady);
        m_bathtubFit.CalculateCurve(false);
        m_bathtubFit.CalculateJitter();
        call(m_hooks.updateMeasurementValues);
        call(m_hooks.calculationsDone);
    } catch (const std::exception& e) {
        m_messenger.showMessage(std::string("Error in read file operation: ") + e.what());
        return false;
    }
    return true;
}

bool BathtubActions::pickExtrapolationLimit(int index, bool refit) {
    SetupParameters& s = m_record.setup;
    const double limit = extrapolationLimitValue(index);
    s.extrapolationLimitIndex = static_cast<int16_t>(index);
    s.extrapolationLimit = limit;
    call(m_hooks.extrapolationLimitChanged);
    // During a run the record is half filled: only the marker moves and the chart is redrawn, and
    // no fit is attempted.
    if (!refit) {
        m_chart.showPickedLimit(limit);
        m_chart.redraw();
        return false;
    }
    if (!enoughPoints())
        return false;
    m_chart.showPickedLimit(s.extrapolationLimit);
    recalculate();
    return true;
}

// A minimum of 0, as initializeValues leaves it, always gives false. With a minimum of 5, counts
// of 6 and 4 also give false.
bool BathtubActions::enoughPoints() const {
    const SetupParameters& s = m_record.setup;
    return s.minPointsPerEdge > 0 && m_record.leftPointCount >= s.minPointsPerEdge &&
           m_record.rightPointCount >= s.minPointsPerEdge;
}

bool BathtubActions::refitFigures() {
    if (!enoughPoints())
        return false;
    // Nothing of the other fit may stand under this fit's name, should this one fail.
    m_fit = FitResults{};
    recalculate();
    return true;
}

void BathtubActions::recalculate() {
    // This call is outside the try, so an exception from CalculateCurve reaches the caller of
    // refitFigures or pickExtrapolationLimit.
    m_bathtubFit.CalculateCurve(true);
    try {
        m_bathtubFit.CalculateJitter();
    } catch (const std::exception& e) {
        // The figures before the change would be wrong after it; say so instead of showing them silently.
        m_messenger.showMessage(std::string("Error in CalculateJitter Quindle\r\n") + e.what());
        // Returning here skips both hooks, so the page never announces figures from a jitter step
        // that failed.
        return;
    }
    call(m_hooks.updateMeasurementValues);
    call(m_hooks.calculationsDone);
}
