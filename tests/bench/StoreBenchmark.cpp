// SPDX-License-Identifier: MIT
// The results store's speed: adding one measurement of 2 x 100 readings, and listing 10 000 stored
// measurements with a label filter. Prints a Markdown table for docs/performance.md.
//   store_benchmark [STORE]   an SQLite file or a postgresql:// URL to fill (a new file in /tmp if none)
#include "ResultStore.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Takes a copy and sorts it; for an even count this is the upper middle value, so for 100 times it
// is index 50.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One measurement of a characterisation: TJ growing with the temperature, a little per lane.
StoredMeasurement measurement(int n, int readingsPerEdge, std::mt19937& random) {
    // Labels cycle with n: lane n % 4, temperature index (n / 4) % 5, voltage (n / 20) % 3, unit n
    // % 7. For n = 27 that gives lane 3, 0 degrees, voltage "1.00" and unit U6.
    const int lanes = 4;
    const int temperatures[] = {-40, 0, 25, 55, 85};
    const char* voltages[] = {"0.95", "1.00", "1.05"};
    const int lane = n % lanes, temperature = temperatures[(n / lanes) % 5];
    std::normal_distribution<double> noise(0, 0.6);
    StoredMeasurement m;
    m.planHash = "bench";
    m.entry = n;
    m.labels = {{"lane", std::to_string(lane)},
                {"temperature", std::to_string(temperature)},
                {"voltage", voltages[(n / (lanes * 5)) % 3]},
                {"unit", "U" + std::to_string(n % 7)}};
    m.instrumentIdentity = "QUINDLE,QX460,0,1.0";
    m.connectionType = "simulated";
    m.address = "17";
    char started[40];
    // Day, hour, minute and second all come from n; below 10 000 the day stays 1, and n = 3725
    // gives 01:02:05. Start and end times are equal.
    std::snprintf(started, sizeof started, "2026-12-%02dT%02d:%02d:%02d.000Z", 1 + n / 86400 % 28,
                  n / 3600 % 24, n / 60 % 60, n % 60);
    m.startedAt = m.endedAt = started;
    // Fixed-size log and report texts give each row 6000 and 20 000 bytes of bulk to store and
    // list.
    m.logText = std::string(6000, 'x');
    m.reportJson = std::string(20000, 'j');
    // TJ grows 0.06 ps per degree and 1.5 ps per lane, plus noise with sigma 0.6. Lane 2 at 85
    // degrees centres on 40 + 5.1 + 3 = 48.1 ps.
    const double tj = 40 + 0.06 * temperature + 1.5 * lane + noise(random);
    m.figures = {{"totalJitterPS", tj},
                 {"deterministicJitterPS", tj - 28},
                 {"randomJitterSigmaPS", 2.0},
                 {"eyeOpeningPS", 100 - tj}};
    for (const auto& [name, value] : m.figures)
        m.intervals[name] = {value - 1.2, value + 1.4};
    for (const char* edge : {"left", "right"})
        for (int i = 0; i < readingsPerEdge; ++i)
            m.readings.push_back({edge, i, i * 1.0, 1e-3 / (i + 1), "delta", "ok", 0.1, 1.0, 1e4});
    return m;
}

} // namespace

int main(int argc, char** argv) {
    std::string url =
        argc > 1 ? argv[1] : "/tmp/quindle-store-benchmark-" + std::to_string(::getpid()) + ".db";
    const bool temporary = argc <= 1;
    std::mt19937 random(7);
    try {
        auto store = openResultStore(url);
        std::vector<double> adds;
        for (int n = 0; n < 10000; ++n) {
            // Only the first 100 measurements carry readings, and only their add times are kept.
            // The other 9900 have no readings and only fill the store for the listing.
            const StoredMeasurement m = measurement(n, n < 100 ? 100 : 0, random);
            const auto start = Clock::now();
            store->add(m);
            if (n < 100)
                adds.push_back(msSince(start));
        }
        std::vector<double> lists;
        size_t listed = 0;
        for (int run = 0; run < 20; ++run) {
            const auto start = Clock::now();
            // Lane 2 at 85 degrees means n % 20 == 18, so a store that was empty beforehand
            // returns 500 of the 10 000.
            listed = store->list({{{"lane", "2"}, {"temperature", "85"}}, ""}).size();
            lists.push_back(msSince(start));
        }
        std::vector<double> all;
        for (int run = 0; run < 5; ++run) {
            const auto start = Clock::now();
            // An empty filter lists every stored measurement.
            store->list({});
            all.push_back(msSince(start));
        }
        std::printf("| store | add 2 x 100 readings (median of 100) | max | list with 2 label filters (%zu "
                    "of 10 000, "
                    "median of 20) | list all 10 000 (median of 5) |\n|---|---|---|---|---|\n",
                    listed);
        std::printf("| %s | %.2f ms | %.2f ms | %.2f ms | %.1f ms |\n", store->description().c_str(),
                    median(adds), *std::max_element(adds.begin(), adds.end()), median(lists), median(all));
    } catch (const StoreError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    // Only the store this program made is deleted, together with SQLite's -wal and -shm side
    // files; a store named on the command line is kept.
    if (temporary)
        for (const char* suffix : {"", "-wal", "-shm"})
            std::filesystem::remove(url + suffix);
    return 0;
}
