// SPDX-License-Identifier: MIT
// A front end for session tests: it logs what the session shows and raises, in order, into the log the
// instrument writes too, can act (press Stop) at any chosen turn of the user, and gives the run the
// setup a test chose, as the setup page would.
#pragma once

#include "SessionEvents.h"
#include "SetupSource.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class RecordingEvents : public SessionEvents, public SetupSource {
public:
    explicit RecordingEvents(std::vector<std::string>& log) : m_log(log) {}

    // Called at every turn of the user interface, with the number of the turn (from 1).
    std::function<void(int turn)> onTurn;
    // What the setup page holds, and the start edges typed into it.
    RunSetup runSetupGiven;
    SetupParameters& setup = runSetupGiven.setup;
    std::vector<ScanReading> readings;
    std::vector<int> progress;
    int turns = 0;
    bool busy = false;

    RunSetup runSetup() override { return runSetupGiven; }
    void setBusy(bool value) override { busy = value; }
    void setProgress(int percent) override {
        progress.push_back(percent);
        m_log.push_back("progress " + std::to_string(percent));
    }
    void setStatusText(const std::string& text) override { m_log.push_back("status \"" + text + "\""); }
    void userTurn() override {
        ++turns;
        if (onTurn)
            onTurn(turns);
    }
    void showInitialValues() override { m_log.push_back("showInitialValues"); }
    void figuresReset() override { m_log.push_back("figuresReset"); }
    void updateSetup() override { m_log.push_back("updateSetup"); }
    void updateMeasurementValues() override { m_log.push_back("updateMeasurementValues"); }
    void extrapolationLimitChanged() override { m_log.push_back("extrapolationLimitChanged"); }
    void measStarting() override { m_log.push_back("MeasStarting"); }
    void dataReady() override { m_log.push_back("DataReady"); }
    void calculationsDone() override { m_log.push_back("CalculationsDone"); }
    void readingTaken(const ScanReading& reading) override { readings.push_back(reading); }
    void runNote(const std::string& text) override { notes.push_back(text); }
    std::vector<std::string> notes;
    void runNeverStarted() override { m_log.push_back("runNeverStarted"); }
    void measurementsStopped(const std::string& t) override { m_log.push_back("stopped \"" + t + "\""); }
    // The time-left estimates, in order; none once the scan has ended.
    std::vector<std::optional<double>> timeLeft;
    std::function<void(std::optional<double> seconds, bool beforeFirstPoint)> onTimeLeft;
    void timeLeftEstimated(std::optional<double> seconds, bool beforeFirstPoint) override {
        timeLeft.push_back(seconds);
        if (onTimeLeft)
            onTimeLeft(seconds, beforeFirstPoint);
    }

    // The entries of the log that start with `prefix`, in order.
    std::vector<std::string> entries(const std::string& prefix) const {
        std::vector<std::string> result;
        for (const std::string& e : m_log)
            if (e.starts_with(prefix))
                result.push_back(e);
        return result;
    }

private:
    std::vector<std::string>& m_log;
};
