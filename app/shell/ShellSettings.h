// SPDX-License-Identifier: MIT
// What the window remembers between uses, behind one small interface (QSettings in the program, a map in
// tests): the files opened recently, and the last setup and connection for "Restore Last Setup". Nothing
// of it is read at start: the pages start at their fixed defaults, and the user chooses to restore.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

class ShellSettings {
public:
    virtual ~ShellSettings() = default;
    // The text kept under `key`; empty when none is.
    virtual std::string value(const std::string& key) const = 0;
    virtual void setValue(const std::string& key, const std::string& value) = 0;
};

// "Open Recent" lists at most this many files.
inline constexpr std::size_t kRecentFileCount = 8;

// The files opened or logged recently, the most recent first.
std::vector<std::string> recentFiles(const ShellSettings& settings);
// Puts `path` first in the recent files, once, and keeps the most recent eight.
void addRecentFile(ShellSettings& settings, const std::string& path);
// Takes `path` out of the recent files.
void removeRecentFile(ShellSettings& settings, const std::string& path);

// The setup page's choices by control name, and the connection, as a run or a connection left them.
struct SavedSetup {
    std::map<std::string, std::string> choices;
    std::string connectionKey; // empty: no connection was saved
    int16_t gpibAddress = 0;
    std::string resource;
    std::string modelFile; // a described model's description, to read again first; empty for a built-in
};
// Keeps the page's choices (`choices`: control name and what it showed) as the last setup.
void saveSetupChoices(ShellSettings& settings, const std::map<std::string, std::string>& choices);
// Keeps the connection made as the last one; `modelFile` is the description of a described model.
void saveConnection(ShellSettings& settings, const std::string& key, int16_t gpibAddress,
                    const std::string& resource, const std::string& modelFile = {});
// The last setup and connection kept; none when neither was.
std::optional<SavedSetup> lastSetup(const ShellSettings& settings);
