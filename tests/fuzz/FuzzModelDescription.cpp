// SPDX-License-Identifier: MIT
// Fuzz target: any bytes as a tester's description. The reader either gives a description whose every
// command, written out with numbers at their longest, fits a command, or refuses it with a
// DescriptionError that names the file; anything else (another exception, a crash, undefined behaviour)
// is a finding.
#include "ModelDescription.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

void expectCommand(const Template& command, const TemplateValues& values, NumberStyle style) {
    if (expandTemplate(command, values, style).size() > 128)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const ModelDescription d = parseModelDescription(text, "fuzz.toml");
        const TemplateValues longest{-1.23456789012345e-300, -1.23456789012345e-300, INT_MIN};
        expectCommand(d.delay.set, longest, d.numbers);
        expectCommand(d.gate.errorCount, longest, d.numbers);
        if (d.alignment.threshold)
            expectCommand(*d.alignment.threshold, longest, d.numbers);
        if (d.sync)
            expectCommand(d.sync->set, longest, d.numbers);
        for (const AlignmentStep& step : d.alignment.steps) {
            if (expandMessage(step.startFailure, d.name).empty() ||
                expandMessage(step.failed, d.name).empty())
                __builtin_trap();
            if (step.poll.tries < 1 || step.poll.tries * step.poll.periodSec > 3600)
                __builtin_trap();
        }
        if (d.alignment.steps.empty() || d.identification.startsWith.empty() || d.name.empty())
            __builtin_trap();
    } catch (const DescriptionError& e) {
        if (!std::string_view(e.what()).starts_with("fuzz.toml"))
            __builtin_trap();
    }
    return 0;
}
