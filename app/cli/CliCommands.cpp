// SPDX-License-Identifier: MIT
// The commands of quindle-cli.
#include "CliCommands.h"

#include "BatchSummary.h"
#include "Bus.h"
#include "Campaign.h"
#include "Clock.h"
#include "FitMethod.h"
#include "InstrumentModels.h"
#include "InstrumentResource.h"
#include "JsonReport.h"
#include "LanDiscovery.h"
#include "LogAnalysis.h"
#include "Measure.h"
#include "NumberFormat.h"
#include "Probe.h"
#include "ProgramState.h"
#include "ResultsCommand.h"
#include "ResultsExport.h"
#include "ResultsTable.h"
#include "ServeBench.h"
#include "SetupChoices.h"
#include "SetupLists.h"
#include "SimSpeed.h"
#include "TerminalText.h"
#include "TextFile.h"
#include "UserModels.h"
#include "Worker.h"

#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Exit status for a command line that cannot be used. Where a command's own status equals it, the
// output checks below keep it even when the standard output fails.
constexpr int kUsageError = 2;

// The check of "--density": the setup page's, described and worded as the other ranges are.
CLI::Validator densityCheck() {
    // CLI::Range supplies the range shown in the help. Its test is replaced, so the values
    // accepted are exactly those isTransitionDensity accepts. For CLI11, an empty string means the
    // value passed; any other string is the error shown.
    CLI::Validator check = CLI::Range(kLowestTransitionDensity, 1.0);
    check.operation([](std::string& input) {
        double density = 0;
        if (CLI::detail::lexical_cast(input, density) && isTransitionDensity(density))
            return std::string();
        return "Value " + input + " not in range " + std::to_string(kLowestTransitionDensity) + " to " +
               std::to_string(1.0);
    });
    return check;
}

// Turns parseSimSpeed's invalid_argument into a UsageError, the exception the campaign and measure
// code catch for a bad option.
std::optional<double> simSpeed(const std::string& text) {
    try {
        return parseSimSpeed(text);
    } catch (const std::invalid_argument& e) {
        throw UsageError(e.what());
    }
}

// The model --model or --model-file names, into `o`; the exit status when neither is given or the file
// cannot be used.
std::optional<int> chooseModel(const CLI::Option* model, const std::string& modelFile, MeasureOptions& o) {
    // No status means the command can go on. A --model needs no work here, because CLI11 has
    // already stored it where the caller bound it. Only a --model-file is read into `o`, and
    // excludes() keeps the two from being given together.
    if (modelFile.empty()) {
        if (model->count() > 0)
            return std::nullopt;
        std::cerr << "--model or --model-file is required\n";
        return kUsageError;
    }
    try {
        useModelFile(o, modelFile);
        return std::nullopt;
    } catch (const DescriptionError& e) {
        std::cerr << terminalSafe(e.what()) << '\n';
        return kUsageError;
    }
}

// Where --resource puts the instrument. A GPIB resource is an address on the bus given; a LAN or USB
// resource needs no GPIB bus and gets real waits. Returns what the driver opens instead of the GPIB
// address: the LAN or USB resource, or nothing.
std::string placeInstrument(const std::string& resource, std::string& bus, int& address) {
    // Without --resource nothing changes, and the GPIB address given stays in use. A GPIB resource
    // only sets `address` and returns empty, so the driver opens the instrument by address on the
    // chosen bus.
    if (resource.empty())
        return {};
    InstrumentResource place;
    try {
        place = parseInstrumentResource(resource);
    } catch (const std::invalid_argument& e) {
        throw UsageError(std::string("--resource: ") + e.what());
    }
    if (place.kind == InstrumentResource::Kind::Gpib) {
        address = place.gpibAddress;
        return {};
    }
    // Only the simulated bus is switched. Any other bus is kept as given, with the resource string
    // returned for the driver.
    if (bus == "sim")
        bus = "lan";
    return resource;
}

} // namespace

// The stream state is read after the flush, so output lost earlier, as to a closed pipe, is caught
// too. The commands turn false into status 1.
bool flushStandardOutput() {
    std::cout.flush();
    if (std::cout)
        return true;
    std::cerr << "Cannot write the standard output\n";
    return false;
}

// Each subcommand's options are bound to locals declared beside it. After parsing, exactly one
// top-level subcommand has been given. The blocks below test for them in a fixed order, and each
// returns the exit status.
int runCli(int argc, char** argv, const PlotRenderer& renderPlot) {
    CLI::App app{"quindle-cli: bathtub jitter measurement and analysis without the desktop program"};
    app.require_subcommand(1);

    std::string logFile;
    std::string limit;
    bool json = false;
    CLI::App* analyze =
        app.add_subcommand("analyze", "Read a log file, fit both eye edges and print the figures");
    std::vector<std::string> logFiles;
    std::string summaryFile;
    analyze->add_option("LOGFILE", logFiles, "Measurement log files, one or more")->required();
    analyze->add_option(
        "--summary", summaryFile,
        "Also write one CSV row per file to this new file (an existing file is never replaced)");
    analyze->add_option("--limit", limit, "Extrapolation limit BER to report at, one of 1e-3 ... 1e-14");
    analyze->add_flag("--json", json, "Print one JSON object with every field, the points and the messages");

    // The fit, for every command that fits.
    std::string fitName = "standard";
    // Passed on only when --density is on the command line; otherwise fitMethodNamed gets no
    // density.
    double density = 0.5;
    // The fit commands share fitName and density through the by-reference capture. Only one
    // subcommand is parsed per call, so the values never mix between commands.
    const auto addFitOptions = [&](CLI::App* command) {
        command
            ->add_option("--fit", fitName,
                         "standard (the default), exact: an exact Gaussian fit of a "
                         "dual-Dirac eye, or density: Gaussian tails with each edge's density fitted")
            ->check(CLI::IsMember({kStandardFitKey, kExactFitKey, kDensityFitKey}));
        command->add_option("--density", density, "With --fit exact: the transition density (0.5)")
            ->check(densityCheck());
    };
    addFitOptions(analyze);

    std::string csvFile;
    CLI::App* exportCmd = app.add_subcommand("export", "Analyze a log file and write the results as CSV");
    exportCmd->add_option("LOGFILE", logFile, "Measurement log file")->required();
    exportCmd->add_option("CSVFILE", csvFile, "CSV file to create (an existing file is never replaced)")
        ->required();
    addFitOptions(exportCmd);

    std::string bus = "sim";
    std::string model;
    std::string bench;
    // Zero stands for "not given": a given --address must be 1 to 30, and probe's check for a
    // missing address depends on that.
    int address = 0;
    CLI::App* probe = app.add_subcommand("probe", "Connect to a BERT, align it and take a few readings");
    probe->add_option("--bus", bus, "sim (simulated bench, the default), visa or visa=LIBRARY");
    CLI::Option* probeModel =
        probe->add_option("--model", model, "Instrument model")->check(CLI::IsMember(gpibModelNames()));
    std::string probeModelFile;
    probe->add_option("--model-file", probeModelFile, "Or a model description file (TOML) of the tester")
        ->excludes(probeModel);
    std::string probeResource;
    CLI::Option* probeAddress =
        probe->add_option("--address", address, "GPIB address")->check(CLI::Range(1, 30));
    probe->add_option("--resource", probeResource, "Where the instrument is instead: a VISA resource string")
        ->excludes(probeAddress);
    probe->add_option("--bench", bench, "With --bus sim: a file placing other simulated instruments");

    MeasureOptions measureOptions;
    SetupChoices choices;
    // Kept as text and parsed by simSpeed after CLI11 is done, so a bad speed is reported with the
    // other usage errors.
    std::string speed = "max";
    CLI::App* measure =
        app.add_subcommand("measure", "Measure the bathtub with an instrument, fit it and log it");
    measure->add_option("--bus", measureOptions.bus,
                        "sim (simulated bench, the default), visa or visa=LIBRARY");
    measure->add_option("--bench", measureOptions.benchFile,
                        "With --bus sim: a file placing other instruments");
    CLI::Option* measureModel = measure->add_option("--model", measureOptions.model, "Instrument model")
                                    ->check(CLI::IsMember(gpibModelNames()));
    std::string measureModelFile;
    measure->add_option("--model-file", measureModelFile, "Or a model description file (TOML) of the tester")
        ->excludes(measureModel);
    // excludes() makes --address and --resource refuse each other. Both may be left out, and then
    // the address keeps its value in MeasureOptions.
    CLI::Option* measureAddress =
        measure->add_option("--address", measureOptions.address, "GPIB address (17)")
            ->check(CLI::Range(1, 30));
    measure
        ->add_option("--resource", measureOptions.resource,
                     "Where the instrument is instead: GPIB0::17::INSTR, TCPIP0::HOST::gpib0,17::INSTR, "
                     "TCPIP0::HOST::inst0::INSTR, TCPIP0::HOST::PORT::SOCKET, USB0::VID::PID::SERIAL::INSTR")
        ->excludes(measureAddress);
    measure->add_option("--upper", choices.upper, "Upper measurement limit BER (1.0e-3)");
    measure->add_option("--lower", choices.lower, "Lower measurement limit BER (1.0e-8)");
    measure->add_option("--limit", choices.limit, "Extrapolation limit BER for the figures (1.0e-12)");
    measure->add_option("--errors", choices.errors, "Minimum errors per point: 10, 100 or 1000 (10)");
    measure->add_option("--max-accum", choices.maxAccum, "Longest accumulation per point, s (10)");
    measure->add_option("--min-points", choices.minPoints, "Points each edge needs for the fit (4)");
    measure->add_option("--step", choices.step, "Delay step, ps: 1 to 10 (1)");
    // Takes exactly two values: the left start delay, then the right one.
    measure
        ->add_option("--manual-edges", choices.manualEdges,
                     "Start delays LEFT RIGHT in ps, without auto align")
        ->expected(2);
    measure->add_flag("--back-to-back", choices.backToBack, "Back-to-back mode, with its defaults");
    measure->add_option("--accumulate", choices.accumulate,
                        "early (the default): end an accumulation once its counts prove it below a tenth "
                        "of the lower limit; full: run each to its errors or its time");
    measure->add_option("--target-tj", choices.targetTJ,
                        "After the scan, measure on until the best estimate's 95 % TJ interval is no wider "
                        "than +- PS (0.01 to 100 ps)");
    measure->add_option("--max-time", choices.maxTime,
                        "With --target-tj: the instrument time the run may take at the most, s (1800)");
    measure->add_option("--retries", choices.retries,
                        "Tries again of an instrument operation that timed out, after clearing the "
                        "instrument: 0 to 10 (2); 0 ends the run at the first time-out");
    measure->add_option("--log", measureOptions.logFile,
                        "Log file to create (default: a time-stamped JitterLog name here)");
    measure->add_option("--csv", measureOptions.csvFile, "Also write the CSV export to this new file");
    measure->add_flag("--json", measureOptions.json, "Print one JSON object instead of the figures");
    measure->add_option("--sim-speed", speed,
                        "With --bus sim: virtual seconds per second, or max (the default)");
    addFitOptions(measure);
    measure->add_option("--db", measureOptions.db,
                        "Also record the measurement in this results store: an SQLite file or a "
                        "postgresql:// URL");

    // Filled by CLI11 and handed whole to runCampaign; only simSpeed is set afterwards, from
    // campaignSpeed.
    CampaignOptions campaignOptions;
    std::string campaignSpeed = "max";
    CLI::App* campaign = app.add_subcommand(
        "campaign", "Measure every entry of a plan, logging each run and recording it in a store");
    campaign->add_option("PLAN", campaignOptions.planFile, "The plan: a TOML file of entries")->required();
    campaign->add_option("--db", campaignOptions.db,
                         "The results store: an SQLite file or a postgresql:// URL (quindle.db in the logs "
                         "folder)");
    campaign->add_option("--logs", campaignOptions.logsFolder, "The folder the logs go to (the current one)");
    campaign->add_flag("--dry-run", campaignOptions.dryRun,
                       "Check the plan and every instrument and estimate the time; measure nothing");
    campaign->add_flag("--resume", campaignOptions.resume, "Skip the runs the store holds for this plan");
    campaign->add_option("--bus", campaignOptions.bus,
                         "sim (simulated bench, the default), visa or visa=LIBRARY");
    campaign->add_option("--bench", campaignOptions.benchFile,
                         "With --bus sim: a file placing other instruments");
    campaign->add_option("--sim-speed", campaignSpeed,
                         "With --bus sim: virtual seconds per second, or max (the default)");
    campaign
        ->add_option(
            "--jobs", campaignOptions.jobs,
            "Runs measured at once, on different instruments, 1 to 64 (default: one per instrument, up to 8)")
        ->check(CLI::Range(1, 64));
    // A local rather than a campaign option, because it chooses queueCampaign instead of
    // runCampaign.
    bool queue = false;
    campaign->add_flag("--queue", queue,
                       "Check the plan and queue its runs in the store (--db) for workers; measure nothing");

    WorkerOptions workerOptions;
    std::string workerSpeed = "max";
    CLI::App* worker = app.add_subcommand(
        "worker", "Take queued runs this PC's instruments can measure from a store, measure and store them");
    worker
        ->add_option("--db", workerOptions.db,
                     "The store that holds the queue: an SQLite file or a "
                     "postgresql:// URL")
        ->required();
    worker->add_option("--bus", workerOptions.bus,
                       "sim (simulated bench, the default), visa or visa=LIBRARY");
    worker->add_option("--bench", workerOptions.benchFile,
                       "With --bus sim: a file placing other instruments");
    worker->add_option("--sim-speed", workerSpeed,
                       "With --bus sim: virtual seconds per second, or max (the default)");
    worker->add_option("--logs", workerOptions.logsFolder, "The folder the logs go to (the current one)");
    worker->add_flag("--until-empty", workerOptions.untilEmpty,
                     "End once no run this worker can reach is queued");
    worker->add_option("--name", workerOptions.name, "How the store names this worker (HOST:PID)");
    // Repeatable, collected into a vector; every file is read before the worker starts.
    worker->add_option("--model-file", workerOptions.modelFiles,
                       "A model description file (TOML) of a tester on this bench; may be repeated");
    worker
        ->add_option(
            "--jobs", workerOptions.jobs,
            "Runs measured at once, on different instruments, 1 to 64 (default: one per instrument, up to 8)")
        ->check(CLI::Range(1, 64));

    int discoverTimeout = 3000;
    CLI::App* discover =
        app.add_subcommand("discover", "Search the LAN for instruments and name their drivers");
    std::vector<std::string> discoverModelFiles;
    discover->add_option("--model-file", discoverModelFiles,
                         "A model description file (TOML) to identify instruments by as well; may be "
                         "repeated (those in the user's models folder are always used)");
    discover->add_option("--timeout", discoverTimeout, "How long to search, ms (3000)")
        ->check(CLI::Range(100, 60000));

    std::string serveBenchFile;
    int firstPort = 5025;
    // Empty means not given, and serve-bench then keeps the pace of testSpeedup().
    std::string serveSpeed;
    CLI::App* serveBench = app.add_subcommand(
        "serve-bench", "Serve the simulated instruments over TCP, each on a port of its own, until Ctrl-C");
    serveBench->add_option("--bench", serveBenchFile, "A file placing other simulated instruments");
    serveBench->add_option("--port", firstPort, "The first instrument's port; the others follow (5025)")
        ->check(CLI::Range(0, 65535));
    serveBench->add_option("--sim-speed", serveSpeed, "Virtual seconds per second (1)");

    ResultsOptions resultsOptions;
    CLI::App* results = app.add_subcommand(
        "results",
        "List the measurements of a results store, export them, show one or plot a figure of many");
    // With no results subcommand, the store is listed, or with --campaign, one campaign is shown.
    results->require_subcommand(0, 1);
    results->add_option("--db", resultsOptions.db,
                        "The store: an SQLite file (quindle.db here) or a postgresql:// URL");
    results->add_option("--where", resultsOptions.where, "Only measurements with this label: LABEL=VALUE")
        ->allow_extra_args(false);
    results->add_option("--since", resultsOptions.since, "Only measurements started then or later (UTC)");
    results
        ->add_option("--figure", resultsOptions.figures, "The figures shown: TJ, DJ, RJ, EYE or JSON names")
        ->allow_extra_args(false);
    CLI::Option* resultsCsv = results->add_option(
        "--csv", resultsOptions.csvFile, "Write one row per measurement to this new CSV file instead");
    results->add_flag("--json", resultsOptions.json, "Print one JSON array instead")->excludes(resultsCsv);
    // Bound by both show and log. At most one of them is parsed, so they never both set it.
    int64_t resultsId = 0;
    int64_t resultsCampaign = 0;
    results->add_option("--campaign", resultsCampaign,
                        "Show the runs of this queued campaign and their state");
    CLI::App* resultsShow =
        results->add_subcommand("show", "Show one measurement in full, with its readings");
    resultsShow->add_option("ID", resultsId, "The measurement's id")->required();
    std::string resultsLogFile;
    CLI::App* resultsLog = results->add_subcommand("log", "Write a measurement's log back to a new file");
    resultsLog->add_option("ID", resultsId, "The measurement's id")->required();
    resultsLog->add_option("FILE", resultsLogFile, "The log file to create (never replaced)")->required();
    std::string plotX, plotFigure, plotGroup, plotFile;
    CLI::App* resultsPlot = results->add_subcommand(
        "plot", "Plot a figure against a label, one line per group, into a PNG or PDF");
    resultsPlot->add_option("--x", plotX, "The label on the x axis")->required();
    resultsPlot->add_option("--figure", plotFigure, "The figure: TJ, DJ, RJ, EYE or a JSON name")->required();
    resultsPlot->add_option("--group", plotGroup, "One line per value of this label");
    resultsPlot->add_option("OUT", plotFile, "The new .png or .pdf file")->required();
    for (CLI::App* command : {resultsShow, resultsLog, resultsPlot})
        command->fallthrough(); // --db, --where and --since also after the subcommand

    try {
        // Options are checked here by CLI11; the checks on combinations and files follow once the
        // command is known.
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // app.exit prints the help, the version or the error. A nonzero CLI11 code is reported as
        // status 2, whatever its value.
        const int code = app.exit(e);
        if (code != 0)
            return kUsageError;
        return flushStandardOutput() ? 0 : 1; // the help, or the version, was asked for
    }

    // The loop sets fitMethod only for the fit command that was parsed. A name or density that
    // fitMethodNamed refuses ends with status 2 before anything is read or measured.
    FitMethod fitMethod;
    for (CLI::App* command : {analyze, exportCmd, measure}) {
        if (!command->parsed())
            continue;
        try {
            fitMethod = fitMethodNamed(fitName, command->count("--density") > 0 ? std::optional(density)
                                                                                : std::nullopt);
        } catch (const FitNameError& e) {
            std::cerr << "--fit " << terminalSafe(fitName) << ": " << terminalSafe(e.what()) << '\n';
            return kUsageError;
        }
    }

    // The user's models folder is entered and each --model-file is read before the search. Files
    // the folder refuses are only listed, but a --model-file that cannot be used stops the
    // command.
    if (discover->parsed()) {
        for (const std::string& refused : enterModelsFolder(userModelsFolder()))
            std::cerr << "Not used: " << terminalSafe(refused) << '\n';
        try {
            for (const std::string& path : discoverModelFiles)
                describedModel(path);
        } catch (const DescriptionError& e) {
            std::cerr << terminalSafe(e.what()) << '\n';
            return kUsageError;
        }
        const std::vector<DiscoveredInstrument> found = discoverLanInstruments(discoverTimeout);
        for (const DiscoveredInstrument& d : found) {
            // A null driver, meaning no model claims the identification, is printed as "no
            // driver".
            const InstrumentModel* driver = findModelIdentifiedBy(d.identification);
            std::cout << terminalSafe(d.resource) << "  " << terminalSafe(d.identification) << "  "
                      << (driver != nullptr ? std::string("driver: ") + driverName(*driver)
                                            : std::string("no driver"))
                      << '\n';
        }
        // An empty search is no failure: the hint goes to the standard error, and the status stays
        // 0 unless the output fails.
        if (found.empty())
            std::cerr << "No instrument answered within " << discoverTimeout
                      << " ms; a LAN instrument can still be given by hand as TCPIP0::HOST::inst0::INSTR\n";
        return flushStandardOutput() ? 0 : 1;
    }

    if (serveBench->parsed()) {
        // The served bench runs at testSpeedup() unless --sim-speed gives a number. A speed that
        // parses without a number is refused, because served instruments keep to the wall clock.
        double pace = testSpeedup();
        try {
            if (!serveSpeed.empty()) {
                const std::optional<double> given = parseSimSpeed(serveSpeed);
                if (!given)
                    throw std::invalid_argument("--sim-speed: a served bench keeps pace with the wall clock; "
                                                "give a number");
                pace = *given;
            }
        } catch (const std::invalid_argument& e) {
            std::cerr << terminalSafe(e.what()) << '\n';
            return kUsageError;
        }
        return runServeBench(serveBenchFile, firstPort, pace, std::cout, std::cerr);
    }

    if (results->parsed()) {
        // Subcommands are checked before --campaign, and --campaign before the plain list. The
        // status becomes 1 only when the output cannot be written.
        int status = 0;
        if (resultsShow->parsed())
            status = runResultsShow(resultsOptions, resultsId, std::cout, std::cerr);
        else if (resultsLog->parsed())
            status = runResultsLog(resultsOptions, resultsId, resultsLogFile, std::cerr);
        else if (resultsPlot->parsed())
            status = runResultsPlot(resultsOptions, plotX, plotFigure, plotGroup, plotFile, renderPlot,
                                    std::cout, std::cerr);
        else if (results->count("--campaign") > 0)
            status = runResultsCampaign(resultsOptions, resultsCampaign, std::cout, std::cerr);
        else
            status = runResultsList(resultsOptions, std::cout, std::cerr);
        return flushStandardOutput() ? status : 1;
    }

    if (probe->parsed()) {
        MeasureOptions probed;
        probed.model = model;
        if (const std::optional<int> refused = chooseModel(probeModel, probeModelFile, probed))
            return *refused;
        std::unique_ptr<Bus> instrumentBus;
        std::string resource;
        try {
            // address is still 0 only when --address was not given, since a given one must be 1 to
            // 30.
            if (probeResource.empty() && address == 0)
                throw std::invalid_argument("probe needs --address or --resource");
            // placeInstrument may set address from a GPIB resource, or switch a simulated bus to
            // "lan", before the Bus is made with that bus.
            resource = placeInstrument(probeResource, bus, address);
            instrumentBus = std::make_unique<Bus>(bus, bench);
        } catch (const std::exception& e) {
            std::cerr << terminalSafe(e.what()) << '\n';
            return kUsageError;
        }
        const int status = runProbe(*instrumentBus, modelOf(probed), address, resource, std::cout, std::cerr);
        return flushStandardOutput() ? status : 1;
    }

    if (campaign->parsed()) {
        try {
            // The speed is parsed before --queue is looked at, so a bad --sim-speed is refused
            // even for a queued campaign.
            campaignOptions.simSpeed = simSpeed(campaignSpeed);
        } catch (const UsageError& e) {
            std::cerr << terminalSafe(e.what()) << '\n';
            return kUsageError;
        }
        if (queue) {
            // The workers measure a queued campaign, each run as its instrument comes free.
            if (campaignOptions.db.empty() || campaignOptions.dryRun || campaignOptions.jobs > 0) {
                std::cerr << "campaign --queue needs --db, and takes no --dry-run or --jobs\n";
                return kUsageError;
            }
            const int status = queueCampaign(campaignOptions.planFile, campaignOptions.db,
                                             campaignOptions.resume, std::cout, std::cerr);
            // A usage error keeps status 2 even if the output then fails; any other status becomes
            // 1 when the output cannot be written.
            return flushStandardOutput() || status == kUsageError ? status : 1;
        }
        const int status = runCampaign(campaignOptions, std::cout, std::cerr);
        return flushStandardOutput() || status == kUsageError ? status : 1;
    }

    if (worker->parsed()) {
        try {
            // Each --model-file is read before the worker starts, so a bad description ends with
            // status 2 before any queued run is taken.
            workerOptions.simSpeed = simSpeed(workerSpeed);
            for (const std::string& path : workerOptions.modelFiles)
                describedModel(path);
        } catch (const std::exception& e) {
            std::cerr << terminalSafe(e.what()) << '\n';
            return kUsageError;
        }
        const int status = runWorker(workerOptions, std::cout, std::cerr);
        return flushStandardOutput() || status == kUsageError ? status : 1;
    }

    if (measure->parsed()) {
        if (const std::optional<int> refused = chooseModel(measureModel, measureModelFile, measureOptions))
            return *refused;
        try {
            // placeInstrument can rewrite bus, address and resource together; the resource ends
            // empty for a GPIB resource.
            measureOptions.resource =
                placeInstrument(measureOptions.resource, measureOptions.bus, measureOptions.address);
            // Only the setup options typed on the command line are collected, without their
            // dashes: "--errors 100" adds "errors". applySetup gets this set along with the
            // choices.
            std::set<std::string> given;
            for (const char* option : kSetupOptionNames)
                if (measure->count(std::string("--") + option) > 0)
                    given.insert(option);
            applySetup(choices, given, measureOptions);
            measureOptions.simSpeed = simSpeed(speed);
            measureOptions.fitMethod = fitMethod;
        } catch (const UsageError& e) {
            std::cerr << terminalSafe(e.what()) << '\n';
            return kUsageError;
        }
        // The options are checked as a whole only once they are all filled in; a non-empty text is
        // the reason for refusing them.
        if (const std::string problem = checkMeasureOptions(measureOptions); !problem.empty()) {
            std::cerr << terminalSafe(problem) << '\n';
            return kUsageError;
        }
        const int status = runMeasure(measureOptions, std::cout, std::cerr);
        return flushStandardOutput() || status == kUsageError ? status : 1;
    }

    // Only analyze has --limit, so export always analyses with no index.
    std::optional<int> index;
    try {
        if (analyze->count("--limit") > 0)
            index = listIndex("--limit", limit, extrapolationLimitList());
    } catch (const UsageError& e) {
        std::cerr << terminalSafe(e.what()) << '\n';
        return kUsageError;
    }

    if (exportCmd->parsed()) {
        auto analysis = std::make_unique<LogAnalysis>(fitMethod, std::cerr);
        // An export of a file that could not be read whole, or without figures, would look like a result.
        const bool read = analysis->run(logFile, index);
        // The run warning comes before the read result is looked at, so it is shown even when
        // nothing is exported.
        warnOfRunFault(analysis->state().record, std::cerr);
        if (!read) {
            std::cerr << "Nothing exported: " << terminalSafe(logFile) << " was not read\n";
            return 1;
        }
        if (reportNoJitterFigures(analysis->state().fit, std::cerr)) {
            std::cerr << "Nothing exported\n";
            return 1;
        }
        analysis->session().writeResultsCsv(csvFile, SystemClock());
        // Status 1 when the analysis reported an error or the output could not be written.
        return analysis->errorShown() || !flushStandardOutput() ? 1 : 0;
    }

    // A summary that could not be written would come only after every file was analysed: check first.
    if (const std::string problem = summaryFile.empty() ? "" : newFileProblem(summaryFile);
        !problem.empty()) {
        std::cerr << "--summary: " << terminalSafe(problem) << '\n';
        return kUsageError;
    }

    // One file after the other, each on a state of its own; a file that fails does not stop the batch.
    const bool batch = logFiles.size() > 1;
    // Set by any file that fails, and by a summary that cannot be written; the batch still goes
    // on.
    bool anyFailed = false;
    // The summary holds the header, then one row per file in the order given, whether the file was
    // read or not.
    std::vector<std::string> summary = {summaryHeader()};
    nlohmann::ordered_json reports = nlohmann::ordered_json::array();
    for (const std::string& file : logFiles) {
        auto analysis = std::make_unique<LogAnalysis>(fitMethod, std::cerr);
        const ProgramState& state = analysis->state();
        if (batch)
            std::cerr << "== " << terminalSafe(file) << '\n';
        const bool read = analysis->run(file, index);
        warnOfDeepExtrapolation(state, std::cerr);
        warnOfRunFault(state.record, std::cerr);
        // A file that was read but gives no figures is no result either.
        const bool noFigures = read && reportNoJitterFigures(state.fit, std::cerr);
        anyFailed = anyFailed || analysis->errorShown() || noFigures;
        const std::vector<std::string> messages = analysis->messenger().texts();
        summary.push_back(summaryRow(file, read, state, messages));
        // JSON from several files is gathered into one array printed at the end, with a "file"
        // member added last to each object. A single file prints its object alone.
        if (json && batch) {
            reports.push_back(nlohmann::ordered_json::parse(jsonReport(state, messages)));
            reports.back()["file"] = file;
        } else if (json) {
            std::cout << jsonReport(state, messages) << '\n';
        } else {
            if (batch)
                std::cout << (&file == &logFiles.front() ? "" : "\n") << "== " << terminalSafe(file) << '\n';
            printResults(state, std::cout);
        }
    }
    if (json && batch)
        std::cout << reports.dump(2) << '\n';
    // Written only after every file, to the path checked before the batch. A write failure is
    // reported through the messenger and makes the status 1.
    if (!summaryFile.empty()) {
        RecordingMessenger messages(&std::cerr);
        try {
            TextFileWriter writer(summaryFile);
            for (const std::string& line : summary)
                writer.writeLine(line);
            writer.close();
        } catch (const std::exception& e) {
            messages.showMessage(std::string("Error in writing the summary: ") + e.what());
            anyFailed = true;
        }
    }
    const bool printed = flushStandardOutput();
    // Any failed file, an unwritten summary or lost output makes the status 1.
    return anyFailed || !printed ? 1 : 0;
}
