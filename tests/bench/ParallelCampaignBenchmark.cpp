// SPDX-License-Identifier: MIT
// Benchmark of a campaign's instruments measured at once: six simulated instruments on one GPIB board,
// two runs each, at a fixed pace where a run's time is its instrument's waits, measured by the campaign
// with its default jobs (one per instrument) and with --jobs 1; prints each one's wall time, their ratio,
// and whether both stored the same figures. Prints a Markdown table; tests/bench/run-benchmarks.sh runs it.
#include "SixInstruments.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace six_instruments;

struct Campaign {
    int status = -1;
    double wallSec = 0;
    std::string out;
};

Campaign runCampaign(const std::string& cli, const std::string& folder, const std::string& logs,
                     const std::string& speed, const std::string& extra) {
    const std::string command = cli + " campaign " + folder + "/plan.toml --bench " + folder +
                                "/bench.txt --sim-speed " + speed + " --logs " + logs + extra + " >" + logs +
                                "/out.txt 2>" + logs + "/err.txt";
    const auto started = std::chrono::steady_clock::now();
    const int raw = std::system(command.c_str());
    Campaign c;
    c.wallSec = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    c.status = raw == -1 ? -1 : WEXITSTATUS(raw);
    c.out = readAll(logs + "/out.txt");
    return c;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s QUINDLE_CLI [SIM_SPEED]\n", argv[0]);
        return 2;
    }
    const std::string cli = argv[1];
    const std::string speed = argc > 2 ? argv[2] : "10";
    char folder[] = "/tmp/quindle-bench-XXXXXX";
    if (::mkdtemp(folder) == nullptr)
        return 1;
    const std::string dir = folder;
    {
        std::ofstream bench(dir + "/bench.txt"), plan(dir + "/plan.toml");
        for (int i = 1; i <= kInstruments; ++i)
            bench << benchLine(i);
        plan << planText();
    }
    for (const char* logs : {"/parallel", "/sequential"})
        ::mkdir((dir + logs).c_str(), 0700);
    const Campaign parallel = runCampaign(cli, dir, dir + "/parallel", speed, "");
    const Campaign sequential = runCampaign(cli, dir, dir + "/sequential", speed, " --jobs 1");
    const bool same = runLines(parallel.out) == runLines(sequential.out);

    std::printf("| campaign (%d instruments x %d runs, --sim-speed %s) | exit status | wall time | "
                "against --jobs 1 |\n|---|---|---|---|\n",
                kInstruments, kRepeats, speed.c_str());
    std::printf("| default jobs (%d at once) | %d | %.2f s | %.2f |\n", kInstruments, parallel.status,
                parallel.wallSec, parallel.wallSec / sequential.wallSec);
    std::printf("| --jobs 1 | %d | %.2f s | 1.00 |\n", sequential.status, sequential.wallSec);
    std::printf("\nThe same figures run by run: %s\n", same ? "yes" : "no");
    std::system(("rm -rf " + dir).c_str());
    return parallel.status == 0 && sequential.status == 0 && same ? 0 : 1;
}
