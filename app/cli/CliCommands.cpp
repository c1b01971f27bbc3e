// SPDX-License-Identifier: MIT
// The commands of quindle-cli.
#include "CliCommands.h"

#include "Clock.h"
#include "ExtrapolationLimits.h"
#include "JsonReport.h"
#include "LogAnalysis.h"
#include "NumberFormat.h"
#include "Probe.h"
#include "ProgramState.h"
#include "ResultsExport.h"
#include "ResultsTable.h"

#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>

namespace {

constexpr int kUsageError = 2;

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

int limitIndex(const std::string& text) {
    double ber = 0;
    try {
        ber = parseNumber(text);
    } catch (const std::exception&) {
        throw UsageError("--limit: '" + text + "' is not a number");
    }
    const int index = extrapolationLimitIndexOf(ber);
    if (index < 0) {
        std::string offered;
        for (const std::string& t : extrapolationLimitTexts())
            offered += (offered.empty() ? "" : ", ") + t;
        throw UsageError("--limit: " + text + " is not one of the offered limits (" + offered + ")");
    }
    return index;
}

void printResults(const ProgramState& state) {
    for (const ResultsRow& row : resultsPageRows(state.record, state.fit)) {
        std::string caption = row.caption.substr(row.caption.find_first_not_of(' '));
        if (caption.size() < 33)
            caption.resize(33, ' ');
        std::cout << caption << row.value << '\n';
    }
}

} // namespace

bool flushStandardOutput() {
    std::cout.flush();
    if (std::cout)
        return true;
    std::cerr << "Cannot write the standard output\n";
    return false;
}

int runCli(int argc, char** argv) {
    CLI::App app{"quindle-cli: bathtub jitter analysis of Quindle measurement logs"};
    app.require_subcommand(1);

    std::string logFile;
    std::string limit;
    bool json = false;
    CLI::App* analyze =
        app.add_subcommand("analyze", "Read a log file, fit both eye edges and print the figures");
    analyze->add_option("LOGFILE", logFile, "Measurement log file")->required();
    analyze->add_option("--limit", limit, "Extrapolation limit BER to report at, one of 1e-3 ... 1e-14");
    analyze->add_flag("--json", json, "Print one JSON object with every field, the points and the messages");

    std::string csvFile;
    CLI::App* exportCmd = app.add_subcommand("export", "Analyze a log file and write the results as CSV");
    exportCmd->add_option("LOGFILE", logFile, "Measurement log file")->required();
    exportCmd->add_option("CSVFILE", csvFile, "CSV file to create (an existing file is never replaced)")
        ->required();

    std::string bus = "sim";
    std::string model;
    std::string bench;
    int address = 0;
    CLI::App* probe = app.add_subcommand("probe", "Connect to a BERT, align it and take a few readings");
    probe->add_option("--bus", bus, "sim (simulated bench, the default), visa or visa=LIBRARY");
    probe->add_option("--model", model, "Instrument model")
        ->required()
        ->check(CLI::IsMember({"QX318", "QX460", "QX316"}));
    probe->add_option("--address", address, "GPIB address")->required()->check(CLI::Range(1, 30));
    probe->add_option("--bench", bench, "With --bus sim: a file placing other simulated instruments");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? 0 : kUsageError;
    }

    if (probe->parsed()) {
        std::unique_ptr<Bus> instrumentBus;
        try {
            instrumentBus = std::make_unique<Bus>(bus, bench);
        } catch (const std::exception& e) {
            std::cerr << e.what() << '\n';
            return kUsageError;
        }
        const int status = runProbe(*instrumentBus, model, address, std::cout, std::cerr);
        return flushStandardOutput() ? status : 1;
    }

    std::optional<int> index;
    try {
        if (analyze->count("--limit") > 0)
            index = limitIndex(limit);
    } catch (const UsageError& e) {
        std::cerr << e.what() << '\n';
        return kUsageError;
    }

    auto state = std::make_unique<ProgramState>();
    LogAnalysis analysis(*state, std::cerr);
    const bool read = analysis.run(logFile, index);

    if (exportCmd->parsed()) {
        // An export of a file that could not be read whole would look like a complete result.
        if (read) {
            SystemClock clock;
            WriteResultsCSV(state->record, state->fit, csvFile, clock, analysis.messenger());
        } else {
            std::cerr << "Nothing exported: " << logFile << " was not read\n";
        }
    } else if (json) {
        std::cout << jsonReport(*state, analysis.messenger().texts()) << '\n';
    } else {
        printResults(*state);
    }
    const bool printed = flushStandardOutput();
    return analysis.errorShown() || !printed ? 1 : 0;
}
