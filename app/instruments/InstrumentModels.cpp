// SPDX-License-Identifier: MIT
// The instrument models Quindle drives, and the lookups on them.
#include "InstrumentModels.h"

#include "BERTQX316.h"
#include "BERTQX318.h"
#include "BERTQX460.h"
#include "BERTQX460GPIB.h"

#include <algorithm>

namespace {

template <typename Driver>
std::unique_ptr<IBERT> makeGpibDriver(const InstrumentContext& context, const InstrumentModel& model) {
    return std::make_unique<Driver>(context, model);
}

// The stand-in reaches no instrument, so it has nothing of its model to be told.
std::unique_ptr<IBERT> makeStandIn(const InstrumentContext& context, const InstrumentModel&) {
    return std::make_unique<BERTQX460>(context);
}

// The QX460 takes its upper limit a decade lower back to back ("1.0e-3" against "1.0e-2").
constexpr int kQX460BackToBackUpper = 2;
constexpr int kBackToBackUpper = 1;
constexpr int kNotOffered = -1;

constexpr InstrumentModel kModels[] = {
    {.key = "QX318-GPIB",
     .name = "QX318",
     .link = InstrumentLink::Gpib,
     .makeDriver = makeGpibDriver<BERTQX318>,
     .identifies = identifiesQX318,
     .heartbeatSec = 0.1,
     .timedOutGateEndsEdge = false,
     .countsWhileGating = true,
     .backToBackUpperIndex = kBackToBackUpper,
     .dialogPosition = 1},
    {.key = "QX460-GPIB",
     .name = "QX460",
     .link = InstrumentLink::Gpib,
     .makeDriver = makeGpibDriver<BERTQX460GPIB>,
     .identifies = identifiesQX460,
     .heartbeatSec = 0.02,
     .timedOutGateEndsEdge = false,
     .countsWhileGating = true,
     .backToBackUpperIndex = kQX460BackToBackUpper,
     .dialogPosition = 0}, // the dialog's default
    {.key = "QX316-GPIB",
     .name = "QX316",
     .link = InstrumentLink::Gpib,
     .makeDriver = makeGpibDriver<BERTQX316>,
     .identifies = identifiesQX316,
     .heartbeatSec = 0.1,
     .timedOutGateEndsEdge = true, // its driver fails such an accumulation, so the reading is lost
     .countsWhileGating = false,   // it has no bit count to read while it counts
     .backToBackUpperIndex = kBackToBackUpper,
     .dialogPosition = 2},
    {.key = "QX460-DCOM",
     .name = "QX460",
     .link = InstrumentLink::RemoteComponent,
     .makeDriver = makeStandIn,
     .identifies = nullptr,
     .heartbeatSec = std::nullopt,
     .timedOutGateEndsEdge = false,
     .countsWhileGating = false,
     .backToBackUpperIndex = kQX460BackToBackUpper,
     .dialogPosition = kNotOffered},
};

} // namespace

std::span<const InstrumentModel> instrumentModels() {
    return kModels;
}

const InstrumentModel* findModelIdentifiedBy(const std::string& idn) {
    for (const InstrumentModel& m : kModels)
        if (m.link == InstrumentLink::Gpib && m.identifies != nullptr && m.identifies(idn))
            return &m;
    return nullptr;
}

const InstrumentModel* findInstrumentModel(const std::string& key) {
    for (const InstrumentModel& m : kModels)
        if (key == m.key)
            return &m;
    return nullptr;
}

const InstrumentModel* findGpibModel(const std::string& name) {
    for (const InstrumentModel& m : kModels)
        if (m.link == InstrumentLink::Gpib && name == m.name)
            return &m;
    return nullptr;
}

std::vector<std::string> gpibModelNames() {
    std::vector<std::string> names;
    for (const InstrumentModel& m : kModels)
        if (m.link == InstrumentLink::Gpib)
            names.emplace_back(m.name);
    return names;
}

std::vector<std::string> dialogConnectionKeys() {
    std::vector<const InstrumentModel*> offered;
    for (const InstrumentModel& m : kModels)
        if (m.dialogPosition >= 0)
            offered.push_back(&m);
    std::ranges::sort(offered, {}, &InstrumentModel::dialogPosition);
    std::vector<std::string> keys;
    for (const InstrumentModel* m : offered)
        keys.emplace_back(m->key);
    return keys;
}

double shortestHeartbeatSec() {
    double shortest = 0;
    for (const InstrumentModel& m : kModels)
        if (m.heartbeatSec && (shortest == 0 || *m.heartbeatSec < shortest))
            shortest = *m.heartbeatSec;
    return shortest;
}

double longestHeartbeatSec() {
    double longest = 0;
    for (const InstrumentModel& m : kModels)
        if (m.heartbeatSec)
            longest = std::max(longest, *m.heartbeatSec);
    return longest;
}
