// SPDX-License-Identifier: MIT
// The labels the window gives a run, under the keys a campaign's plan uses, so that a store's queries
// filter the window's runs and a campaign's alike.
#pragma once

#include <map>
#include <span>
#include <string>
#include <vector>

struct RunLabelField {
    const char* key;     // the label's key in the store: "dut", "lane", "temperature", "operator"
    const char* caption; // the field's caption on the setup page
};

// The fields the setup page offers, in its order.
std::span<const RunLabelField> runLabelFields();

// The labels of the texts typed into the fields of runLabelFields(), in that order: each trimmed of
// surrounding white space, an empty one left out.
std::map<std::string, std::string> runLabels(const std::vector<std::string>& typed);
