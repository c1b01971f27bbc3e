// SPDX-License-Identifier: MIT
// A campaign plan read from TOML and checked whole.
#include "CampaignPlan.h"

#include "FitMethod.h"
#include "InstrumentModels.h"
#include "InstrumentResource.h"
#include "SetupChoices.h"
#include "Sha256.h"
#include "TextFile.h"
#include "TomlTypeName.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>

namespace {

// Upper bound for one entry's 'repeat'. The plan total is checked separately, so with 100000 per
// entry, 11 such entries already exceed kMostRuns.
constexpr int kMostRepeats = 100000;
// Compared in parseCampaignPlan with the sum of all repeats, which is taken in int64_t; for
// example 11 entries of 100000 make 1100000 and are refused.
constexpr int64_t kMostRuns = 1000000; // so that every count of runs fits an int

// Holds only a reference to the plan's path, so it must not outlive that string. fail is
// [[noreturn]], so callers go on using a node right after a failed type check without an else
// branch.
struct Source {
    const std::string& path;

    // Messages read "PATH:LINE: reason", with LINE taken from the start of the region given.
    [[noreturn]] void fail(const toml::source_region& where, const std::string& reason) const {
        throw PlanError(path + ":" + std::to_string(where.begin.line) + ": " + reason);
    }
};

// A number as its text, whole numbers without a point, others in the shortest form that keeps them.
std::string numberText(double value) {
    char text[32];
    // %.15g keeps 15 significant digits and drops trailing zeros and a bare point: 2.0 gives "2",
    // 0.25 gives "0.25", 1e20 gives "1e+20"; 32 bytes hold any such form.
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}

// A scalar as text: a string as it stands, a number as numberText, a boolean as true/false; none for a
// table, a list or a date.
std::optional<std::string> scalarText(const toml::node& node) {
    // Checked in this order; an integer goes through std::to_string, so 7 gives "7" and not "7.0".
    if (const auto* s = node.as_string())
        return s->get();
    if (const auto* i = node.as_integer())
        return std::to_string(i->get());
    if (const auto* f = node.as_floating_point())
        return numberText(f->get());
    if (const auto* b = node.as_boolean())
        return b->get() ? "true" : "false";
    return std::nullopt;
}

// Integers and floats both come back as a double; a quoted "5" gives none, so numbers written as
// text are refused by the callers.
std::optional<double> numberOf(const toml::node& node) {
    if (const auto* i = node.as_integer())
        return static_cast<double>(i->get());
    if (const auto* f = node.as_floating_point())
        return f->get();
    return std::nullopt;
}

// One setup table's values: each option's text and the line it came from.
struct SetupValues {
    // Keyed by option name, so a later insert replaces an earlier one. The node pointer points
    // into the parsed TOML tree and stays valid only while that tree lives; copying SetupValues
    // copies the pointers.
    std::map<std::string, std::pair<toml::source_region, const toml::node*>> values;
};

void readSetupTable(const toml::table& table, const std::string& where, const Source& src,
                    SetupValues& into) {
    // Built once: the names applySetup knows plus fit and density, which applyEntrySetup handles
    // itself.
    static const std::set<std::string> known = [] {
        std::set<std::string> names(std::begin(kSetupOptionNames), std::end(kSetupOptionNames));
        names.insert({"fit", "density"});
        return names;
    }();
    for (const auto& [key, node] : table) {
        const std::string name(key.str());
        // Reported at the key's own line, before any value is looked at.
        if (known.count(name) == 0)
            src.fail(key.source(), "unknown setup option '" + name + "' in " + where);
        // Overwrites a value already read, which is how an entry's own setup replaces the same
        // option from [setup].
        into.values[name] = {node.source(), &node};
    }
}

// The setup of an entry: [setup] with the entry's own values over it, each checked as `measure` checks
// its option, for the entry's model.
void applyEntrySetup(const SetupValues& values, const Source& src, MeasureOptions& o) {
    SetupChoices choices;
    // Numeric options are stored as text, so applySetup parses them exactly as it parses
    // command-line values.
    std::map<std::string, std::string*> textOf = {
        {"upper", &choices.upper},    {"lower", &choices.lower},        {"limit", &choices.limit},
        {"errors", &choices.errors},  {"max-accum", &choices.maxAccum}, {"min-points", &choices.minPoints},
        {"step", &choices.step},      {"target-tj", &choices.targetTJ}, {"max-time", &choices.maxTime},
        {"retries", &choices.retries}};
    // Names handed to applySetup; fit and density skip it through continue and are set on o
    // directly.
    std::set<std::string> given;
    std::string fit = "standard";
    std::optional<double> density;
    for (const auto& option : values.values) {
        // Named apart: a lambda may not take a structured binding with every compiler we build with.
        const std::string& name = option.first;
        const auto& where = option.second.first;
        const auto& node = option.second.second;
        // Never returns, since it ends in src.fail; the dereferences after each check run only for
        // the right type.
        const auto wrongType = [&](const char* wanted) {
            src.fail(where, "setup option '" + name + "' must be " + wanted + ", not " + tomlTypeName(*node));
        };
        if (const auto text = textOf.find(name); text != textOf.end()) {
            const std::optional<double> number = numberOf(*node);
            if (!number)
                wrongType("a number");
            *text->second = numberText(*number);
        } else if (name == "accumulate") {
            if (!node->is_string())
                wrongType("a text");
            choices.accumulate = node->as_string()->get();
        } else if (name == "back-to-back") {
            if (!node->is_boolean())
                wrongType("true or false");
            choices.backToBack = node->as_boolean()->get();
        } else if (name == "manual-edges") {
            const toml::array* edges = node->as_array();
            // Needs exactly two numbers, so get(0) and get(1) exist; [-10, 25.5] becomes {"-10",
            // "25.5"}.
            if (edges == nullptr || edges->size() != 2 || !numberOf(*edges->get(0)) ||
                !numberOf(*edges->get(1)))
                src.fail(where,
                         "setup option 'manual-edges' must be a list of two delays in ps, [LEFT, RIGHT]");
            choices.manualEdges = {numberText(*numberOf(*edges->get(0))),
                                   numberText(*numberOf(*edges->get(1)))};
        } else if (name == "fit") {
            if (!node->is_string())
                wrongType("a text");
            fit = node->as_string()->get();
            try {
                // Only the name is checked here, so a bad name is blamed on the fit line; the
                // density is checked with it later.
                fitMethodNamed(fit);
            } catch (const FitNameError& e) {
                src.fail(where, std::string("setup option 'fit': ") + e.what());
            }
            continue;
        } else if (name == "density") {
            density = numberOf(*node);
            if (!density)
                wrongType("a number");
            continue;
        }
        given.insert(name);
    }
    // Each value on its own first, so that a refusal names the line of the value refused.
    for (const std::string& name : given) {
        try {
            MeasureOptions trial = o;
            applySetup(choices, {name}, trial);
        } catch (const UsageError& e) {
            std::string reason = e.what();
            if (reason.starts_with("--"))
                reason.erase(0, 2);
            src.fail(values.values.at(name).first, "setup " + reason);
        }
    }
    // Only after every single check has passed are all options applied together to the real
    // options.
    applySetup(choices, given, o);
    try {
        // Fit and density are only judged together; a refusal is reported at the density line.
        o.fitMethod = fitMethodNamed(fit, density);
    } catch (const FitNameError& e) {
        src.fail(values.values.at("density").first, std::string("setup option 'density': ") + e.what());
    }
}

// number is the 1-based position among the [[entry]] tables and is used only in messages. shared
// is the [[setup]] table, which this entry's own setup overlays.
CampaignEntry readEntry(const toml::table& table, const toml::source_region& where, const SetupValues& shared,
                        const Source& src, int number) {
    CampaignEntry entry;
    // Kept so later messages, such as the run-limit one, can point at the entry.
    entry.line = static_cast<int>(where.begin.line);
    const std::string name = "entry " + std::to_string(number);
    static const std::set<std::string> known = {"model",  "model-file", "address", "resource",
                                                "labels", "setup",      "repeat"};
    // Every key is checked before any is read, so a misspelt key fails even when the rest is
    // valid.
    for (const auto& [key, node] : table)
        if (known.count(std::string(key.str())) == 0)
            src.fail(key.source(), "unknown key '" + std::string(key.str()) + "' in " + name);
    const auto wrongType = [&](const toml::node& node, const std::string& key, const char* wanted) {
        src.fail(node.source(), name + ": '" + key + "' must be " + wanted + ", not " + tomlTypeName(node));
    };

    MeasureOptions& o = entry.measure;
    const toml::node* model = table.get("model");
    const toml::node* modelFile = table.get("model-file");
    if (model != nullptr && modelFile != nullptr)
        src.fail(modelFile->source(), name + ": give either 'model' or 'model-file', not both");
    if (modelFile != nullptr) {
        if (!modelFile->is_string())
            wrongType(*modelFile, "model-file", "a text");
        // A relative path is the plan's folder's, wherever the campaign runs from.
        const std::filesystem::path given = modelFile->as_string()->get();
        // A relative path is taken from the plan's folder: with plan "plans/a.toml", "m.toml"
        // becomes "plans/m.toml".
        const std::filesystem::path path =
            given.is_relative() ? std::filesystem::path(src.path).parent_path() / given : given;
        try {
            useModelFile(o, path.string());
        } catch (const DescriptionError& e) {
            src.fail(modelFile->source(), name + ": model-file: " + e.what());
        }
    } else if (model == nullptr) {
        // Reached when neither model nor model-file is given; the pair was ruled out just above.
        src.fail(where, name + " names no model (model = \"QX460\", \"QX318\" or \"QX316\", or "
                               "model-file = \"FILE\")");
    } else if (!model->is_string()) {
        wrongType(*model, "model", "a text");
    } else if (o.model = model->as_string()->get(); findGpibModel(o.model) == nullptr) {
        std::string offered;
        for (const std::string& m : gpibModelNames())
            offered += (offered.empty() ? "" : ", ") + m;
        src.fail(model->source(), name + ": no driver for model '" + o.model + "' (" + offered + ")");
    }
    const toml::node* address = table.get("address");
    const toml::node* resource = table.get("resource");
    if (address != nullptr && resource != nullptr)
        src.fail(resource->source(), name + ": give either 'address' or 'resource', not both");
    if (address != nullptr) {
        if (!address->is_integer())
            wrongType(*address, "address", "a whole number");
        const int64_t value = address->as_integer()->get();
        // Checked while still 64-bit, so a huge value is refused before the narrowing cast.
        if (value < 1 || value > 30)
            src.fail(address->source(),
                     name + ": GPIB address " + std::to_string(value) + " is not from 1 to 30");
        o.address = static_cast<int>(value);
    }
    if (resource != nullptr) {
        if (!resource->is_string())
            wrongType(*resource, "resource", "a text");
        o.resource = resource->as_string()->get();
        try {
            const InstrumentResource place = parseInstrumentResource(o.resource);
            // A resource that parses as GPIB becomes a plain address with an empty resource, the
            // same as writing 'address'.
            if (place.kind == InstrumentResource::Kind::Gpib) {
                o.address = place.gpibAddress;
                o.resource.clear();
            }
        } catch (const std::invalid_argument& e) {
            src.fail(resource->source(), name + ": resource: " + e.what());
        }
    }
    if (const toml::node* labels = table.get("labels")) {
        if (!labels->is_table())
            wrongType(*labels, "labels", "a table");
        for (const auto& [key, node] : *labels->as_table()) {
            // A table, list or date has no text form here and is refused.
            const std::optional<std::string> text = scalarText(node);
            if (!text)
                src.fail(node.source(), name + ": label '" + std::string(key.str()) +
                                            "' must be a text or a number, not " + tomlTypeName(node));
            entry.labels[std::string(key.str())] = *text;
        }
    }
    if (const toml::node* repeat = table.get("repeat")) {
        if (!repeat->is_integer())
            wrongType(*repeat, "repeat", "a whole number");
        const int64_t value = repeat->as_integer()->get();
        // The range check comes before the narrowing to int.
        if (value < 1 || value > kMostRepeats)
            src.fail(repeat->source(), name + ": repeat " + std::to_string(value) + " is not from 1 to " +
                                           std::to_string(kMostRepeats));
        entry.repeat = static_cast<int>(value);
    }
    // The copy keeps [setup] unchanged for the entries that follow.
    SetupValues setup = shared;
    if (const toml::node* own = table.get("setup")) {
        if (!own->is_table())
            wrongType(*own, "setup", "a table");
        readSetupTable(*own->as_table(), name + "'s setup", src, setup);
    }
    // Runs last, so the model and address are already in o when the setup is checked.
    applyEntrySetup(setup, src, o);
    return entry;
}

} // namespace

int CampaignPlan::runs() const {
    // Fits an int because parseCampaignPlan refuses totals over kMostRuns.
    int runs = 0;
    for (const CampaignEntry& e : entries)
        runs += e.repeat;
    return runs;
}

// Order matters: [setup] is read before the entries, since each entry copies it; the hash is of
// the exact text given.
CampaignPlan parseCampaignPlan(std::string_view text, const std::string& path) {
    const Source src{path};
    toml::table root;
    try {
        // A TOML syntax error becomes a PlanError at the line the parser reports.
        root = toml::parse(text, path);
    } catch (const toml::parse_error& e) {
        src.fail(e.source(), std::string(e.description()));
    }
    // Only setup and entry may stand at the top level.
    for (const auto& [key, node] : root)
        if (key.str() != "setup" && key.str() != "entry")
            src.fail(key.source(),
                     "unknown key '" + std::string(key.str()) + "' (a plan has [setup] and [[entry]])");
    SetupValues shared;
    if (const toml::node* setup = root.get("setup")) {
        if (!setup->is_table())
            src.fail(setup->source(), "'setup' must be a table, not " + std::string(tomlTypeName(*setup)));
        readSetupTable(*setup->as_table(), "[setup]", src, shared);
    }
    CampaignPlan plan;
    plan.path = path;
    plan.sha256 = sha256Hex(text);
    const toml::node* entries = root.get("entry");
    if (entries == nullptr)
        throw PlanError(path + ":1: the plan has no [[entry]]");
    const toml::array* list = entries->as_array();
    // Refuses anything that is not a list of tables, so node.as_table() below is never null.
    if (list == nullptr || !list->is_array_of_tables())
        src.fail(entries->source(), "'entry' must be a list of tables, [[entry]]");
    for (const toml::node& node : *list)
        plan.entries.push_back(readEntry(*node.as_table(), node.source(), shared, src,
                                         static_cast<int>(plan.entries.size()) + 1));
    // Covers a list that held no entries at all.
    if (plan.entries.empty())
        throw PlanError(path + ":1: the plan has no [[entry]]");
    // Summed in 64 bits so the sum cannot overflow before the comparison; a refusal names the last
    // entry's line.
    int64_t runs = 0;
    for (const CampaignEntry& e : plan.entries)
        runs += e.repeat;
    if (runs > kMostRuns)
        throw PlanError(path + ":" + std::to_string(plan.entries.back().line) + ": the plan asks for " +
                        std::to_string(runs) + " runs; a campaign makes at most " +
                        std::to_string(kMostRuns));
    return plan;
}

CampaignPlan readCampaignPlan(const std::string& path) {
    // A plan is read as every other input file is: a regular file of bounded size, never a device or a
    // pipe that would grow or wait for ever.
    std::string text;
    try {
        text = readRegularFile(path);
    } catch (const std::runtime_error& e) {
        throw PlanError(path + ":0: cannot be read: " + e.what());
    }
    return parseCampaignPlan(text, path);
}
