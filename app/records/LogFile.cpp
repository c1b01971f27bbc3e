// SPDX-License-Identifier: MIT
// The measurement log file: writing a record to text and reading it back for re-analysis.
#include "LogFile.h"

#include "CheckedMath.h"
#include "NumberFormat.h"
#include "TextFile.h"

#include <exception>
#include <stdexcept>
#include <string_view>

namespace {

const std::string kColumnHeader = "             Delay         BER";

void writeTable(TextFileWriter& file, const char* key, const double (&table)[kPointTableRows][3],
                int16_t count) {
    file.writeLine(kColumnHeader);
    file.writeLine(key);
    file.writeLine(std::to_string(count));
    for (int row = 0; row < count && row < kPointTableRows; ++row)
        file.writeLine(formatPointLine(table[row][0], table[row][1]));
}

std::string_view trimSpaces(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

void readPointLine(const std::string& line, double (&row)[3]) {
    const size_t comma = line.find(',');
    if (comma == std::string::npos)
        throw std::invalid_argument("Type mismatch: point line without a comma: '" + line + "'");
    const std::string_view text(line);
    const double delay = parseNumber(trimSpaces(text.substr(0, comma)));
    const double ber = parseNumber(trimSpaces(text.substr(comma + 1)));
    row[0] = delay;
    row[1] = ber;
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
        readPointLine(file.readLine(), table[row]);
    }
    count = expected;
}

void readDataFile(MeasurementRecord& r, const std::string& path) {
    // The whole file is read first: a file that cannot be read at all leaves the record as it was.
    TextFileReader file(path);
    clearPointTables(r);
    // Counts that outlived their cleared rows would stand for phantom points at 0 ps.
    r.leftPointCount = r.rightPointCount = 0;
    SetupParameters& s = r.setup;

    bool leftEdgeFound = false;
    while (!file.atEnd() && !leftEdgeFound) {
        const std::string key = file.readLine();
        if (key == "Frequency:") {
            r.Frequency = parseNumber(file.readLine());
            r.bitPeriodPS = checked::mul(checked::div(1, r.Frequency), 1e12);
        } else if (key == "EyeWidth:") {
            r.EyeWidth = parseNumber(file.readLine());
        } else if (key == "EyeCenter:") {
            r.EyeCenter = parseNumber(file.readLine());
        } else if (key == "upperBERLimit:") {
            s.upperBERLimit = parseNumber(file.readLine());
        } else if (key == "lowerBERLimit:") {
            s.lowerBERLimit = parseNumber(file.readLine());
        } else if (key == "extrapolationLimit:") {
            s.extrapolationLimit = parseNumber(file.readLine());
        } else if (key == "errorsPerPoint:") {
            s.errorsPerPoint = parseInt16(file.readLine());
        } else if (key == "maxAccumTimeSec:") {
            s.maxAccumTimeSec = parseInt16(file.readLine());
        } else if (key == "minPointsPerEdge:") {
            s.minPointsPerEdge = parseInt16(file.readLine());
        } else if (key == "stepSizePS:") {
            s.stepSizePS = parseInt16(file.readLine());
        } else if (key == "elapsedTime:") {
            r.elapsedTime = file.readLine();
        } else if (key == "Left Edge:") {
            leftEdgeFound = true;
        }
    }
    if (!leftEdgeFound)
        throw std::runtime_error("Not a measurement log: no \"Left Edge:\" line in " + path);

    const int16_t leftCount = readCount(file);
    if (file.atEnd())
        throw std::runtime_error("File ends after the left edge point count");
    deriveStartEdges(r);
    readRows(file, r.leftEdgePoints, r.leftPointCount, leftCount, "left");

    for (;;) {
        if (file.atEnd())
            throw std::runtime_error("File ends before the \"Right Edge:\" line");
        if (file.readLine() == "Right Edge:")
            break;
    }
    readRows(file, r.rightEdgePoints, r.rightPointCount, readCount(file), "right");
}

} // namespace

std::string formatPointLine(double delayPS, double ber) {
    return "            " + formatGeneral(delayPS) + "   ,   " + formatGeneral(ber);
}

bool WriteLogFile(const MeasurementRecord& r, const std::string& path, Messenger& messenger) {
    try {
        TextFileWriter file(path);
        const SetupParameters& s = r.setup;
        const auto item = [&file](const char* key, const std::string& value) {
            file.writeLine(key);
            file.writeLine(value);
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
        writeTable(file, "Left Edge:", r.leftEdgePoints, r.leftPointCount);
        file.writeLine(" ");
        file.writeLine(" ");
        writeTable(file, "Right Edge:", r.rightEdgePoints, r.rightPointCount);
        file.close();
        return true;
    } catch (const std::exception& e) {
        messenger.showMessage(std::string("Error in Log file operation: ") + e.what());
        return false;
    }
}

bool ReadDataFile(MeasurementRecord& record, const std::string& path, Messenger& messenger) {
    try {
        readDataFile(record, path);
        return true;
    } catch (const std::exception& e) {
        messenger.showMessage(std::string("Error in Data file operation: ") + e.what());
        return false;
    }
}

std::string MakeFileName(const std::string& baseName, const Clock& clock) {
    const LocalDateTime t = clock.now();
    return baseName + std::to_string(t.month) + "_" + std::to_string(t.day) + "_" + std::to_string(t.hour) +
           "_" + std::to_string(t.minute) + "_" + std::to_string(t.second) + ".txt";
}
