// SPDX-License-Identifier: MIT
// Fuzz target: a whole measurement run on the simulated bench (connect, align, scan both edges, fit,
// intervals, JSON report, log), where the input replaces the instrument's replies from any read on.
//
// Input: the first byte picks the instrument and the setup; the next two (little-endian) the first read
// whose reply the input decides. From that read on each read takes one byte: below 0x80 the bench's own
// reply, up to 0xBF a time-out, up to 0xDF the reply without its line feed, and from 0xE0 the bytes up
// to the next line feed as the reply. Once the input runs out, the bench answers again.
#include "BenchConfig.h"
#include "JsonReport.h"
#include "KelvaneLibrary.h"
#include "LogFile.h"
#include "MeasurementSession.h"
#include "SetupLists.h"
#include "SimulatedBench.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace {

class NullMessenger : public Messenger {
public:
    void showMessage(const std::string&, const std::string&, Severity) override {}
};

// The bench behind the driver, with the input deciding its replies from a chosen read on.
class FuzzedBench : public VisaLibrary {
public:
    FuzzedBench(SimulatedBench& bench, unsigned firstRead, const uint8_t* data, size_t size)
        : m_bench(bench), m_firstRead(firstRead), m_data(data), m_size(size) {}

    ViStatus viOpenDefaultRM(ViSession* rm) override { return m_bench.viOpenDefaultRM(rm); }
    ViStatus viOpen(ViSession rm, const char* name, ViAccessMode mode, ViUInt32 ms, ViSession* s) override {
        return m_bench.viOpen(rm, name, mode, ms, s);
    }
    ViStatus viSetAttribute(ViObject object, ViAttr attribute, ViAttrState value) override {
        return m_bench.viSetAttribute(object, attribute, value);
    }
    ViStatus viWrite(ViSession session, const ViByte* buffer, ViUInt32 count, ViUInt32* written) override {
        return m_bench.viWrite(session, buffer, count, written);
    }
    ViStatus viClose(ViObject object) override { return m_bench.viClose(object); }

    ViStatus viRead(ViSession session, ViByte* buffer, ViUInt32 count, ViUInt32* read) override {
        if (m_reads++ < m_firstRead || m_at >= m_size)
            return m_bench.viRead(session, buffer, count, read);
        const uint8_t control = m_data[m_at++];
        if (control < 0x80)
            return m_bench.viRead(session, buffer, count, read);
        // The bench's reply is taken off the bus whatever is given in its place.
        ViByte real[256];
        ViUInt32 realCount = 0;
        m_bench.viRead(session, real, sizeof real, &realCount);
        std::string reply;
        if (control < 0xC0) {
            *read = 0;
            return VI_ERROR_TMO;
        } else if (control < 0xE0) {
            reply.assign(reinterpret_cast<const char*>(real), realCount > 0 ? realCount - 1 : 0);
        } else {
            const uint8_t* start = m_data + m_at;
            const auto* end = static_cast<const uint8_t*>(std::memchr(start, '\n', m_size - m_at));
            const size_t length = end != nullptr ? static_cast<size_t>(end - start) : m_size - m_at;
            reply.assign(reinterpret_cast<const char*>(start), length);
            reply += '\n';
            m_at += length + (end != nullptr ? 1 : 0);
        }
        const size_t n = std::min<size_t>(count, reply.size());
        std::memcpy(buffer, reply.data(), n);
        *read = static_cast<ViUInt32>(n);
        return n < reply.size() ? VI_SUCCESS_MAX_CNT : VI_SUCCESS;
    }

private:
    SimulatedBench& m_bench;
    unsigned m_firstRead;
    unsigned m_reads = 0;
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

// The setup page of the run: the fuzzed choices.
class FuzzedSetup : public SetupSource {
public:
    explicit FuzzedSetup(const SetupParameters& setup) : m_setup(setup) {}
    RunSetup runSetup() override { return {m_setup, 20, 80, {}}; }

private:
    SetupParameters m_setup;
};

class TickNow : public OneShotTimer {
public:
    std::function<void()> tick;
    void start(int, std::function<void()> t) override { tick = std::move(t); }
    void stop() override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3)
        return 0;
    const uint8_t pick = data[0];
    const unsigned firstRead = data[1] | (static_cast<unsigned>(data[2]) << 8);

    static KelvaneLibrary kelvane;
    NullMessenger messenger;
    SimulatedBench bench;
    placeDefaultBench(bench);
    FuzzedBench bus(bench, firstRead, data + 3, size - 3);
    SessionEvents page;
    TickNow timer;

    const char* const models[] = {"QX318", "QX460", "QX316", "QX460"};
    const int addresses[] = {18, 17, 19, 17};
    const std::string key = std::string(models[pick & 3]) + "-GPIB";
    SetupParameters setup = defaultSetup((pick & 0x08) != 0, key);
    setup.manualStartEdges = (pick & 0x04) != 0;
    setup.stepSizePS = static_cast<int16_t>(1 + ((pick >> 4) & 3) * 3);
    setup.errorsPerPoint = (pick & 0x40) != 0 ? 100 : 10;
    FuzzedSetup setupPage(setup);

    // Few resamples: the intervals are fuzzed for what they do with the points, not for their width.
    auto session = std::make_unique<MeasurementSession>(
        SessionServices{kelvane, messenger, InstrumentServices{bus, bench.sleeper(), bench.clock(), timer}},
        page, setupPage,
        SessionOptions{.restoreWhenRunNeverStarts = (size & 1) != 0, .intervalResamples = 8});
    session->chooseFitMethod(FitMethod{(pick & 0x80) != 0, 0.5});
    session->connect(key, static_cast<int16_t>(addresses[pick & 3]));
    session->runClicked();
    if (timer.tick)
        timer.tick();

    measureJsonReport(session->state(), {}, "fuzz.txt", {}, session->elapsedSec());
    logFileLines(session->record());
    return 0;
}
