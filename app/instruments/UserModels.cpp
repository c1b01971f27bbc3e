// SPDX-License-Identifier: MIT
// The models folder of the user's data directory.
#include "UserModels.h"

#include "InstrumentModels.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

// XDG_DATA_HOME counts only when it is an absolute path; an empty or relative value falls back to
// HOME, and with no usable HOME either the result is empty.
std::filesystem::path userModelsFolder() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && *data == '/')
        return std::filesystem::path(data) / "Quindle" / "models";
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return std::filesystem::path(home) / ".local" / "share" / "Quindle" / "models";
    return {};
}

std::vector<std::string> enterModelsFolder(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    // The error_code overloads make an unreadable or missing folder give no entries instead of
    // throwing.
    if (folder.empty() || !std::filesystem::is_directory(folder, error))
        return {};
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.path().extension() == ".toml" && entry.is_regular_file(error))
            files.push_back(entry.path());
    // The paths are sorted so that files are entered in the same order on every run.
    std::ranges::sort(files);
    std::vector<std::string> refused;
    for (const std::filesystem::path& file : files) {
        try {
            // Each file is tried on its own: a refused file is recorded and the later files are
            // still entered.
            describedModel(file.string());
        } catch (const std::exception& e) {
            refused.emplace_back(e.what());
        }
    }
    return refused;
}
