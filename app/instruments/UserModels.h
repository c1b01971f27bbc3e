// SPDX-License-Identifier: MIT
// The models folder of the user's data directory: descriptions put there are offered with the built-in
// models.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// $XDG_DATA_HOME/Quindle/models, or ~/.local/share/Quindle/models without it; empty when neither is set.
std::filesystem::path userModelsFolder();

// Enters every description (*.toml) in `folder` in the model table, in name order; a missing folder has
// none. Returns what could not be entered, one "FILE:LINE: REASON" each.
std::vector<std::string> enterModelsFolder(const std::filesystem::path& folder);
