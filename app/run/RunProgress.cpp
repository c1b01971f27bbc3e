// SPDX-License-Identifier: MIT
// A run's progress as a front end shows it.
#include "RunProgress.h"

#include "NumberFormat.h"
#include "RunTimeEstimate.h"

#include <algorithm>
#include <cmath>

namespace {

// An estimate that rises above the countdown by more than this share of it, and kGrowthMarginSec more,
// has truly grown and is shown at once; one within the margin lets the time left rise by no more than
// the time passed since the last estimate.
constexpr double kGrowthShare = 0.25;
constexpr double kGrowthMarginSec = 2;
// Where the scan's time is not known yet, the bar gives the preparation this share of the run.
constexpr double kPreparationShareUnknown = 0.1;

} // namespace

void RunProgress::preparing(double nowSec, double preparationSec, std::optional<double> scanSec) {
    *this = RunProgress{};
    m_phase = Phase::Preparing;
    m_preparationEnd = nowSec + std::max(0.0, preparationSec);
    m_scanKnown = scanSec.has_value();
    m_leftSec = std::max(0.0, preparationSec) + scanSec.value_or(0);
    m_since = nowSec;
    m_unknownScanSec = m_scanKnown ? 0 : preparationSec * (1 / kPreparationShareUnknown - 1);
    anchorBar(1, nowSec, m_leftSec + m_unknownScanSec);
}

double RunProgress::countedDown(double nowSec) const {
    if (m_phase == Phase::Preparing && !m_scanKnown)
        return std::max(0.0, m_preparationEnd - nowSec);
    return countedDownTimeLeft(m_leftSec, m_since, nowSec);
}

void RunProgress::anchorBar(int fromPercent, double nowSec, double leftSec) {
    m_barFrom = fromPercent;
    m_barSince = nowSec;
    m_barLeftSec = std::max(leftSec, kLeastSecondsLeft);
}

void RunProgress::estimated(double nowSec, std::optional<double> scanSecondsLeft) {
    if (!running())
        return;
    // The bar goes on from where it stands under the estimate it had.
    const int bar = percent(nowSec);
    if (!scanSecondsLeft) {
        m_phase = Phase::Fitting;
        anchorBar(bar, nowSec, kLeastSecondsLeft);
        return;
    }
    const double estimate = std::max(0.0, *scanSecondsLeft);
    const double shown = std::max(countedDown(nowSec), 0.0);
    const bool firstOfScan = m_phase == Phase::Preparing;
    // The scan's time, known for the first time, is taken as it is: nothing shown before it to follow.
    double left = estimate;
    if (m_scanKnown && estimate > shown) {
        // Within the margin the time left only stops counting down: it rises by no more than the time
        // passed since it was last set.
        if (estimate <= shown * (1 + kGrowthShare) + kGrowthMarginSec)
            left = std::min(estimate, m_leftSec);
    } else if (m_scanKnown) {
        // A falling estimate is followed halfway at each point, so that one point's swing does not show.
        left = (shown + estimate) / 2;
    }
    m_firstEstimate = firstOfScan;
    m_phase = Phase::Measuring;
    m_scanKnown = true;
    m_leftSec = left;
    m_since = nowSec;
    anchorBar(bar, nowSec, left);
}

void RunProgress::ended() {
    m_phase = Phase::Ended;
    m_highest = 100;
}

int RunProgress::percent(double nowSec) const {
    if (m_phase == Phase::Ended)
        return 100;
    if (m_phase == Phase::Idle)
        return m_highest;
    // The bar covers what is left of it in proportion to the run time that has passed of what was left.
    const double left = m_phase == Phase::Fitting
                            ? std::max(0.0, m_barLeftSec - (nowSec - m_barSince))
                            : countedDown(nowSec) + (m_phase == Phase::Preparing ? m_unknownScanSec : 0);
    const double done = std::clamp(1 - left / m_barLeftSec, 0.0, 1.0);
    const int bar = static_cast<int>(std::floor(m_barFrom + (kHighestBeforeEnd - m_barFrom) * done));
    m_highest = std::clamp(std::max(m_highest, bar), 1, kHighestBeforeEnd);
    return m_highest;
}

std::optional<double> RunProgress::secondsLeft(double nowSec) const {
    if (!running() || m_phase == Phase::Fitting || !m_scanKnown)
        return std::nullopt;
    return std::max(countedDown(nowSec), kLeastSecondsLeft);
}

std::string RunProgress::timeText(double nowSec) const {
    if (const std::optional<double> left = secondsLeft(nowSec))
        return timeLeftText(*left, m_phase == Phase::Measuring && m_firstEstimate && nowSec <= m_since);
    if (m_phase == Phase::Preparing)
        return "preparing: " + timeLeftText(std::max(countedDown(nowSec), kLeastSecondsLeft), false);
    return {};
}

std::string measurementsStoppedText(int leftPoints, int rightPoints, bool beforeFirstPoint) {
    if (beforeFirstPoint)
        return "measurements stopped before the first point";
    return "measurements stopped: " + std::to_string(leftPoints) + (leftPoints == 1 ? " point" : " points") +
           " on the left edge, " + std::to_string(rightPoints) + " on the right";
}

namespace {

// "left edge, point 3 at 12 ps"
std::string pointPlace(ScanEdge edge, int index, int delayPS) {
    return std::string(edgeName(edge)) + " edge, point " + std::to_string(index + 1) + " at " +
           std::to_string(delayPS) + " ps";
}

} // namespace

std::string pointActivityText(ScanEdge edge, int index, int delayPS, std::optional<double> previousBER) {
    std::string text = pointPlace(edge, index, delayPS);
    if (previousBER)
        text += " (the point before: BER " + formatScientific(*previousBER) + ")";
    return text;
}

std::string readingActivityText(const ScanReading& r) {
    return pointPlace(r.edge, r.index, r.delayPS) + ": BER " + formatScientific(r.ber) +
           (r.noErrorsCounted ? " (no error counted)" : "");
}
