// SPDX-License-Identifier: MIT
// What a TOML value is, in the words a refusal of it uses.
#pragma once

#include <toml++/toml.h>

// "a text", "a whole number", "a number", "true or false", "a table", "a list" or "a date or time".
inline const char* tomlTypeName(const toml::node& node) {
    switch (node.type()) {
    case toml::node_type::string:
        return "a text";
    case toml::node_type::integer:
        return "a whole number";
    case toml::node_type::floating_point:
        return "a number";
    case toml::node_type::boolean:
        return "true or false";
    case toml::node_type::table:
        return "a table";
    case toml::node_type::array:
        return "a list";
    default:
        return "a date or time";
    }
}
