// SPDX-License-Identifier: MIT
// vxi11_bench_server [--bench FILE]: serves the simulated bench over VXI-11 until SIGINT or SIGTERM,
// after printing the VISA resource of each instrument on it.
#include "BenchConfig.h"
#include "Vxi11BenchServer.h"

#include <csignal>
#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char** argv) {
    std::string benchFile;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--bench" && i + 1 < argc) {
            benchFile = argv[++i];
        } else {
            std::fprintf(stderr, "usage: %s [--bench FILE]\n", argv[0]);
            return 2;
        }
    }
    // Blocked before the server's thread starts, so that it inherits the mask and only sigwait sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    try {
        SimulatedBench bench;
        if (benchFile.empty())
            placeDefaultBench(bench);
        else
            placeBenchFile(bench, benchFile);
        Vxi11BenchServer server(bench);
        server.start();
        for (int address = 0; address <= 30; ++address)
            if (bench.instrumentAt(address) != nullptr)
                std::printf("TCPIP0::127.0.0.1::gpib0,%d::INSTR\n", address);
        std::fflush(stdout);
        int signal = 0;
        sigwait(&stopSignals, &signal);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vxi11_bench_server: %s\n", error.what());
        return 1;
    }
    return 0;
}
