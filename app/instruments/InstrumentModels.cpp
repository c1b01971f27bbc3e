// SPDX-License-Identifier: MIT
// The instrument models Quindle drives, and the lookups on them.
#include "InstrumentModels.h"

#include "BERTQX316.h"
#include "BERTQX318.h"
#include "BERTQX460.h"
#include "BERTQX460GPIB.h"
#include "DescribedBERT.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <utility>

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

// One described model: the description and the strings its entry points to, which never move.
struct DescribedEntry {
    std::string text;                // the file as read, to tell a file read again unchanged
    std::filesystem::path canonical; // where it was read, to tell a file edited since
    ModelDescription description;
    std::string key;
    InstrumentModel model{};
};

// The described models, entered while the program runs. A file edited since it was entered replaces its
// entry in the table; the entry it replaced lives on for the drivers that speak by it.
class DescribedRegistry {
public:
    const InstrumentModel& enter(const std::string& path) {
        // The text parsed is the text compared: a second read could meet a file changed meanwhile, or a
        // pipe put in its place.
        std::string text;
        ModelDescription description = readModelDescription(path, text);
        std::string key = description.name + " (" + std::filesystem::path(path).filename().string() + ")";
        std::error_code error;
        std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
        const std::lock_guard lock(m_mutex);
        auto held = std::ranges::find(m_entries, key, [](const auto& entry) { return entry->key; });
        if (held != m_entries.end()) {
            if ((*held)->text == text)
                return (*held)->model;
            if (error || (*held)->canonical != canonical)
                throw DescriptionError(path, 0,
                                       "the connection key \"" + key +
                                           "\" is taken by another description (" +
                                           (*held)->description.file + ")");
        }
        auto entry = std::make_unique<DescribedEntry>();
        entry->text = std::move(text);
        entry->canonical = std::move(canonical);
        entry->description = std::move(description);
        entry->key = std::move(key);
        const ModelDescription& d = entry->description;
        entry->model = {.key = entry->key.c_str(),
                        .name = d.name.c_str(),
                        .link = InstrumentLink::Gpib,
                        .makeDriver = makeGpibDriver<DescribedBERT>,
                        .identifies = nullptr,
                        .heartbeatSec = d.heartbeatSec,
                        .timedOutGateEndsEdge = !d.gate.bitsQuery,
                        .countsWhileGating = d.gate.bitsQuery.has_value(),
                        .backToBackUpperIndex = d.backToBackUpperIndex,
                        .dialogPosition = 0,
                        .description = &d};
        if (held != m_entries.end()) {
            entry->model.dialogPosition = (*held)->model.dialogPosition;
            m_replaced.push_back(std::exchange(*held, std::move(entry)));
            return (*held)->model;
        }
        entry->model.dialogPosition = firstDescribedPosition() + static_cast<int>(m_entries.size());
        m_entries.push_back(std::move(entry));
        return m_entries.back()->model;
    }

    std::vector<const InstrumentModel*> models() const {
        const std::lock_guard lock(m_mutex);
        std::vector<const InstrumentModel*> result;
        for (const auto& entry : m_entries)
            result.push_back(&entry->model);
        return result;
    }

private:
    // Described models come after every built-in one in the connection dialog.
    static int firstDescribedPosition() {
        int next = 0;
        for (const InstrumentModel& m : kModels)
            next = std::max(next, m.dialogPosition + 1);
        return next;
    }

    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<DescribedEntry>> m_entries;
    std::vector<std::unique_ptr<DescribedEntry>> m_replaced; // by a later version of their file
};

DescribedRegistry& registry() {
    static DescribedRegistry instance;
    return instance;
}

} // namespace

std::span<const InstrumentModel> instrumentModels() {
    return kModels;
}

const InstrumentModel& describedModel(const std::string& path) {
    return registry().enter(path);
}

std::vector<const InstrumentModel*> describedModels() {
    return registry().models();
}

const InstrumentModel* findModelIdentifiedBy(const std::string& idn) {
    for (const InstrumentModel& m : kModels)
        if (m.link == InstrumentLink::Gpib && m.identifies != nullptr && m.identifies(idn))
            return &m;
    for (const InstrumentModel* m : describedModels())
        if (identifiesDescribed(*m->description, idn))
            return m;
    return nullptr;
}

const InstrumentModel* findInstrumentModel(const std::string& key) {
    for (const InstrumentModel& m : kModels)
        if (key == m.key)
            return &m;
    for (const InstrumentModel* m : describedModels())
        if (key == m->key)
            return m;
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
    for (const InstrumentModel* m : describedModels())
        keys.emplace_back(m->key);
    return keys;
}

std::string describedModelFile(const std::string& key) {
    const InstrumentModel* model = findInstrumentModel(key);
    if (model == nullptr || model->description == nullptr)
        return {};
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(model->description->file, error);
    return error ? model->description->file : absolute.string();
}

std::string driverName(const InstrumentModel& model) {
    return model.description != nullptr ? model.key : model.name;
}

namespace {

// Every model's heartbeat: the built-in models' and those of the descriptions entered so far.
std::vector<double> heartbeats() {
    std::vector<double> all;
    for (const InstrumentModel& m : kModels)
        if (m.heartbeatSec)
            all.push_back(*m.heartbeatSec);
    for (const InstrumentModel* m : describedModels())
        all.push_back(m->heartbeatSec.value_or(0));
    return all;
}

} // namespace

double shortestHeartbeatSec() {
    return std::ranges::min(heartbeats());
}

double longestHeartbeatSec() {
    return std::ranges::max(heartbeats());
}
