// SPDX-License-Identifier: MIT
// Fuzz target: any bytes as the replies of a GPIB instrument, read by each driver through every IBERT
// operation, and as number text for the reply parser. A driver may raise an error to its caller on a
// reply it cannot parse (that is its contract); anything else, or undefined behaviour, is a finding.
//
// Input: the first byte picks the driver (and whether the start edges are typed by hand); the rest is
// split at line feeds into replies, handed out one per read. A reply starting with 0x01 is sent without
// its line feed, one starting with 0x02 is a read that times out.
#include "BERTQX316.h"
#include "BERTQX318.h"
#include "BERTQX460GPIB.h"
#include "ConnectionState.h"
#include "InstrumentContext.h"
#include "InstrumentModels.h"
#include "MeasurementRecord.h"
#include "Messenger.h"
#include "NumberFormat.h"
#include "Sleeper.h"
#include "Visa.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <string>

namespace {

class NullMessenger : public Messenger {
public:
    void showMessage(const std::string&, const std::string&, Severity) override {}
};

class NoSleeper : public Sleeper {
public:
    void sleepMs(int) override {}
};

class FuzzBus : public VisaLibrary {
public:
    explicit FuzzBus(std::deque<std::string> replies) : m_replies(std::move(replies)) {}

    ViStatus viOpenDefaultRM(ViSession* rm) override {
        *rm = 1;
        return VI_SUCCESS;
    }
    ViStatus viOpen(ViSession, const char*, ViAccessMode, ViUInt32, ViSession* session) override {
        *session = 2;
        return VI_SUCCESS;
    }
    ViStatus viSetAttribute(ViObject, ViAttr, ViAttrState) override { return VI_SUCCESS; }
    ViStatus viWrite(ViSession, const ViByte*, ViUInt32 count, ViUInt32* written) override {
        *written = count;
        return VI_SUCCESS;
    }
    ViStatus viRead(ViSession, ViByte* buffer, ViUInt32 count, ViUInt32* read) override {
        *read = 0;
        if (m_replies.empty())
            return VI_ERROR_TMO;
        std::string reply = m_replies.front();
        m_replies.pop_front();
        if (!reply.empty() && reply[0] == '\x02')
            return VI_ERROR_TMO;
        if (!reply.empty() && reply[0] == '\x01')
            reply.erase(0, 1);
        else
            reply += '\n';
        const size_t n = std::min<size_t>(count, reply.size());
        std::memcpy(buffer, reply.data(), n);
        *read = static_cast<ViUInt32>(n);
        return n < reply.size() ? VI_SUCCESS_MAX_CNT : VI_SUCCESS;
    }
    ViStatus viClose(ViObject) override { return VI_SUCCESS; }

private:
    std::deque<std::string> m_replies;
};

template <typename Operation> void attempt(Operation operation) {
    try {
        operation();
    } catch (const std::exception&) {
        // An unparsable reply reaches the caller, which reports it.
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::deque<std::string> replies;
    for (size_t start = 0; start <= text.size();) {
        const size_t end = std::min(text.find('\n', start), text.size());
        replies.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    attempt([&] { parseNumber(replies.front()); });
    attempt([&] { parseInt16(replies.front()); });

    NullMessenger messenger;
    NoSleeper sleeper;
    FuzzBus bus(std::move(replies));
    auto record = std::make_unique<MeasurementRecord>();
    record->setup.errorsPerPoint = 10;
    record->setup.maxAccumTimeSec = 3;
    record->setup.manualStartEdges = (data[0] & 0x10) != 0;
    ConnectionState connection;
    connection.gpibAddress = 17;
    const InstrumentContext context{*record, connection, messenger, sleeper, bus};

    std::unique_ptr<IBERT> bert;
    switch (data[0] % 3) {
    case 0:
        bert = std::make_unique<BERTQX318>(context, *findInstrumentModel("QX318-GPIB"));
        break;
    case 1:
        bert = std::make_unique<BERTQX460GPIB>(context, *findInstrumentModel("QX460-GPIB"));
        break;
    default:
        bert = std::make_unique<BERTQX316>(context, *findInstrumentModel("QX316-GPIB"));
        break;
    }
    attempt([&] { bert->getSyncThreshold(); });
    attempt([&] { bert->setSyncThreshold(1e-3); });
    attempt([&] { bert->doAutoAlign(1e-3); });
    attempt([&] { bert->getEyeMeasurements(); });
    attempt([&] { bert->setupGatingByError(); });
    attempt([&] { bert->getDeltaBER(-40); });
    attempt([&] { bert->getAccumulatedBER(); });
    return 0;
}
