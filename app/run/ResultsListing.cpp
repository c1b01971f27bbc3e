// SPDX-License-Identifier: MIT
// What the Results window lists of a store and how it picks a measurement's log.
#include "ResultsListing.h"

#include "ConnectionText.h"
#include "NumberFormat.h"
#include "RunTimeEstimate.h"
#include "Sha256.h"
#include "TextFile.h"

#include <filesystem>
#include <stdexcept>

std::vector<std::string> resultsColumns() {
    return {"Id",      "Started (UTC)", "Labels",        "Status",  "Fit",
            "TJ (ps)", "DJ (ps)",       "RJ sigma (ps)", "Eye (ps)"};
}

namespace {

// A stored time to the second, "2026-12-09 05:06:20".
std::string secondsText(const std::string& iso) {
    // The first 19 characters are the date and the time to the second ("2026-12-09T05:06:20"); a
    // shorter text is kept whole, and an empty one stays empty, so orNotRecorded reads it as "not
    // recorded".
    std::string text = iso.substr(0, 19);
    // The size check keeps a text of 10 characters or fewer from being indexed past its end; only
    // an ISO 'T' separator becomes a space.
    if (text.size() > 10 && text[10] == 'T')
        text[10] = ' ';
    return text;
}

} // namespace

std::string orNotRecorded(const std::string& text) {
    return text.empty() ? "not recorded" : text;
}

std::string joinedLabels(const std::map<std::string, std::string>& labels) {
    std::string text;
    // std::map visits its keys in sorted order, so {temperature=25, lane=0} joins as "lane=0,
    // temperature=25" whatever order the labels were given in.
    for (const auto& [key, value] : labels)
        text += (text.empty() ? "" : ", ") + key + "=" + value;
    return text;
}

std::vector<ResultsDetail> resultsDetails(const StoredMeasurement& m) {
    std::string messages;
    for (const std::string& message : m.messages)
        messages += (messages.empty() ? "" : "\n") + message;
    std::vector<ResultsDetail> details = {
        {"Instrument", orNotRecorded(m.model)},
        {"Identification", orNotRecorded(m.instrumentIdentity)},
        {"Connection",
         orNotRecorded(m.address.empty() ? m.connectionType : connectionPlace(m.address, m.connectionType))},
        {"Fit", orNotRecorded(m.fit)},
        {"Log file", orNotRecorded(m.logPath)},
        {"Labels", m.labels.empty() ? "none" : joinedLabels(m.labels)},
        {"Status", storedStatusName(m.status)},
        {"Messages", messages.empty() ? "none" : messages},
        {"Started (UTC)", orNotRecorded(secondsText(m.startedAt))},
        {"Ended (UTC)", orNotRecorded(secondsText(m.endedAt))},
    };
    // Worker, heartbeat and readings count only describe a run that has not ended; an interrupted
    // run shows them too, but never a time left.
    if (m.status == StoredStatus::Running || m.status == StoredStatus::Interrupted) {
        details.push_back({"Worker", orNotRecorded(m.worker)});
        details.push_back({"Heartbeat (UTC)", orNotRecorded(secondsText(m.heartbeatAt))});
        details.push_back({"Readings so far", std::to_string(m.readingsSoFar)});
        if (m.status == StoredStatus::Running && m.secondsLeft)
            details.push_back({"Time left", timeLeftText(*m.secondsLeft, false)});
        if (!m.figures.empty())
            details.push_back({"Figures", kFiguresSoFarText});
    }
    // The plan hash is cut to 12 characters, and entry and repeat are counted from 0 in the store,
    // so entry 0, repeat 2 reads "entry 1, repeat 3".
    if (!m.planHash.empty())
        details.push_back({"Campaign", "plan " + m.planHash.substr(0, 12) + ", entry " +
                                           std::to_string(m.entry + 1) + ", repeat " +
                                           std::to_string(m.repeat + 1)});
    // The version comes first and " on " joins the host to it; a host alone is shown without " on
    // ", and neither gives "not recorded".
    std::string recordedBy = m.softwareVersion.empty() ? "" : "Quindle " + m.softwareVersion;
    if (!m.host.empty())
        recordedBy += (recordedBy.empty() ? "" : " on ") + m.host;
    details.push_back({"Recorded by", orNotRecorded(recordedBy)});
    return details;
}

std::vector<std::string> resultsRow(const StoredMeasurement& m) {
    std::vector<std::string> row = {std::to_string(m.id), secondsText(m.startedAt), joinedLabels(m.labels),
                                    storedStatusName(m.status), m.fit};
    // These four keys must stay in the order of the last four resultsColumns() headings; a figure
    // the measurement lacks leaves its cell empty.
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
    // An empty part is skipped, so repeated separators such as "a=1,, b=2" give two labels. The
    // text is split at its first '=', so "k=a=b" gives value "a=b" and "lane=" gives an empty
    // value; "=x" or "lane" throws.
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
    // The last part has no separator after it and is taken here.
    take();
    return filter;
}

std::string storedLogPath(const StoredMeasurement& m, const std::string& folder) {
    // The log file is reused only when both its path and its hash were stored and the file still
    // reads with that SHA-256; any read failure falls through to writing the copy.
    if (!m.logPath.empty() && !m.logSha256.empty()) {
        try {
            if (sha256Hex(readRegularFile(m.logPath)) == m.logSha256)
                return m.logPath;
        } catch (const std::runtime_error&) {
            // Moved, changed or no longer a regular file: the stored copy is written out instead.
        }
    }
    // The copy is named after the measurement's id, for id 7 "stored-measurement-7.txt" in
    // `folder`, through freeFileName.
    const std::string path = freeFileName(
        (std::filesystem::path(folder) / ("stored-measurement-" + std::to_string(m.id) + ".txt")).string(),
        9999);
    try {
        TextFileWriter out(path); // refuses a file that appeared since the check
        out.writeText(m.logText);
        out.close();
    } catch (const std::runtime_error& e) {
        // The path is added to the writer's message so the caller can say where the copy failed.
        throw std::runtime_error("Cannot write a copy of the stored log to " + path + ": " + e.what());
    }
    return path;
}
