// SPDX-License-Identifier: MIT
// What the Results window lists of a store and how it picks a measurement's log.
#include "ResultsListing.h"

#include "NumberFormat.h"
#include "Sha256.h"
#include "TextFile.h"

#include <filesystem>
#include <stdexcept>

std::vector<std::string> resultsColumns() {
    return {"Id",      "Started (UTC)", "Labels",        "Status",  "Fit",
            "TJ (ps)", "DJ (ps)",       "RJ sigma (ps)", "Eye (ps)"};
}

std::vector<std::string> resultsRow(const StoredMeasurement& m) {
    std::string labels;
    for (const auto& [key, value] : m.labels)
        labels += (labels.empty() ? "" : ", ") + key + "=" + value;
    std::string started = m.startedAt.substr(0, 19);
    if (started.size() > 10 && started[10] == 'T')
        started[10] = ' ';
    std::vector<std::string> row = {std::to_string(m.id), started, labels, storedStatusName(m.status), m.fit};
    for (const char* figure :
         {"totalJitterPS", "deterministicJitterPS", "randomJitterSigmaPS", "eyeOpeningPS"}) {
        const auto found = m.figures.find(figure);
        row.push_back(found == m.figures.end() ? "" : formatGrouped(found->second, 2));
    }
    return row;
}

StoreFilter labelFilter(const std::string& text) {
    StoreFilter filter;
    std::string part;
    const auto take = [&] {
        if (part.empty())
            return;
        const size_t equals = part.find('=');
        if (equals == 0 || equals == std::string::npos)
            throw std::invalid_argument("'" + part + "' is not LABEL=VALUE");
        filter.labels.emplace_back(part.substr(0, equals), part.substr(equals + 1));
        part.clear();
    };
    for (const char c : text) {
        if (c == ' ' || c == ',' || c == '\t')
            take();
        else
            part += c;
    }
    take();
    return filter;
}

std::string storedLogPath(const StoredMeasurement& m, const std::string& folder) {
    if (!m.logPath.empty() && !m.logSha256.empty()) {
        try {
            if (sha256Hex(readRegularFile(m.logPath)) == m.logSha256)
                return m.logPath;
        } catch (const std::runtime_error&) {
            // Moved, changed or no longer a regular file: the stored copy is written out instead.
        }
    }
    const std::string path = freeFileName(
        (std::filesystem::path(folder) / ("stored-measurement-" + std::to_string(m.id) + ".txt")).string(),
        9999);
    try {
        TextFileWriter out(path); // refuses a file that appeared since the check
        out.writeText(m.logText);
        out.close();
    } catch (const std::runtime_error& e) {
        throw std::runtime_error("Cannot write a copy of the stored log to " + path + ": " + e.what());
    }
    return path;
}
