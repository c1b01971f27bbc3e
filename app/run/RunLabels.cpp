// SPDX-License-Identifier: MIT
// The labels the window gives a run.
#include "RunLabels.h"

#include <array>

std::span<const RunLabelField> runLabelFields() {
    static constexpr std::array<RunLabelField, 4> fields{
        {{"dut", "DUT"}, {"lane", "Lane"}, {"temperature", "Temperature"}, {"operator", "Operator"}}};
    return fields;
}

std::map<std::string, std::string> runLabels(const std::vector<std::string>& typed) {
    std::map<std::string, std::string> labels;
    const std::span<const RunLabelField> fields = runLabelFields();
    // Texts past the fourth field are ignored, and fields with no text give no label.
    for (size_t i = 0; i < typed.size() && i < fields.size(); ++i) {
        const std::string& text = typed[i];
        const size_t first = text.find_first_not_of(" \t\r\n");
        // A text of white space alone gives no label.
        if (first == std::string::npos)
            continue;
        // Both ends are trimmed: "  25 \n" becomes "25".
        labels[fields[i].key] = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
    }
    return labels;
}
