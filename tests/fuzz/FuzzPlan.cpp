// SPDX-License-Identifier: MIT
// Fuzz target: any bytes as a campaign plan. The reader either gives a plan whose every entry has a line
// and a repeat count in range, or refuses it with a PlanError that names the file and a
// line; anything else (another exception, a crash, undefined behaviour) is a finding.
#include "CampaignPlan.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const CampaignPlan plan = parseCampaignPlan(text, "fuzz.toml");
        if (plan.entries.empty() || plan.runs() < 1)
            __builtin_trap();
        for (const CampaignEntry& e : plan.entries)
            if (e.repeat < 1 || e.line < 1)
                __builtin_trap();
    } catch (const PlanError& e) {
        if (!std::string_view(e.what()).starts_with("fuzz.toml:"))
            __builtin_trap();
    }
    return 0;
}
