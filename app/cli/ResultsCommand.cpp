// SPDX-License-Identifier: MIT
// `quindle-cli results`.
#include "ResultsCommand.h"

#include "CsvField.h"
#include "FigurePlotData.h"
#include "NumberFormat.h"
#include "ResultStore.h"
#include "ResultsListing.h"
#include "RunTimeEstimate.h"
#include "Sentence.h"
#include "StoredFigures.h"
#include "TerminalText.h"
#include "TextFile.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>

namespace {

// The store, never created by a query: a file name with a slip in it would otherwise give an empty store.
std::unique_ptr<ResultStore> openExisting(const std::string& db) {
    // A server URL goes straight to openStoreForReading. A path must already be a regular file, so
    // a missing file or a directory throws StoreError before any store is opened.
    if (!isServerUrl(db) && !std::filesystem::is_regular_file(db))
        throw StoreError("No results store at " + db);
    return openStoreForReading(db);
}

// Every --where text becomes one label pair through parseWhere, and --since is rewritten into the
// store's time form. Either one throws std::invalid_argument on bad text, and the callers catch
// it.
StoreFilter filterOf(const ResultsOptions& o) {
    StoreFilter filter;
    for (const std::string& w : o.where)
        filter.labels.push_back(parseWhere(w));
    if (!o.since.empty())
        filter.since = normalizedSince(o.since);
    return filter;
}

// Each given name goes through figureNamed, kept in the order given, duplicates included, and an
// unknown one throws. With none given, the headline figures fill the list. So a non-empty input
// gives back exactly as many names as it had.
std::vector<std::string> figureNames(const std::vector<std::string>& given) {
    std::vector<std::string> names;
    for (const std::string& g : given) {
        const std::optional<std::string> name = figureNamed(g);
        if (!name)
            throw std::invalid_argument("--figure: '" + g + "' is no figure; TJ, DJ, RJ, EYE or a name as " +
                                        "measure --json gives it, such as totalJitterPS");
        names.push_back(*name);
    }
    if (names.empty())
        for (const StoredFigure& f : headlineFigures())
            names.emplace_back(f.name);
    return names;
}

// The union of the label keys over all measurements, sorted and without repeats by the std::set. A
// key carried by only some measurements still gets a column, left blank or "-" for the rest.
std::vector<std::string> labelKeys(const std::vector<StoredMeasurement>& measurements) {
    std::set<std::string> keys;
    for (const StoredMeasurement& m : measurements)
        for (const auto& [key, value] : m.labels)
            keys.insert(key);
    return {keys.begin(), keys.end()};
}

// The shortest text that reads back as the same number, for files a program reads.
std::string exact(double value) {
    // std::to_chars with no format gives the shortest text that reads back as the same double, and
    // 64 characters hold any such text. The returned ptr marks where that text ends.
    char buffer[64];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

// The columns are id, status, startedAt and fit, then one per label key, then three per figure.
// For the figure totalJitterPS they are totalJitterPS, totalJitterPSLow and totalJitterPSHigh.
void writeCsv(const std::vector<StoredMeasurement>& measurements, const std::vector<std::string>& figures,
              const std::string& path) {
    const std::vector<std::string> keys = labelKeys(measurements);
    TextFileWriter writer(path);
    std::string header = "id,status,startedAt,fit";
    for (const std::string& k : keys)
        header += "," + csvField(k);
    for (const std::string& f : figures)
        header += "," + f + "," + f + "Low," + f + "High";
    writer.writeLine(header);
    for (const StoredMeasurement& m : measurements) {
        // The id and status go in as written; the start time and the fit go through csvField.
        std::string row = std::to_string(m.id) + "," + storedStatusName(m.status) + "," +
                          csvField(m.startedAt) + "," + csvField(m.fit);
        for (const std::string& k : keys) {
            const auto label = m.labels.find(k);
            row += "," + (label == m.labels.end() ? std::string() : csvField(label->second));
        }
        for (const std::string& f : figures) {
            const auto value = m.figures.find(f);
            const auto interval = m.intervals.find(f);
            row += "," + (value == m.figures.end() ? std::string() : exact(value->second));
            // Without an interval the row still gets its two cells, left empty, so every row has
            // as many cells as the header.
            row += interval == m.intervals.end()
                       ? std::string(",,")
                       : "," + exact(interval->second.first) + "," + exact(interval->second.second);
        }
        writer.writeLine(row);
    }
    // Closed here, inside runResultsList's try, so any exception from closing is reported as a CSV
    // failure.
    writer.close();
}

// ordered_json keeps keys in the order they are set. The fixed fields come first, then each figure
// as a top-level key, then intervals as two-element [low, high] arrays, then the messages.
nlohmann::ordered_json jsonOf(const StoredMeasurement& m) {
    nlohmann::ordered_json j;
    j["id"] = m.id;
    j["labels"] = nlohmann::ordered_json::object();
    for (const auto& [key, value] : m.labels)
        j["labels"][key] = value;
    j["status"] = storedStatusName(m.status);
    j["startedAt"] = m.startedAt;
    j["endedAt"] = m.endedAt;
    j["planHash"] = m.planHash;
    j["entry"] = m.entry;
    j["repeat"] = m.repeat;
    j["fit"] = m.fit;
    j["model"] = m.model;
    for (const auto& [name, value] : m.figures)
        j[name] = value;
    j["intervals"] = nlohmann::ordered_json::object();
    for (const auto& [name, range] : m.intervals)
        j["intervals"][name] = {range.first, range.second};
    j["messages"] = m.messages;
    return j;
}

// Columns padded to their widest cell, two spaces apart; a cell's control characters and line feeds are
// escaped, so that no cell moves the cursor or splits its row.
void printTable(std::vector<std::vector<std::string>> rows, std::ostream& out) {
    // The rows are taken by value because each cell is escaped in place. Widths are measured after
    // escaping, with terminalWidth rather than byte count. The widths vector grows to the longest
    // row, so rows of different lengths are allowed.
    std::vector<size_t> widths;
    for (auto& row : rows)
        for (size_t c = 0; c < row.size(); ++c) {
            row[c] = terminalSafe(row[c], LineEnds::Escape);
            widths.resize(std::max(widths.size(), row.size()));
            widths[c] = std::max(widths[c], terminalWidth(row[c]));
        }
    for (const auto& row : rows) {
        std::string line;
        for (size_t c = 0; c < row.size(); ++c)
            line += row[c] + std::string(c + 1 < row.size() ? widths[c] - terminalWidth(row[c]) + 2 : 0, ' ');
        out << line << '\n';
    }
}

std::string figureText(const StoredMeasurement& m, const std::string& figure) {
    const auto value = m.figures.find(figure);
    if (value == m.figures.end())
        return "-";
    // The headline figures in ps as the results page gives them; any other (a BER, a Q) in general form.
    const bool picoseconds = figureCaption(figure) != figure;
    return picoseconds ? formatGrouped(value->second, 2) : formatGeneral(value->second);
}

// Prints the message made terminal-safe and returns 1, so callers can write `return failed(...)`
// as their exit status.
int failed(std::ostream& err, const std::string& message) {
    err << terminalSafe(message) << '\n';
    return 1;
}

} // namespace

// Only the first '=' splits. "a=b=c" gives {"a", "b=c"}, "a=" gives {"a", ""}, and "=b" or "ab"
// throws.
std::pair<std::string, std::string> parseWhere(const std::string& text) {
    const size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0)
        throw std::invalid_argument("--where: '" + text + "' is not LABEL=VALUE");
    return {text.substr(0, equals), text.substr(equals + 1)};
}

std::string normalizedSince(const std::string& text) {
    const auto bad = [&text]() {
        return std::invalid_argument("--since: '" + text +
                                     "' is not a UTC date or time such as 2026-12-09 or 2026-12-09T05:06:20");
    };
    // Digits where the pattern has 'd', the pattern's own character elsewhere.
    const auto matches = [&text](const std::string& pattern) {
        // Only a prefix of the text, as long as the pattern, is checked, and a shorter text fails.
        // A pattern 'T' also takes a space, so "2026-12-09 05:06" matches "dddd-dd-ddTdd:dd".
        if (text.size() < pattern.size())
            return false;
        for (size_t i = 0; i < pattern.size(); ++i)
            if (pattern[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(text[i]))
                                  : !(text[i] == pattern[i] || (pattern[i] == 'T' && text[i] == ' ')))
                return false;
        return true;
    };
    // std::stoi is only called on positions the patterns have already shown to be digits.
    const auto number = [&text](size_t at, size_t length) { return std::stoi(text.substr(at, length)); };
    if (!matches("dddd-dd-dd"))
        throw bad();
    // An empty rest means a date alone, which becomes midnight.
    std::string rest = text.substr(10);
    int hour = 0, minute = 0, second = 0, millisecond = 0;
    if (!rest.empty()) {
        // Any time part must have at least hours and minutes.
        if (!matches("dddd-dd-ddTdd:dd"))
            throw bad();
        hour = number(11, 2);
        minute = number(14, 2);
        size_t at = 16;
        // Seconds, then milliseconds, are each taken only when present, and `at` moves to the end
        // of what was read. "2026-12-09T05:06:20.12" fails the millisecond pattern, so `at` stays
        // 19.
        if (matches("dddd-dd-ddTdd:dd:dd")) {
            second = number(17, 2);
            at = 19;
            if (matches("dddd-dd-ddTdd:dd:dd.ddd")) {
                millisecond = number(20, 3);
                at = 23;
            }
        }
        // After the time only nothing or "Z" may follow. The ".12" left above is neither, so it
        // throws.
        if (text.substr(at) != "" && text.substr(at) != "Z")
            throw bad();
    }
    const int month = number(5, 2), day = number(8, 2);
    // The day is checked only within 1 to 31, not against its month. Hours, minutes and seconds
    // are checked against their usual limits.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59 ||
        millisecond < 0)
        throw bad();
    char out[96];
    // Every field has been range-checked, so the fixed widths hold. "2026-12-09 05:06" becomes
    // "2026-12-09T05:06:00.000Z".
    std::snprintf(out, sizeof out, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", number(0, 4), month, day, hour,
                  minute, second, millisecond);
    return out;
}

// Options, figure names, the CSV path and the store query are all checked in one try before
// anything is written. A bad --csv path therefore fails before the store is opened.
int runResultsList(const ResultsOptions& o, std::ostream& out, std::ostream& err) {
    std::vector<StoredMeasurement> measurements;
    std::vector<std::string> figures;
    try {
        const StoreFilter filter = filterOf(o);
        figures = figureNames(o.figures);
        if (!o.csvFile.empty())
            if (const std::string problem = newFileProblem(o.csvFile); !problem.empty())
                return failed(err, "--csv: " + problem);
        // The opened store is a temporary, so it closes at the end of this statement and only the
        // list outlives it.
        measurements = openExisting(o.db)->list(filter);
    } catch (const std::exception& e) {
        return failed(err, e.what());
    }
    if (!o.csvFile.empty()) {
        try {
            writeCsv(measurements, figures, o.csvFile);
        } catch (const std::exception& e) {
            return failed(err, std::string("Error in writing the CSV file: ") + e.what());
        }
    }
    // JSON is printed even after a CSV file was written. With only --csv, nothing goes to `out`.
    if (o.json) {
        nlohmann::ordered_json all = nlohmann::ordered_json::array();
        for (const StoredMeasurement& m : measurements)
            all.push_back(jsonOf(m));
        // Indent of 2 without escaping non-ASCII. The replace handler puts U+FFFD in place of
        // invalid UTF-8 rather than throwing.
        out << all.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
        return 0;
    }
    if (!o.csvFile.empty())
        return 0;
    // No match is no failure: the note goes to `err` and the status stays 0.
    if (measurements.empty()) {
        err << "No measurement in " << terminalSafe(o.db) << " matches\n";
        return 0;
    }
    const std::vector<std::string> keys = labelKeys(measurements);
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> header = {"id", "status", "started (UTC)", "fit"};
    for (const std::string& k : keys)
        header.push_back(terminalSafe(k));
    for (const std::string& f : figures)
        header.push_back(figureCaption(f));
    rows.push_back(header);
    for (const StoredMeasurement& m : measurements) {
        // The first 19 characters are the date and time to the second: "2026-12-09T05:06:20" of
        // "2026-12-09T05:06:20.123Z".
        std::vector<std::string> row = {std::to_string(m.id), storedStatusName(m.status),
                                        terminalSafe(m.startedAt.substr(0, 19)),
                                        m.fit.empty() ? "-" : terminalSafe(m.fit)};
        for (const std::string& k : keys) {
            const auto label = m.labels.find(k);
            row.push_back(label == m.labels.end() ? "-" : terminalSafe(label->second));
        }
        for (const std::string& f : figures)
            row.push_back(figureText(m, f));
        rows.push_back(row);
    }
    printTable(rows, out);
    return 0;
}

namespace {

// Measurement `id` of the store `o` names, with the store's description; none, after saying why on `err`.
std::optional<StoredMeasurement> findStored(const ResultsOptions& o, int64_t id, std::string& store,
                                            std::ostream& err) {
    // When opening or finding throws, `store` may stay empty and the message is already said;
    // callers only return 1.
    std::optional<StoredMeasurement> found;
    try {
        auto opened = openExisting(o.db);
        store = opened->description();
        found = opened->find(id);
    } catch (const std::exception& e) {
        failed(err, e.what());
        return std::nullopt;
    }
    // A missing measurement is also reported here, naming the store by its description.
    if (!found)
        failed(err, store + " holds no measurement " + std::to_string(id));
    return found;
}

} // namespace

int runResultsShow(const ResultsOptions& o, int64_t id, std::ostream& out, std::ostream& err) {
    std::string store;
    const std::optional<StoredMeasurement> found = findStored(o, id, store, err);
    if (!found)
        return 1;
    const StoredMeasurement& m = *found;
    const auto line = [&out](const std::string& caption, const std::string& value) {
        // As wide as the widest caption, "Best eye opening (ps):", and a space.
        constexpr size_t kCaptionWidth = 23;
        // Captions are padded to 23 columns, and a longer one gets a single space. "Status:" (7
        // characters) gets 16 spaces. Values have their line ends escaped, so a multi-line message
        // stays on one line.
        out << caption
            << std::string(caption.size() < kCaptionWidth ? kCaptionWidth - caption.size() : 1, ' ')
            << terminalSafe(value, LineEnds::Escape) << '\n';
    };
    line("Measurement:", std::to_string(m.id));
    line("Status:", storedStatusName(m.status));
    for (const auto& [key, value] : m.labels)
        line("Label " + terminalSafe(key, LineEnds::Escape) + ":", value);
    line("Started (UTC):", m.startedAt);
    line("Ended (UTC):", m.endedAt);
    line("Model:", orNotRecorded(m.model));
    line("Instrument:", m.instrumentIdentity);
    line("Connection:", m.connectionType + " " + m.address);
    line("Software:", m.softwareVersion);
    line("Host:", m.host);
    line("Log file:", m.logPath);
    line("Log SHA-256:", m.logSha256);
    // The campaign entry line appears only for measurements with a plan hash.
    if (!m.planHash.empty())
        line("Campaign entry:", "plan " + m.planHash + ", entry " + std::to_string(m.entry) + ", repeat " +
                                    std::to_string(m.repeat));
    line("Fit:", orNotRecorded(m.fit));
    // Worker and heartbeat only for a running or interrupted measurement. The time left only while
    // it runs and an estimate was stored.
    if (m.status == StoredStatus::Running || m.status == StoredStatus::Interrupted) {
        line("Worker:", m.worker);
        line("Heartbeat (UTC):", m.heartbeatAt);
        if (m.status == StoredStatus::Running && m.secondsLeft)
            line("Time left:", timeLeftText(*m.secondsLeft, false));
        if (!m.figures.empty())
            line("Figures:", kFiguresSoFarText);
    }
    // The chosen fit's figures, then the best estimate's, each with its interval.
    for (const std::string prefix : {"", kBestFigurePrefix})
        for (const StoredFigure& f : headlineFigures()) {
            const std::string name = prefix + f.name;
            // With the empty prefix every headline figure gets a line, "-" when absent. With the
            // best-estimate prefix a figure is shown only when it was stored.
            if (!prefix.empty() && m.figures.count(name) == 0)
                continue;
            const auto interval = m.intervals.find(name);
            line(capitalized(figureCaption(name)) + ":",
                 figureText(m, name) + (interval == m.intervals.end()
                                            ? std::string()
                                            : "  (95 %: " + formatGrouped(interval->second.first, 2) +
                                                  " to " + formatGrouped(interval->second.second, 2) + ")"));
        }
    for (const std::string& message : m.messages)
        line("Message:", message);
    // The count is always printed, but the table only when there are readings, so no header stands
    // alone.
    out << "Readings: " << m.readings.size() << '\n';
    std::vector<std::vector<std::string>> rows = {
        {"edge", "index", "delay (ps)", "BER", "kind", "verdict", "s"}};
    for (const StoredReading& r : m.readings)
        rows.push_back({terminalSafe(r.edge), std::to_string(r.index), formatGrouped(r.delayPS, 1),
                        formatScientific(r.ber), terminalSafe(r.kind), terminalSafe(r.verdict),
                        formatGrouped(r.seconds, 3)});
    if (!m.readings.empty())
        printTable(rows, out);
    return 0;
}

int runResultsCampaign(const ResultsOptions& o, int64_t campaign, std::ostream& out, std::ostream& err) {
    std::vector<StoredMeasurement> runs;
    std::string store;
    try {
        auto opened = openExisting(o.db);
        store = opened->description();
        runs = opened->campaignRuns(campaign);
    } catch (const std::exception& e) {
        return failed(err, e.what());
    }
    // An empty run list is taken to mean there is no such campaign, and it is a failure.
    if (runs.empty())
        return failed(err, store + " holds no queued campaign " + std::to_string(campaign));
    std::vector<std::vector<std::string>> rows = {
        {"entry", "repeat", "labels", "state", "worker", "readings", "time left", "TJ (ps)", "measurement"}};
    std::map<StoredStatus, int> counts;
    for (const StoredMeasurement& m : runs) {
        ++counts[m.status];
        std::string labels;
        for (const auto& [key, value] : m.labels)
            labels += (labels.empty() ? "" : ", ") + key + "=" + value;
        const bool running = m.status == StoredStatus::Running;
        const bool measuring = running || m.status == StoredStatus::Interrupted;
        const auto tj = m.figures.find("totalJitterPS");
        // Entry and repeat are shown counting from 1. Readings so far appear only while measuring,
        // and the time left only while running with an estimate.
        rows.push_back({std::to_string(m.entry + 1), std::to_string(m.repeat + 1), terminalSafe(labels),
                        storedStatusName(m.status), terminalSafe(m.worker),
                        measuring ? std::to_string(m.readingsSoFar) : "",
                        running && m.secondsLeft ? timeLeftText(*m.secondsLeft, false) : "",
                        tj != m.figures.end() ? formatGrouped(tj->second, 2) : "", std::to_string(m.id)});
    }
    printTable(rows, out);
    std::string summary;
    // std::map orders the statuses by their enum value. So the summary lists them in that order,
    // such as "3 runs: 2 …, 1 …", whatever order the runs came in.
    for (const auto& [status, count] : counts)
        summary += (summary.empty() ? "" : ", ") + std::to_string(count) + " " + storedStatusName(status);
    out << runs.size() << (runs.size() == 1 ? " run: " : " runs: ") << summary << '\n';
    return 0;
}

int runResultsLog(const ResultsOptions& o, int64_t id, const std::string& logFile, std::ostream& err) {
    try {
        // The log path is checked before the store is opened, so an unusable path fails without
        // reading anything.
        if (const std::string problem = newFileProblem(logFile); !problem.empty())
            return failed(err, problem);
    } catch (const std::exception& e) {
        return failed(err, e.what());
    }
    std::string store;
    const std::optional<StoredMeasurement> found = findStored(o, id, store, err);
    if (!found)
        return 1;
    // A measurement stored without log text is a failure, not an empty file.
    if (found->logText.empty())
        return failed(err, store + " holds no log text for measurement " + std::to_string(id));
    try {
        // Byte for byte as it was logged, so that its SHA-256 is the one stored.
        TextFileWriter writer(logFile);
        writer.writeText(found->logText);
        writer.close();
    } catch (const std::exception& e) {
        return failed(err, std::string("Error in writing the log file: ") + e.what());
    }
    return 0;
}

int runResultsPlot(const ResultsOptions& o, const std::string& xLabel, const std::string& figure,
                   const std::string& groupLabel, const std::string& outFile, const PlotRenderer& render,
                   std::ostream& out, std::ostream& err) {
    FigurePlotData plot;
    try {
        const std::string extension = std::filesystem::path(outFile).extension().string();
        // The extension test is case-sensitive: "plot.PNG" is refused.
        if (extension != ".png" && extension != ".pdf")
            throw std::invalid_argument(outFile + ": the plot is written as .png or .pdf");
        if (const std::string problem = newFileProblem(outFile); !problem.empty())
            throw std::invalid_argument(problem);
        // A single figure given, with an unknown one throwing, leaves exactly one name, which
        // front() takes.
        const std::vector<std::string> names = figureNames({figure});
        const StoreFilter filter = filterOf(o);
        plot = figurePlotData(openExisting(o.db)->list(filter), xLabel, names.front(), groupLabel);
    } catch (const std::exception& e) {
        return failed(err, e.what());
    }
    // No series at all is a failure. Measurements merely left out only draw the warning below.
    if (plot.series.empty())
        return failed(err, "Nothing to plot: no measurement has both the label " + xLabel + " and " + figure);
    if (plot.skipped > 0)
        err << "warning: " << plot.skipped << " measurement(s) without the label " << terminalSafe(xLabel)
            << " or without " << terminalSafe(figure) << " left out\n";
    // The renderer returns an empty string on success; any text it returns is the failure
    // reported.
    if (const std::string problem = render(plot, outFile); !problem.empty())
        return failed(err, problem);
    out << "Plotted " << terminalSafe(plot.yTitle) << " against " << terminalSafe(xLabel) << " into "
        << terminalSafe(outFile) << '\n';
    return 0;
}
