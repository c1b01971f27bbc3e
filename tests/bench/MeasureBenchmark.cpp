// SPDX-License-Identifier: MIT
// Benchmark of a default measurement on the simulated bench: the wall time a run takes against the
// instrument time it simulates, and that instrument time against the physical lower bound of its
// readings. Prints a Markdown table; tests/bench/run-benchmarks.sh runs it.
#include "InstrumentModels.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Instrument {
    const char* model;
    int address;
    double heartbeatSec;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s QUINDLE_CLI [RUNS]\n", argv[0]);
        return 2;
    }
    const std::string cli = argv[1];
    const int runs = argc > 2 ? std::atoi(argv[2]) : 20;
    const auto heartbeatSec = [](const char* model) { return findGpibModel(model)->heartbeatSec.value(); };
    const Instrument instruments[] = {{"QX460", 17, heartbeatSec("QX460")},
                                      {"QX318", 18, heartbeatSec("QX318")},
                                      {"QX316", 19, heartbeatSec("QX316")}};
    char folder[] = "/tmp/quindle-bench-XXXXXX";
    if (::mkdtemp(folder) == nullptr)
        return 1;

    std::printf("| instrument | wall time (median of %d) | instrument time | speed-up | physical lower bound "
                "| instrument time / bound |\n|---|---|---|---|---|---|\n",
                runs);
    for (const Instrument& in : instruments) {
        std::vector<double> wall;
        nlohmann::json last;
        for (int i = 0; i < runs; ++i) {
            const std::string log =
                std::string(folder) + "/run-" + in.model + "-" + std::to_string(i) + ".txt";
            const std::string out = std::string(folder) + "/out.json";
            const std::string command = cli + " measure --model " + in.model + " --address " +
                                        std::to_string(in.address) + " --log " + log + " --json >" + out +
                                        " 2>/dev/null";
            const auto start = std::chrono::steady_clock::now();
            if (std::system(command.c_str()) != 0) {
                std::fprintf(stderr, "the run on the %s failed\n", in.model);
                return 1;
            }
            wall.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            std::ifstream file(out);
            last = nlohmann::json::parse(file);
        }
        // One heartbeat for each delta reading; for each accumulation, the time its errors need at the
        // BER measured.
        const double rate = last.at("Frequency");
        const double errors = last.at("errorsPerPoint");
        double bound = 0;
        for (const auto& r : last.at("readings"))
            bound += r.at("kind") == "delta" ? in.heartbeatSec : errors / (r.at("ber").get<double>() * rate);
        const double instrumentSec = last.at("elapsedSec");
        const double wallSec = median(wall);
        std::printf("| %s at %d | %.1f ms | %.1f s | %.0fx | %.2f s | %.1fx |\n", in.model, in.address,
                    wallSec * 1e3, instrumentSec, instrumentSec / wallSec, bound, instrumentSec / bound);
    }
    return 0;
}
