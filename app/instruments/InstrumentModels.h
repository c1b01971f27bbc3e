// SPDX-License-Identifier: MIT
// The instrument models Quindle drives, one entry per connection key: everything the program decides by
// the instrument in use is read from here.
#pragma once

#include "ConnectionState.h"
#include "IBERT.h"
#include "InstrumentContext.h"
#include "ModelDescription.h"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

// How the program reaches the instrument.
enum class InstrumentLink { Gpib, RemoteComponent };

struct InstrumentModel {
    const char* key;  // the connection key, e.g. "QX460-GPIB"
    const char* name; // the model as messages name it, e.g. "QX460"
    InstrumentLink link;
    // Creates the driver, which opens and identifies the instrument at the connection's address.
    std::unique_ptr<IBERT> (*makeDriver)(const InstrumentContext& context, const InstrumentModel& model);
    // Whether an identification (the *IDN? reply) is this model's; none for a link that has none.
    bool (*identifies)(const std::string& idn);
    // The delta-BER refresh period the driver sets, s; none for a driver that sets none.
    std::optional<double> heartbeatSec;
    // The driver gives no reading for a gate that ran out of time, which ends the edge.
    bool timedOutGateEndsEdge;
    // The tester reads its error and bit counts while a gate is open, so that an accumulation can be
    // decided early (IBERT::decideAccumulationsEarly).
    bool countsWhileGating;
    // The upper limit's default position in the back-to-back upper limit list.
    int backToBackUpperIndex;
    // The position in the connection dialog's list, whose first entry is its default; -1 when the dialog
    // does not offer it.
    int dialogPosition;
    // The description a described model's driver speaks by; null for a built-in model.
    const ModelDescription* description = nullptr;
};

// Every built-in entry, in the order the command line lists the models.
std::span<const InstrumentModel> instrumentModels();
// Reads the description at `path` and enters it in the table as a GPIB model, whose key is
// "NAME (FILE NAME)"; a file read before, unchanged, gives the entry it gave then, and one edited since
// takes its old entry's place. Entries live as long as the program. Throws DescriptionError for a
// description that cannot be used, or one whose key a description of another file already holds.
const InstrumentModel& describedModel(const std::string& path);
// The described entries so far, in the order they were entered.
std::vector<const InstrumentModel*> describedModels();
// The entry of connection key `key`, built-in or described; null for "None" and for an unknown key.
const InstrumentModel* findInstrumentModel(const std::string& key);
// The entry that reaches model `name` ("QX318") on GPIB; null when there is none.
const InstrumentModel* findGpibModel(const std::string& name);
// The GPIB entry, built-in first then described, whose driver takes `idn` as its instrument's
// identification; null when none does.
const InstrumentModel* findModelIdentifiedBy(const std::string& idn);
// The models reachable on GPIB, by name, in table order: what the command line's --model takes.
std::vector<std::string> gpibModelNames();
// The connection keys the connection dialog offers, in its order: the built-in models', then the described.
std::vector<std::string> dialogConnectionKeys();
// The description file of the described model of key `key`, as an absolute path; empty for a built-in
// model or an unknown key.
std::string describedModelFile(const std::string& key);
// How a list of drivers names the model's: "QX460", or a described model's key, "E40 (tarn-e40.toml)",
// which tells its file from another's.
std::string driverName(const InstrumentModel& model);
// The shortest and the longest heartbeat of the models that have one, s: the built-in models' and those
// of the descriptions entered so far.
double shortestHeartbeatSec();
double longestHeartbeatSec();
