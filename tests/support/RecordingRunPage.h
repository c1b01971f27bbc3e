// SPDX-License-Identifier: MIT
// A bathtub page for run tests: it logs what the run shows and raises, in order, into the log the
// instrument writes too, and can act (press Stop) at any chosen turn of the user.
#pragma once

#include "RunPage.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class RecordingRunPage : public RunPage {
public:
    explicit RecordingRunPage(std::vector<std::string>& log) : m_log(log) {}

    // Called at every turn of the user interface, with the number of the turn (from 1).
    std::function<void(int turn)> onTurn;
    // Called on MeasStarting, where the setup page would copy its choices into the record.
    std::function<void()> onMeasStarting;
    std::vector<ScanReading> readings;
    std::vector<int> progress;
    int turns = 0;
    bool busy = false;

    void setBusy(bool value) override { busy = value; }
    void setProgress(int percent) override {
        progress.push_back(percent);
        m_log.push_back("progress " + std::to_string(percent));
    }
    void setStatusText(const std::string& text) override { m_log.push_back("status \"" + text + "\""); }
    void repaint() override {}
    void processPendingEvents() override {
        ++turns;
        if (onTurn)
            onTurn(turns);
    }
    void showInitialValues() override { m_log.push_back("showInitialValues"); }
    void updateMeasurementValues() override { m_log.push_back("updateMeasurementValues"); }
    void measStarting() override {
        m_log.push_back("MeasStarting");
        if (onMeasStarting)
            onMeasStarting();
    }
    void dataReady() override { m_log.push_back("DataReady"); }
    void calculationsDone() override { m_log.push_back("CalculationsDone"); }
    void readingTaken(const ScanReading& reading) override { readings.push_back(reading); }
    void runStarting() override { m_log.push_back("runStarting"); }
    void runNeverStarted() override { m_log.push_back("runNeverStarted"); }
    // The time-left estimates, in order; none once the scan has ended.
    std::vector<std::optional<double>> timeLeft;
    std::function<void()> onTimeLeft;
    void timeLeftEstimated(std::optional<double> seconds, bool) override {
        timeLeft.push_back(seconds);
        if (onTimeLeft)
            onTimeLeft();
    }

    // The entries of the log that start with `prefix`, in order.
    std::vector<std::string> entries(const std::string& prefix) const {
        std::vector<std::string> result;
        for (const std::string& e : m_log)
            if (e.rfind(prefix, 0) == 0)
                result.push_back(e);
        return result;
    }

private:
    std::vector<std::string>& m_log;
};
