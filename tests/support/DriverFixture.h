// SPDX-License-Identifier: MIT
// A driver's world for tests: record, connection, recorded messages, virtual sleeps and a scripted bus.
#pragma once

#include "InstrumentContext.h"
#include "InstrumentModels.h"
#include "ScriptedVisa.h"
#include "VirtualClock.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

inline std::ostream& operator<<(std::ostream& out, const Message& m) {
    return out << '"' << m.text << "\" [" << m.title << ']';
}

// The texts and titles `messenger` showed, in order (their severities left at the default).
inline std::vector<Message> messagesOf(const RecordingMessenger& messenger) {
    std::vector<Message> result;
    for (const auto& m : messenger.messages())
        result.push_back({m.text, m.title});
    return result;
}

// How many times `command` was sent.
inline long sent(const ScriptedVisa& visa, const std::string& command) {
    const auto w = visa.writes();
    return std::count(w.begin(), w.end(), command);
}

class DriverFixture : public testing::Test {
protected:
    MeasurementRecord record;
    ConnectionState connection;
    RecordingMessenger messenger;
    VirtualClock clock;
    VirtualSleeper sleeper{clock};
    ScriptedVisa visa;
    InstrumentContext context{record, connection, messenger, sleeper, visa};

    DriverFixture() {
        connection.gpibAddress = 17;
        record.setup.errorsPerPoint = 10;
        record.setup.maxAccumTimeSec = 3;
    }

    std::vector<Message> messages() const { return messagesOf(messenger); }

    // The table's entry for connection key `key`.
    static const InstrumentModel& model(const std::string& key) { return *findInstrumentModel(key); }

    // Creates the driver of model `key` on a scripted instrument that identifies as `idn`, then forgets
    // the set-up traffic.
    template <typename Driver>
    std::unique_ptr<Driver> connect(const std::string& key, const std::string& idn) {
        visa.answer("*IDN?", {idn});
        connection.bertConnectionType = "test";
        auto driver = std::make_unique<Driver>(context, model(key));
        EXPECT_EQ(connection.bertConnectionType, "test") << "identification failed";
        visa.calls.clear();
        messenger.clear();
        return driver;
    }
};
