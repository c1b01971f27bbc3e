// SPDX-License-Identifier: MIT
// The cost of reaching an instrument over a LAN: one query (*IDN?) in process, over a raw SCPI socket and
// over VXI-11, all on loopback; and a whole default measurement over the raw socket at full speed (the
// served bench's clock moved by the program's waits, so no time is waited).
#include "BenchConfig.h"
#include "BenchServer.h"
#include "BenchSession.h"
#include "GpibSession.h"
#include "InstrumentResource.h"
#include "ResourceVisa.h"
#include "Vxi11BenchServer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The median time of one query over `visa` to `resource`, in microseconds.
double queryMicroseconds(VisaLibrary& visa, const std::string& resource, int queries) {
    RecordingMessenger messenger;
    GpibSession session(visa, messenger);
    if (!session.open(resource))
        return -1;
    std::vector<double> times;
    for (int i = 0; i < queries; ++i) {
        const auto start = std::chrono::steady_clock::now();
        session.query("*IDN?");
        times.push_back(secondsSince(start) * 1e6);
    }
    std::nth_element(times.begin(), times.begin() + queries / 2, times.end());
    return times[static_cast<size_t>(queries / 2)];
}

} // namespace

int main(int argc, char** argv) {
    const int queries = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    SimulatedBench bench;
    placeDefaultBench(bench);
    ResourceVisa visa(bench);
    const double inProcess = queryMicroseconds(visa, gpibResourceName(17), queries);
    double raw = 0;
    {
        BenchServer server(bench, 0, 0);
        std::atomic<bool> stop{false};
        std::thread serving([&] { server.serve([&] { return stop.load(); }); });
        raw = queryMicroseconds(visa, server.instruments().front().resource(), queries);
        stop = true;
        serving.join();
    }
    double vxi11 = 0;
    {
        Vxi11BenchServer gateway(bench);
        gateway.start();
        vxi11 = queryMicroseconds(visa, "TCPIP0::127.0.0.1::gpib0,17::INSTR", queries);
    }
    std::printf("| one query (*IDN?), median of %d | time |\n|---|---|\n", queries);
    std::printf("| in process | %.1f us |\n| raw SCPI socket, loopback | %.1f us |\n| VXI-11, loopback | "
                "%.1f us |\n\n",
                inProcess, raw, vxi11);

    // A whole default measurement of the QX460 over the raw socket, no time waited.
    KelvaneLibrary kelvane;
    std::vector<double> runs;
    for (int i = 0; i < 5; ++i) {
        SimulatedBench served;
        served.place(17, SimulatedModel::QX460, EyeParameters{}, 1);
        BenchServer server(served, 0, 0);
        std::atomic<bool> stop{false};
        std::thread serving([&] { server.serve([&] { return stop.load(); }); });
        ResourceVisa lan(served);
        RecordingMessenger messages;
        std::vector<std::string> log;
        RecordingEvents events{log};
        ManualTimer timer;
        MeasurementSession session(
            {kelvane, messages, InstrumentServices{lan, served.sleeper(), served.clock(), timer}}, events,
            events);
        session.connect("QX460-GPIB", 0, server.instruments().front().resource());
        events.setup = defaultSetup(false, "QX460-GPIB");
        const auto start = std::chrono::steady_clock::now();
        session.runClicked();
        timer.fire();
        runs.push_back(secondsSince(start) * 1e3);
        if (!messages.messages().empty() || session.state().fit.totalJitterPS <= 0)
            std::fprintf(stderr, "the run over TCP did not give its figures\n");
        stop = true;
        serving.join();
    }
    std::sort(runs.begin(), runs.end());
    std::printf("| a default measurement of the QX460 over a raw socket, full speed | median of 5 | max |\n"
                "|---|---|---|\n| wall time | %.1f ms | %.1f ms |\n",
                runs[2], runs.back());
    return 0;
}
