// SPDX-License-Identifier: MIT
// The recent files and the last setup, kept through the window's settings.
#include "ShellSettings.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>

namespace {

const std::string kRecentKey = "recentFiles";
const std::string kSetupKey = "lastSetup/choices";
const std::string kConnectionKey = "lastConnection/key";
const std::string kAddressKey = "lastConnection/gpibAddress";
const std::string kResourceKey = "lastConnection/resource";
const std::string kModelFileKey = "lastConnection/modelFile";

// One entry a line: neither a path nor a choice holds a line break.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    // Empty lines are skipped, so an empty stored value gives no entries and the trailing line
    // break that setLines writes adds none.
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            out.push_back(line);
    return out;
}

void setLines(ShellSettings& settings, const std::string& key, const std::vector<std::string>& entries) {
    // Every entry, the last included, ends with a line break; no entries store an empty text.
    std::string text;
    for (const std::string& e : entries)
        text += e + '\n';
    settings.setValue(key, text);
}

} // namespace

std::vector<std::string> recentFiles(const ShellSettings& settings) {
    std::vector<std::string> files = lines(settings.value(kRecentKey));
    // The stored list is cut to eight even if it holds more.
    if (files.size() > kRecentFileCount)
        files.resize(kRecentFileCount);
    return files;
}

void addRecentFile(ShellSettings& settings, const std::string& path) {
    std::vector<std::string> files = recentFiles(settings);
    // Erasing first keeps the path in the list once. For example, adding b to [a, b, c] gives [b,
    // a, c]. Adding a new path to a full list makes nine entries, and the oldest is dropped.
    std::erase(files, path);
    files.insert(files.begin(), path);
    if (files.size() > kRecentFileCount)
        files.resize(kRecentFileCount);
    setLines(settings, kRecentKey, files);
}

void removeRecentFile(ShellSettings& settings, const std::string& path) {
    std::vector<std::string> files = recentFiles(settings);
    // A path that is not listed leaves the same list, which is written again.
    std::erase(files, path);
    setLines(settings, kRecentKey, files);
}

void saveSetupChoices(ShellSettings& settings, const std::map<std::string, std::string>& choices) {
    std::vector<std::string> entries;
    // The map is ordered by name, so entries are stored in name order. lastSetup splits each entry
    // at its first '=', so the shown text may itself hold '='.
    for (const auto& [name, shown] : choices)
        entries.push_back(name + '=' + shown);
    setLines(settings, kSetupKey, entries);
}

void saveConnection(ShellSettings& settings, const std::string& key, int16_t gpibAddress,
                    const std::string& resource, const std::string& modelFile) {
    settings.setValue(kConnectionKey, key);
    // The address is kept as decimal text and read back with stoi.
    settings.setValue(kAddressKey, std::to_string(gpibAddress));
    settings.setValue(kResourceKey, resource);
    settings.setValue(kModelFileKey, modelFile);
}

std::optional<SavedSetup> lastSetup(const ShellSettings& settings) {
    SavedSetup saved;
    // Lines without '=' are passed over.
    for (const std::string& entry : lines(settings.value(kSetupKey)))
        if (const std::size_t at = entry.find('='); at != std::string::npos)
            saved.choices[entry.substr(0, at)] = entry.substr(at + 1);
    saved.connectionKey = settings.value(kConnectionKey);
    try {
        // stoi throws on empty or non-numeric text and on values beyond int; either way the
        // address falls back to 0.
        saved.gpibAddress = static_cast<int16_t>(std::stoi(settings.value(kAddressKey)));
    } catch (const std::exception&) {
        saved.gpibAddress = 0;
    }
    saved.resource = settings.value(kResourceKey);
    saved.modelFile = settings.value(kModelFileKey);
    // A stored address, resource or model file alone does not make a saved setup; a choice or a
    // connection key is needed.
    if (saved.choices.empty() && saved.connectionKey.empty())
        return std::nullopt;
    return saved;
}
