// SPDX-License-Identifier: MIT
// An instrument for run tests: it logs every call in order and answers from settings and functions the
// test chooses, so that any reading can be a failure or a negative value at any point.
#pragma once

#include "IBERT.h"
#include "MeasurementRecord.h"
#include "NumberFormat.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

// BER of an eye with Gaussian edges of `sigmaPS` at -45 and +45 ps: the larger of the two tails.
inline double gaussianEyeBER(double delayPS, double sigmaPS = 2) {
    const auto tail = [](double z) { return 0.5 * std::erfc(z / std::sqrt(2.0)); };
    return std::max(tail((delayPS + 45) / sigmaPS), tail((45 - delayPS) / sigmaPS));
}

class ScriptedBERT : public IBERT {
public:
    ScriptedBERT(MeasurementRecord& record, std::vector<std::string>& log) : m_record(record), m_log(log) {}

    // The instrument as it answers.
    double syncThreshold = 1e-4;
    bool syncSets = true;
    bool aligns = true;
    bool eyeMeasured = true;
    double frequencyHz = 1e10;
    double eyeWidthPS = 78;
    double eyeCenterPS = 0;
    int16_t minDelayPS = -50; // the range the eye measurement reports
    int16_t maxDelayPS = 50;
    // The delta BER at a delay, and the accumulated BER at the delay last set.
    std::function<double(double delayPS)> delta = [](double d) { return gaussianEyeBER(d); };
    std::function<double(double delayPS)> accumulated = [](double d) { return gaussianEyeBER(d); };

    // Called while the instrument aligns, as a click taken during the alignment's waits would be.
    std::function<void()> whileAligning;
    bool doAutoAlign(double threshold) override {
        log("doAutoAlign " + formatGeneral(threshold));
        if (whileAligning)
            whileAligning();
        return aligns;
    }
    EyeMeasurements getEyeMeasurements() override {
        log("getEyeMeasurements");
        EyeMeasurements eye;
        if (!eyeMeasured)
            return eye;
        eye.valid = true;
        eye.Frequency = frequencyHz;
        eye.bitPeriodPS = 1e12 / frequencyHz;
        eye.minDelayPS = minDelayPS;
        eye.maxDelayPS = maxDelayPS;
        if (!m_record.setup.manualStartEdges) {
            eye.EyeWidth = eyeWidthPS;
            eye.EyeCenter = eyeCenterPS;
        }
        return eye;
    }
    double getDeltaBER(double delay) override {
        log("getDeltaBER " + formatGeneral(delay));
        m_delay = delay;
        return delta(delay);
    }
    double getAccumulatedBER() override {
        log("getAccumulatedBER");
        return accumulated(m_delay);
    }
    bool setupGatingByError() override {
        log("setupGatingByError");
        return true;
    }
    bool setSyncThreshold(double value) override {
        log("setSyncThreshold " + formatGeneral(value));
        return syncSets;
    }
    double getSyncThreshold() override {
        log("getSyncThreshold");
        return syncThreshold;
    }
    InstrumentIdentity identity() const override { return {}; }

    // The delays sent with getDeltaBER, in order.
    std::vector<double> deltaDelays() const {
        std::vector<double> delays;
        for (const std::string& entry : m_log)
            if (entry.starts_with("getDeltaBER "))
                delays.push_back(parseNumber(entry.substr(12)));
        return delays;
    }

private:
    void log(const std::string& call) { m_log.push_back(call); }

    MeasurementRecord& m_record;
    std::vector<std::string>& m_log;
    double m_delay = 0;
};
