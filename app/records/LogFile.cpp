// SPDX-License-Identifier: MIT
// The measurement log file: writing a record to text and reading it back for re-analysis.
#include "LogFile.h"

#include "ExtrapolationLimits.h"
#include "NumberFormat.h"
#include "TextFile.h"

#include <cmath>
#include <exception>
#include <map>
#include <set>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace {

const std::string kColumnHeader = "             Delay         BER";

void tableLines(std::vector<std::string>& lines, const char* key, const double (&table)[kPointTableRows][3],
                int16_t count) {
    lines.push_back(kColumnHeader);
    lines.push_back(key);
    lines.push_back(std::to_string(count));
    for (int row = 0; row < count && row < kPointTableRows; ++row)
        lines.push_back(formatPointLine(table[row][0], table[row][1]));
}

// A value no instrument and no setup could have given, or a key the fit cannot do without: the file is
// refused whole and the record stays as it was.
class RefusedValue : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string onLine(const TextFileReader& file) {
    return " on line " + std::to_string(file.lineNumber());
}

// `value` unless it lies outside `range` (NaN never lies inside); the numbers said as `shown` words them.
double within(double value, const std::string& name, const TextFileReader& file, SetupRange range,
              const char* unit = "", std::string (*shown)(double) = formatGeneral) {
    if (!(value >= range.low && value <= range.high))
        throw RefusedValue(name + " " + shown(value) + onLine(file) + " is outside " + shown(range.low) +
                           " to " + shown(range.high) + unit);
    return value;
}

std::string_view trimSpaces(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

void readPointLine(TextFileReader& file, const char* side, double (&row)[3]) {
    const std::string line = file.readLine();
    const size_t comma = line.find(',');
    if (comma == std::string::npos)
        throw std::invalid_argument("Type mismatch: point line without a comma: '" + line + "'");
    const std::string_view text(line);
    const double delay = parseNumber(trimSpaces(text.substr(0, comma)));
    const double ber = parseNumber(trimSpaces(text.substr(comma + 1)));
    // Scanned delays are whole picoseconds in 16 bits; a BER is a ratio no reading resolves below
    // kLowestMeasurableBER.
    const std::string point = std::string(side) + " edge point";
    row[0] = within(delay, point + " delay", file, {-32768, 32767}, " ps");
    // A BER of 0 is a reading without an error: the fit leaves such rows out.
    row[1] = ber == 0 ? 0.0 : within(ber, point + " BER", file, {kLowestMeasurableBER, 1});
}

// Whether `line` reads as a point line: a delay and a BER around a comma.
bool isPointLine(const std::string& line) {
    const size_t comma = line.find(',');
    if (comma == std::string::npos)
        return false;
    try {
        const std::string_view text(line);
        parseNumber(trimSpaces(text.substr(0, comma)));
        parseNumber(trimSpaces(text.substr(comma + 1)));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// What a reader that goes on should still tell: point lines beyond a table's count.
std::string extraPointsWarning(const char* side, int extra, int16_t count) {
    return std::string(side) + " edge: " + std::to_string(extra) +
           (extra == 1 ? " point line" : " point lines") + " after the " + std::to_string(count) +
           " the count gives " + (extra == 1 ? "is" : "are") + " skipped";
}

// Reads a point count; a count the table cannot hold fails the read.
int16_t readCount(TextFileReader& file) {
    const int16_t count = parseInt16(file.readLine());
    if (count < 0 || count > kPointTableRows)
        throw std::out_of_range("Point count out of range (0 to " + std::to_string(kPointTableRows) +
                                "): " + std::to_string(count));
    return count;
}

// Reads `expected` point lines into the table. The count follows the rows actually read, so that a file
// that ends early or holds a line that is not a point never leaves a count standing for rows it did not
// give: those would be phantom points at 0 ps.
void readRows(TextFileReader& file, double (&table)[kPointTableRows][3], int16_t& count, int16_t expected,
              const char* side) {
    for (int16_t row = 0; row < expected; ++row) {
        count = row;
        if (file.atEnd())
            throw std::runtime_error("File ends after " + std::to_string(row) + " of " +
                                     std::to_string(expected) + " " + side + " edge points");
        readPointLine(file, side, table[row]);
    }
    count = expected;
}

void readDataFile(MeasurementRecord& r, TextFileReader& file, const std::string& path,
                  std::vector<std::string>& warnings) {
    clearPointTables(r);
    // Counts that outlived their cleared rows would stand for phantom points at 0 ps.
    r.leftPointCount = r.rightPointCount = 0;
    r.runFault.clear();
    SetupParameters& s = r.setup;

    // What the fit cannot do without: the data rate, the step of its curve and the BER it reports at.
    bool frequency = false, step = false, limit = false;
    // A data rate of 0 (a run that ended before the instrument measured it) is refused once the whole
    // header is read, so that the refusal can say how that run ended.
    std::string noDataRate;
    bool leftEdgeFound = false;
    // The line each key was last given on: a key given again (two logs pasted together) takes the later
    // value, and says so.
    std::map<std::string, size_t, std::less<>> keyLines;
    static const std::set<std::string_view> keys = {
        "Frequency:",        "EyeWidth:",           "EyeCenter:",      "upperBERLimit:",
        "lowerBERLimit:",    "extrapolationLimit:", "errorsPerPoint:", "maxAccumTimeSec:",
        "minPointsPerEdge:", "stepSizePS:",         "elapsedTime:",    "runFault:"};
    while (!file.atEnd() && !leftEdgeFound) {
        const std::string key = file.readLine();
        if (keys.count(key) > 0) {
            const auto [at, first] = keyLines.try_emplace(key, file.lineNumber());
            if (!first)
                warnings.push_back("key '" + key + "' given again on line " +
                                   std::to_string(file.lineNumber()) + "; the later value is used");
        }
        const auto number = [&file] { return parseNumber(file.readLine()); };
        // Integers are written as such; a fraction is no value of the setup.
        const auto whole = [&file, &number](const char* name, SetupRange range, const char* unit = "") {
            const double value = number();
            if (value != std::floor(value))
                throw RefusedValue(std::string(name) + " " + formatGeneral(value) + onLine(file) +
                                   " is not a whole number");
            return toInt16(within(value, name, file, range, unit));
        };
        if (key == "Frequency:") {
            const double rate = number();
            frequency = rate != 0;
            noDataRate = frequency ? "" : "no data rate in this log (Frequency 0" + onLine(file) + ")";
            if (frequency) {
                // The rates in the unit that reads at a glance.
                r.Frequency = within(rate, "Frequency", file, {kLowestDataRateHz, kHighestDataRateHz}, "",
                                     formatFrequency);
                r.bitPeriodPS = bitPeriodOf(r.Frequency);
            }
        } else if (key == "EyeWidth:") {
            // Eye widths and centres are delays the instrument's 16 bits can hold.
            r.EyeWidth = within(number(), "EyeWidth", file, {0, 65535}, " ps");
        } else if (key == "EyeCenter:") {
            r.EyeCenter = within(number(), "EyeCenter", file, {-32768, 32767}, " ps");
        } else if (key == "upperBERLimit:") {
            s.upperBERLimit = within(number(), "upperBERLimit", file, kUpperBERLimitRange);
        } else if (key == "lowerBERLimit:") {
            s.lowerBERLimit = within(number(), "lowerBERLimit", file, kLowerBERLimitRange);
        } else if (key == "extrapolationLimit:") {
            s.extrapolationLimit = number();
            if (extrapolationLimitIndexOf(s.extrapolationLimit) < 0)
                throw RefusedValue("extrapolationLimit " + formatGeneral(s.extrapolationLimit) +
                                   onLine(file) + " is not one of 1E-03, 1E-04, ... 1E-14");
            limit = true;
        } else if (key == "errorsPerPoint:") {
            s.errorsPerPoint = whole("errorsPerPoint", kErrorsPerPointRange);
        } else if (key == "maxAccumTimeSec:") {
            s.maxAccumTimeSec = whole("maxAccumTimeSec", kMaxAccumTimeRange, " s");
        } else if (key == "minPointsPerEdge:") {
            s.minPointsPerEdge = whole("minPointsPerEdge", kMinPointsPerEdgeRange);
        } else if (key == "stepSizePS:") {
            s.stepSizePS = whole("stepSizePS", kStepSizeRange, " ps");
            step = true;
        } else if (key == "elapsedTime:") {
            r.elapsedTime = file.readLine();
        } else if (key == "runFault:") {
            r.runFault = file.readLine();
        } else if (key == "Left Edge:") {
            leftEdgeFound = true;
        }
    }
    if (!noDataRate.empty()) {
        const std::string fault = runFaultWarning(r);
        throw RefusedValue(noDataRate + (fault.empty() ? "" : "; " + fault));
    }
    if (!leftEdgeFound)
        throw std::runtime_error("Not a measurement log: no \"Left Edge:\" line in " + path);
    for (const auto& [seen, key] :
         {std::pair{frequency, "Frequency:"}, {step, "stepSizePS:"}, {limit, "extrapolationLimit:"}})
        if (!seen)
            throw RefusedValue(std::string("no \"") + key + "\" line before \"Left Edge:\"");

    const int16_t leftCount = readCount(file);
    if (file.atEnd())
        throw std::runtime_error("File ends after the left edge point count");
    deriveStartEdges(r);
    readRows(file, r.leftEdgePoints, r.leftPointCount, leftCount, "left");

    int extra = 0;
    for (;;) {
        if (file.atEnd())
            throw std::runtime_error("File ends before the \"Right Edge:\" line");
        const std::string line = file.readLine();
        if (line == "Right Edge:")
            break;
        extra += isPointLine(line);
    }
    if (extra > 0)
        warnings.push_back(extraPointsWarning("left", extra, leftCount));
    const int16_t rightCount = readCount(file);
    readRows(file, r.rightEdgePoints, r.rightPointCount, rightCount, "right");
    extra = 0;
    while (!file.atEnd())
        extra += isPointLine(file.readLine());
    if (extra > 0)
        warnings.push_back(extraPointsWarning("right", extra, rightCount));
}

} // namespace

std::string formatPointLine(double delayPS, double ber) {
    return "            " + formatGeneral(delayPS) + "   ,   " + formatGeneral(ber);
}

std::vector<std::string> logFileLines(const MeasurementRecord& r) {
    const SetupParameters& s = r.setup;
    std::vector<std::string> lines;
    const auto item = [&lines](const char* key, const std::string& value) {
        lines.push_back(key);
        lines.push_back(value);
    };
    item("Frequency:", formatGeneral(r.Frequency));
    item("upperBERLimit:", formatGeneral(s.upperBERLimit));
    item("lowerBERLimit:", formatGeneral(s.lowerBERLimit));
    item("extrapolationLimit:", formatGeneral(s.extrapolationLimit));
    item("errorsPerPoint:", std::to_string(s.errorsPerPoint));
    item("maxAccumTimeSec:", std::to_string(s.maxAccumTimeSec));
    item("minPointsPerEdge:", std::to_string(s.minPointsPerEdge));
    item("stepSizePS:", std::to_string(s.stepSizePS));
    item("EyeWidth:", formatGeneral(r.EyeWidth));
    item("EyeCenter:", formatGeneral(r.EyeCenter));
    item("elapsedTime:", r.elapsedTime);
    // Only a run that ended early says so; a reader that does not know the key skips it with its value.
    if (!r.runFault.empty()) {
        std::string fault = r.runFault;
        for (char& c : fault)
            if (c == '\r' || c == '\n')
                c = ' ';
        item("runFault:", fault);
    }
    tableLines(lines, "Left Edge:", r.leftEdgePoints, r.leftPointCount);
    lines.push_back(" ");
    lines.push_back(" ");
    tableLines(lines, "Right Edge:", r.rightEdgePoints, r.rightPointCount);
    return lines;
}

bool WriteLogFile(const MeasurementRecord& r, const std::string& path, Messenger& messenger) {
    try {
        TextFileWriter file(path);
        for (const std::string& line : logFileLines(r))
            file.writeLine(line);
        file.close();
        return true;
    } catch (const std::exception& e) {
        messenger.showMessage(std::string("Error in Log file operation: ") + e.what());
        return false;
    }
}

bool ReadDataFile(MeasurementRecord& record, const std::string& path, Messenger& messenger) {
    MeasurementRecord read = record;
    std::vector<std::string> warnings;
    // What the reader went on past is told with what it kept.
    const auto warn = [&] {
        for (const std::string& w : warnings)
            messenger.showMessage(w, {}, Severity::Warning);
    };
    try {
        // The whole file is read first: a file that cannot be read at all leaves the record as it was.
        TextFileReader file(path);
        readDataFile(read, file, path, warnings);
        record = read;
        warn();
        return true;
    } catch (const RefusedValue& e) {
        messenger.showMessage(std::string("Error in Data file operation: ") + e.what());
        return false;
    } catch (const std::exception& e) {
        // What was read before the failure stays.
        record = read;
        warn();
        messenger.showMessage(std::string("Error in Data file operation: ") + e.what());
        return false;
    }
}

std::string runFaultWarning(const MeasurementRecord& record) {
    return record.runFault.empty() ? std::string()
                                   : "the run that wrote this log ended early: " + record.runFault;
}

std::string MakeFileName(const std::string& baseName, const Clock& clock) {
    const LocalDateTime t = clock.now();
    return baseName + std::to_string(t.month) + "_" + std::to_string(t.day) + "_" + std::to_string(t.hour) +
           "_" + std::to_string(t.minute) + "_" + std::to_string(t.second) + ".txt";
}
