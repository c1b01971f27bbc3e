// SPDX-License-Identifier: MIT
// A tester's description read from TOML and checked whole: whatever a driver could not use safely (an
// unknown key, a missing operation, a template with the wrong placeholders, a wait without end, a text no
// command or reply can hold) is refused with the file and the line.
#include "ModelDescription.h"

#include "NumberFormat.h"
#include "TextFile.h"
#include "TomlTypeName.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string_view>

namespace {

// Checked on the raw text before TOML parsing, so an oversized file is refused without being
// parsed.
constexpr size_t kMostFileBytes = 64 * 1024;
// Compared with the longest text a command can become once its numbers are written, not with the
// template as it stands.
constexpr size_t kMostCommandBytes = 128;
// A reply is read into 200 bytes together with its line feed: a longer expected text could never match.
constexpr size_t kMostReplyBytes = 198;
constexpr size_t kMostNameBytes = 32;
constexpr size_t kMostMessageBytes = 200; // a message's, and the identification rule's in words
constexpr size_t kMostListEntries = 16;
constexpr size_t kMostSteps = 8;
constexpr double kMostSettleSec = 60;
constexpr double kMostPeriodSec = 60;
constexpr double kMostStagePollSec = 3600; // a stage's tries times its period
// Together with kMostStagePollSec, this bounds how long one alignment stage may poll.
constexpr int64_t kMostTries = 1000;

// The placeholders a template may name, as bits of a set.
enum Placeholder : unsigned { kNone = 0, kDelay = 1, kBer = 2, kErrors = 4, kModel = 8 };
struct PlaceholderName {
    unsigned bit;
    std::string_view name;
};
// The names checkedTemplate matches between braces. Their order is also the order in which
// placeholderList names a set.
constexpr PlaceholderName kPlaceholders[] = {
    {kDelay, "delay"}, {kBer, "ber"}, {kErrors, "errors"}, {kModel, "model"}};

// For example, kDelay | kErrors gives "{delay}, {errors}", and an empty set gives "none".
std::string placeholderList(unsigned set) {
    std::string text;
    for (const PlaceholderName& p : kPlaceholders)
        if ((set & p.bit) != 0)
            text += (text.empty() ? "{" : ", {") + std::string(p.name) + "}";
    return text.empty() ? "none" : text;
}

std::string quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// A text from the file as a refusal quotes it: cut short, anything unprintable as '?'.
std::string shown(std::string_view text) {
    // Keeps the first 40 bytes and adds "..." when more were cut. Control bytes, DEL and any byte
    // past 0x7E become '?', so a refusal message stays printable.
    std::string part(text.substr(0, 40));
    for (char& c : part)
        if (c < 0x20 || c > 0x7E)
            c = '?';
    return text.size() > 40 ? part + "..." : part;
}

// Joins names for a refusal: {"s", "ns", "ps"} becomes "\"s\", \"ns\" or \"ps\"".
std::string alternatives(std::initializer_list<std::string_view> names) {
    std::string text;
    size_t i = 0;
    for (std::string_view n : names) {
        if (i > 0)
            text += i + 1 == names.size() ? " or " : ", ";
        text += quoted(n);
        ++i;
    }
    return text;
}

// Holds the file name that every refusal carries and the number style used to size commands. The
// style starts as General and is set as soon as 'numbers' is read, before any command is checked.
struct Source {
    const std::string& file;
    NumberStyle style = NumberStyle::General;

    [[noreturn]] void fail(int line, const std::string& reason) const {
        throw DescriptionError(file, line, reason);
    }
    [[noreturn]] void fail(const toml::source_region& where, const std::string& reason) const {
        fail(static_cast<int>(where.begin.line), reason);
    }
    [[noreturn]] void fail(const toml::node& node, const std::string& reason) const {
        fail(node.source(), reason);
    }
};

// The longest text a command can have once its placeholders are written: each number at its longest
// in the description's style.
size_t longestExpansion(const Template& command, NumberStyle style) {
    // Writes the template with each trial value put into both {delay} and {ber} and INT_MIN into
    // {errors}, the longest an int prints, and keeps the longest result. Three values are tried
    // because the number style decides whether a large exponent or many digits makes the longer
    // text.
    size_t longest = 0;
    for (const double worst : {-1.23456789012345e-300, -1.23456789012345e-5, -123456789012345.0})
        longest = std::max(longest, expandTemplate(command, {worst, worst, INT_MIN}, style).size());
    return longest;
}

// One table of the description, its keys checked against those it takes.
class Section {
public:
    Section(const Source& src, const toml::table& table, std::string label, int line,
            std::initializer_list<std::string_view> known)
        : m_src(src), m_table(table), m_label(std::move(label)), m_line(line) {
        // Every key is checked against `known` when the section is built, so a misspelt key is
        // refused at its own line before any value is read. The refusal lists the keys the table
        // takes.
        for (const auto& [key, node] : table) {
            if (std::find(known.begin(), known.end(), key.str()) != known.end())
                continue;
            std::string takes;
            for (std::string_view k : known)
                takes += (takes.empty() ? "" : ", ") + std::string(k);
            m_src.fail(key.source(), "unknown key '" + shown(key.str()) + "'" + in() + " (" +
                                         (m_label.empty() ? "a description has " : "it takes ") + takes +
                                         ")");
        }
    }

    bool has(std::string_view key) const { return m_table.get(key) != nullptr; }

    // A missing key has no line of its own, so the refusal points at the line of the table that
    // lacks it.
    const toml::node& need(std::string_view key) const {
        const toml::node* node = m_table.get(key);
        if (node == nullptr)
            m_src.fail(m_line, "missing '" + std::string(key) + "'" + in());
        return *node;
    }

    std::string place(std::string_view key) const { return "'" + std::string(key) + "'" + in(); }

    [[noreturn]] void wrongType(const toml::node& node, std::string_view key,
                                const std::string& wanted) const {
        m_src.fail(node, place(key) + " must be " + wanted + ", not " + tomlTypeName(node));
    }

    // A sub-table, required.
    Section section(std::string_view key, std::string label,
                    std::initializer_list<std::string_view> known) const {
        // A required sub-table. It is refused at the parent's line when absent and at its own line
        // when it is not a table, and the new Section takes its label and line for later refusals.
        const toml::node* found = m_table.get(key);
        if (found == nullptr)
            m_src.fail(m_line, "missing the table " + label);
        const toml::node& node = *found;
        if (!node.is_table())
            wrongType(node, key, "a table");
        return Section(m_src, *node.as_table(), std::move(label), lineOf(node), known);
    }

    // A text of printable ASCII only, at least one character long.
    std::string text(std::string_view key) const { return textOf(need(key), key); }

    // Refuses an empty text and names the first byte outside printable ASCII in hexadecimal: a tab
    // is "a control character (0x09)", and 0xC3 is "a byte that is not ASCII".
    std::string textOf(const toml::node& node, std::string_view key) const {
        if (!node.is_string())
            wrongType(node, key, "a text");
        const std::string& value = node.as_string()->get();
        if (value.empty())
            m_src.fail(node, place(key) + " is empty");
        for (const char c : value) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte >= 0x20 && byte <= 0x7E)
                continue;
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X", byte);
            m_src.fail(
                node, place(key) + " holds " +
                          (byte < 0x20 || byte == 0x7F ? "a control character" : "a byte that is not ASCII") +
                          " (" + hex + "); only printable ASCII is sent to or read from a tester");
        }
        return value;
    }

    // A command: placeholders only from `allowed`, each of `required` named, and at most 128 bytes once
    // its numbers are written.
    std::string command(std::string_view key, unsigned allowed = kNone, unsigned required = kNone) const {
        // The placeholders are checked first, because the length is measured by expanding them.
        // The measure uses m_src.style, which is why 'numbers' must be read before any command.
        const toml::node& node = need(key);
        std::string value = checkedTemplate(node, key, allowed, required);
        const size_t longest = longestExpansion(value, m_src.style);
        if (longest > kMostCommandBytes)
            m_src.fail(node, place(key) + " can be " + std::to_string(longest) +
                                 " bytes long once written; a command is at most " +
                                 std::to_string(kMostCommandBytes));
        return value;
    }

    // A message to the user, which may name {model}, short enough to read in a message box.
    std::string message(std::string_view key) const {
        // Only {model} is allowed. The 200-byte limit applies to the template as written, not to
        // the message once the model name is put in.
        return shortText(need(key), key, checkedTemplate(need(key), key, kModel, kNone));
    }
    // Words for the user, as short as a message.
    std::string words(std::string_view key) const { return shortText(need(key), key, text(key)); }

    // A reply a tester may give, to compare with what it answers.
    std::string reply(std::string_view key) const { return replyOf(need(key), key); }

    // With `nonEmpty` an empty list is refused. Each list holds at most 16 entries, and each entry
    // must pass the same checks as a single reply.
    std::vector<std::string> replies(std::string_view key, bool nonEmpty) const {
        const toml::node& node = need(key);
        const toml::array* list = node.as_array();
        if (list == nullptr)
            wrongType(node, key, "a list of texts");
        if (nonEmpty && list->empty())
            m_src.fail(node, place(key) + " is an empty list; it needs at least one text");
        if (list->size() > kMostListEntries)
            m_src.fail(node, place(key) + " has " + std::to_string(list->size()) + " texts; at most " +
                                 std::to_string(kMostListEntries));
        std::vector<std::string> values;
        for (const toml::node& entry : *list) {
            if (!entry.is_string())
                m_src.fail(entry, place(key) + " must hold only texts, not " + tomlTypeName(entry));
            values.push_back(replyOf(entry, key));
        }
        return values;
    }

    // A number from `low` (or, with `aboveLow`, above it) to `high`; `unit` follows each number in a
    // refusal as written (" s"), empty for a plain ratio.
    double number(std::string_view key, double low, double high, const std::string& unit,
                  bool aboveLow = false) const {
        // An integer is taken as a number too. With `aboveLow` the low end itself is refused, so a
        // tolerance of 0 ps fails while any positive value up to 1000 passes.
        const toml::node& node = need(key);
        double value = 0;
        if (const auto* i = node.as_integer())
            value = static_cast<double>(i->get());
        else if (const auto* f = node.as_floating_point())
            value = f->get();
        else
            wrongType(node, key, "a number");
        const bool inRange = (aboveLow ? value > low : value >= low) && value <= high;
        if (!inRange)
            m_src.fail(node, place(key) + " is " + formatGeneral(value) + unit + "; it must be " +
                                 (aboveLow ? "above " : "from ") + formatGeneral(low) +
                                 (aboveLow ? " and at most " : " to ") + formatGeneral(high) + unit);
        return value;
    }

    // A float such as 3.0 is refused. The range is checked on the 64-bit value before it is
    // narrowed to int, so every callers' bounds fit in an int.
    int whole(std::string_view key, int64_t low, int64_t high) const {
        const toml::node& node = need(key);
        if (!node.is_integer())
            wrongType(node, key, "a whole number");
        const int64_t value = node.as_integer()->get();
        if (value < low || value > high)
            m_src.fail(node, place(key) + " is " + std::to_string(value) + "; it must be from " +
                                 std::to_string(low) + " to " + std::to_string(high));
        return static_cast<int>(value);
    }

    // The position of the key's text among `names`.
    int choice(std::string_view key, std::initializer_list<std::string_view> names) const {
        const toml::node& node = need(key);
        if (!node.is_string())
            wrongType(node, key, "one of the texts " + alternatives(names));
        const std::string& value = node.as_string()->get();
        const auto at = std::find(names.begin(), names.end(), value);
        if (at == names.end())
            m_src.fail(node,
                       place(key) + " is " + quoted(shown(value)) + "; it must be " + alternatives(names));
        return static_cast<int>(at - names.begin());
    }

    int line() const { return m_line; }
    const Source& source() const { return m_src; }

    static int lineOf(const toml::node& node) { return static_cast<int>(node.source().begin.line); }

private:
    std::string in() const { return m_label.empty() ? "" : " in " + m_label; }

    std::string shortText(const toml::node& node, std::string_view key, std::string value) const {
        if (value.size() > kMostMessageBytes)
            m_src.fail(node, place(key) + " is " + std::to_string(value.size()) +
                                 " bytes long; a message is at most " + std::to_string(kMostMessageBytes));
        return value;
    }

    std::string replyOf(const toml::node& node, std::string_view key) const {
        std::string value = textOf(node, key);
        if (value.size() > kMostReplyBytes)
            m_src.fail(node, place(key) + " expects a reply of " + std::to_string(value.size()) +
                                 " bytes; a reply is read into 200 bytes with its line feed, so at most " +
                                 std::to_string(kMostReplyBytes) + " can match");
        return value;
    }

    // Scans the text once. A '}' met outside a placeholder is refused. Each '{' must close before
    // any further '{', and the name between the braces must be a known placeholder allowed in this
    // place. The names seen are collected as bits, and every required one must appear: with delay
    // both allowed and required, "DELAY {delay}" passes, "DELAY {ber}" is refused as not taken,
    // and "DELAY" is refused as missing {delay}.
    std::string checkedTemplate(const toml::node& node, std::string_view key, unsigned allowed,
                                unsigned required) const {
        std::string value = textOf(node, key);
        unsigned named = kNone;
        for (size_t i = 0; i < value.size(); ++i) {
            if (value[i] == '}')
                m_src.fail(node, place(key) + " has a '}' without its '{'");
            if (value[i] != '{')
                continue;
            const size_t close = value.find('}', i + 1);
            const size_t reopen = value.find('{', i + 1);
            // The comparison also catches "{de{lay}", where another '{' comes before the closing
            // brace. When there is no further '{', `reopen` is npos and never less than `close`.
            if (close == std::string::npos || reopen < close)
                m_src.fail(node, place(key) + " has a '{' without its '}'");
            const std::string_view name(value.data() + i + 1, close - i - 1);
            const auto known = std::find_if(std::begin(kPlaceholders), std::end(kPlaceholders),
                                            [&](const PlaceholderName& p) { return p.name == name; });
            const std::string placeholder = "{" + shown(name) + "}";
            if (known == std::end(kPlaceholders))
                m_src.fail(node, place(key) + " names " + placeholder +
                                     ", which is no placeholder ({delay}, {ber}, {errors}, {model})");
            if ((known->bit & allowed) == 0)
                m_src.fail(node, place(key) + " names " + placeholder +
                                     ", which its place does not take (it takes " + placeholderList(allowed) +
                                     ")");
            named |= known->bit;
            // Jumps to the placeholder's '}', so the next pass starts after it and does not take
            // it for a stray brace.
            i = close;
        }
        if ((named & required) != required)
            m_src.fail(node, place(key) + " must name " + placeholderList(required & ~named));
        return value;
    }

    const Source& m_src;
    const toml::table& m_table;
    std::string m_label;
    int m_line;
};

// The default 'expected' text. For startsWith {"A", "B"} and contains {"X"}, it reads: an
// identification that starts "A" or "B" and contains "X".
std::string describedIdentification(const ModelDescription::Identification& id) {
    std::string text = "an identification that starts ";
    for (size_t i = 0; i < id.startsWith.size(); ++i)
        text += (i == 0 ? "" : " or ") + quoted(id.startsWith[i]);
    for (const std::string& part : id.contains)
        text += " and contains " + quoted(part);
    return text;
}

AlignmentStep::Check readCheck(const Section& step, const std::string& label) {
    const toml::node& node = step.need("check");
    if (!node.is_table())
        step.wrongType(node, "check", "a table: { query = ..., starts-with = ... }");
    const Section s(step.source(), *node.as_table(), label, Section::lineOf(node),
                    {"settle", "query", "starts-with", "bit-clear"});
    AlignmentStep::Check check;
    if (s.has("settle"))
        check.settleSec = s.number("settle", 0, kMostSettleSec, " s");
    check.query = s.command("query");
    // Exactly one of the two keys is required. Equal answers from has mean both or neither, and
    // the message adds ", not both" only in the first case.
    if (s.has("starts-with") == s.has("bit-clear"))
        s.source().fail(s.line(), label + " needs either 'starts-with' or 'bit-clear'" +
                                      (s.has("bit-clear") ? ", not both" : ""));
    if (s.has("starts-with"))
        check.startsWith = s.reply("starts-with");
    else
        check.bitClear = s.whole("bit-clear", 1, 32767);
    return check;
}

// `number` counts steps from 1, so refusals name the step as the file lists it.
AlignmentStep readStep(const Source& src, const toml::node& node, size_t number) {
    const std::string label = "[[align.step]] " + std::to_string(number);
    const Section s(src, *node.as_table(), label, Section::lineOf(node),
                    {"start", "start-failure", "settle", "query", "tries", "period", "success", "failure",
                     "failed", "check"});
    AlignmentStep step;
    step.start = s.command("start");
    step.startFailure = s.message("start-failure");
    if (s.has("settle"))
        step.settleSec = s.number("settle", 0, kMostSettleSec, " s");
    step.poll.query = s.command("query");
    step.poll.tries = s.whole("tries", 1, kMostTries);
    step.poll.periodSec = s.number("period", 0, kMostPeriodSec, " s");
    // For example, 1000 tries every 4 s would poll for 4000 s. That is over 3600 s, so it is
    // refused, and the refusal points at 'tries'.
    const double pollSec = step.poll.tries * step.poll.periodSec;
    if (pollSec > kMostStagePollSec)
        src.fail(s.need("tries"), label + " polls for " + formatGeneral(pollSec) + " s (" +
                                      std::to_string(step.poll.tries) + " tries every " +
                                      formatGeneral(step.poll.periodSec) + " s); a stage polls for at most " +
                                      formatGeneral(kMostStagePollSec) + " s");
    step.success = s.replies("success", true);
    if (s.has("failure"))
        step.failure = s.replies("failure", false);
    step.failed = s.message("failed");
    if (s.has("check"))
        step.check = readCheck(s, "the check of " + label);
    return step;
}

void readAlignment(const Section& top, ModelDescription::Alignment& a) {
    const Section s = top.section(
        "align", "[align]",
        {"sync-on", "threshold", "auto-threshold", "auto-threshold-query", "auto-threshold-refused", "step"});
    a.syncOn = s.command("sync-on");
    if (s.has("threshold"))
        a.threshold = s.command("threshold", kBer, kBer);
    // The two keys are given together or not at all. A lone one is refused at its own line, naming
    // the one it lacks.
    if (s.has("auto-threshold") != s.has("auto-threshold-query")) {
        const char* given = s.has("auto-threshold") ? "auto-threshold" : "auto-threshold-query";
        const char* other = s.has("auto-threshold") ? "auto-threshold-query" : "auto-threshold";
        s.source().fail(s.need(given), s.place(given) + " needs '" + other + "' as well");
    }
    if (s.has("auto-threshold")) {
        a.autoThreshold = s.command("auto-threshold");
        a.autoThresholdQuery = s.command("auto-threshold-query");
        if (s.has("auto-threshold-refused"))
            a.autoThresholdRefused = s.reply("auto-threshold-refused");
    } else if (s.has("auto-threshold-refused")) {
        s.source().fail(s.need("auto-threshold-refused"),
                        s.place("auto-threshold-refused") + " is given without 'auto-threshold'");
    }
    const toml::node& steps = s.need("step");
    const toml::array* list = steps.as_array();
    // An empty array passes this check so that the next one can say there is no step. A non-array
    // is refused by wrongType, which does not return, so `list` is never null below.
    if (list == nullptr || (!list->empty() && !list->is_array_of_tables()))
        s.wrongType(steps, "step", "a list of tables, [[align.step]]");
    if (list->empty())
        s.source().fail(steps, "[align] has no step; it takes 1 to " + std::to_string(kMostSteps) +
                                   " [[align.step]]");
    // Refused at the ninth step, the first one over the limit.
    if (list->size() > kMostSteps)
        s.source().fail(*list->get(kMostSteps), "[align] has " + std::to_string(list->size()) +
                                                    " steps; at most " + std::to_string(kMostSteps));
    for (const toml::node& step : *list)
        a.steps.push_back(readStep(s.source(), step, a.steps.size() + 1));
}

// In the exponent style, a number is written with six digits after the point and an upper-case
// 'E': 1.5e-3 becomes "1.500000E-03". The general style, infinities and NaN, and any to_chars
// failure all fall back to formatGeneral.
std::string numberText(double value, NumberStyle style) {
    if (style == NumberStyle::General || !std::isfinite(value))
        return formatGeneral(value);
    char text[48];
    const auto [end, error] =
        std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, 6);
    if (error != std::errc())
        return formatGeneral(value);
    std::string written(text, end);
    std::replace(written.begin(), written.end(), 'e', 'E');
    return written;
}

} // namespace

// what() reads "file:line: reason", with the line left out when it is 0. The three parts are also
// kept apart for callers that need them separately.
DescriptionError::DescriptionError(std::string file, int line, std::string reason)
    : std::runtime_error(file + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " + reason),
      m_file(std::move(file)), m_line(line), m_reason(std::move(reason)) {}

ModelDescription parseModelDescription(const std::string& text, const std::string& file) {
    Source src{file};
    if (text.size() > kMostFileBytes)
        src.fail(0, "the file has " + std::to_string(text.size()) + " bytes; a description has at most " +
                        std::to_string(kMostFileBytes));
    toml::table root;
    try {
        // Parse errors become DescriptionErrors at the line toml++ reports, so callers catch only
        // one type.
        root = toml::parse(std::string_view(text), std::string_view(file));
    } catch (const toml::parse_error& e) {
        src.fail(e.source(), std::string(e.description()));
    }
    const Section top(src, root, "", 0,
                      {"name", "heartbeat", "timeout", "numbers", "back-to-back-upper", "identify", "delay",
                       "eye", "delta", "gate", "align", "sync"});
    ModelDescription d;
    d.file = file;
    // First, as the length of every command depends on it.
    d.numbers =
        top.choice("numbers", {"general", "exponent"}) == 0 ? NumberStyle::General : NumberStyle::Exponent;
    src.style = d.numbers;
    d.name = top.text("name");
    // Every byte of the name is printable ASCII by now, so bytes and characters count the same.
    if (d.name.size() > kMostNameBytes)
        src.fail(top.need("name"), "'name' has " + std::to_string(d.name.size()) + " characters; at most " +
                                       std::to_string(kMostNameBytes));
    d.heartbeatSec = top.number("heartbeat", 0.001, 10, " s");
    // The timeout is given in seconds and kept in milliseconds, rounded: 0.1 s gives 100 and 2.5 s
    // gives 2500.
    d.timeoutMs = static_cast<int>(std::lround(top.number("timeout", 0.1, 60, " s") * 1000));
    // The position among the six limits, from 0 for "1.0e-1". When the key is absent, the field
    // keeps its default.
    if (top.has("back-to-back-upper"))
        d.backToBackUpperIndex =
            top.choice("back-to-back-upper", {"1.0e-1", "1.0e-2", "1.0e-3", "1.0e-4", "1.0e-5", "1.0e-6"});

    const Section id =
        top.section("identify", "[identify]", {"query", "starts-with", "contains", "expected"});
    if (id.has("query"))
        d.identification.query = id.command("query");
    d.identification.startsWith = id.replies("starts-with", true);
    if (id.has("contains"))
        d.identification.contains = id.replies("contains", false);
    // When 'expected' is not given, the text is built from the rule itself.
    d.identification.expected =
        id.has("expected") ? id.words("expected") : describedIdentification(d.identification);

    const Section delay =
        top.section("delay", "[delay]", {"set", "query", "unit", "tolerance", "settle", "range"});
    d.delay.set = delay.command("set", kDelay, kDelay);
    d.delay.query = delay.command("query");
    d.delay.unit = static_cast<DelayUnit>(delay.choice("unit", {"s", "ns", "ps"}));
    d.delay.tolerancePS = delay.number("tolerance", 0, 1000, " ps", true);
    d.delay.settleSec = delay.number("settle", 0, kMostSettleSec, " s");
    d.delay.range = static_cast<DelayRange>(delay.choice("range", {"centred", "from-zero"}));

    const Section eye = top.section("eye", "[eye]", {"frequency", "rate-unit", "width", "centre"});
    d.eye.frequencyQuery = eye.command("frequency");
    d.eye.rateUnit = static_cast<RateUnit>(eye.choice("rate-unit", {"Hz", "MHz", "GHz"}));
    d.eye.widthQuery = eye.command("width");
    d.eye.centreQuery = eye.command("centre");

    d.deltaQuery = top.section("delta", "[delta]", {"query"}).command("query");

    const Section gate = top.section("gate", "[gate]",
                                     {"single", "by-error", "error-count", "start", "state", "closed",
                                      "period", "stop", "totals", "bits"});
    // 'single' and 'by-error' are optional, while every other gate command is required.
    // 'error-count' must name {errors}.
    if (gate.has("single"))
        d.gate.single = gate.command("single");
    if (gate.has("by-error"))
        d.gate.byError = gate.command("by-error");
    d.gate.errorCount = gate.command("error-count", kErrors, kErrors);
    d.gate.start = gate.command("start");
    d.gate.stateQuery = gate.command("state");
    d.gate.closed = gate.reply("closed");
    d.gate.pollPeriodSec = gate.number("period", 0.05, kMostPeriodSec, " s");
    d.gate.stop = gate.command("stop");
    d.gate.totalsQuery = gate.command("totals");
    // Optional. Without it, the description offers no bit count to read while the gate is open.
    if (gate.has("bits"))
        d.gate.bitsQuery = gate.command("bits");

    readAlignment(top, d.alignment);

    // The table is optional. Its tolerance is a plain ratio from 0 to 1, so its refusals carry no
    // unit.
    if (top.has("sync")) {
        const Section sync = top.section("sync", "[sync]", {"set", "query", "settle", "tolerance"});
        ModelDescription::Sync s;
        s.set = sync.command("set", kBer, kBer);
        s.query = sync.command("query");
        if (sync.has("settle"))
            s.settleSec = sync.number("settle", 0, kMostSettleSec, " s");
        if (sync.has("tolerance"))
            s.tolerance = sync.number("tolerance", 0, 1, "");
        d.sync = s;
    }
    return d;
}

ModelDescription readModelDescription(const std::string& path) {
    std::string text;
    return readModelDescription(path, text);
}

ModelDescription readModelDescription(const std::string& path, std::string& text) {
    try {
        text = readRegularFile(path);
    } catch (const std::runtime_error& e) {
        throw DescriptionError(path, 0, std::string("cannot be read: ") + e.what());
    }
    return parseModelDescription(text, path);
}

// Copies the template and replaces each {delay}, {ber} and {errors} with its value. A value that
// is absent writes nothing. Any other braced name, such as {model}, is copied as written, and a
// '{' with no '}' after it ends the scan with the rest copied unchanged. For example, "ERR
// {errors}" with 12 errors gives "ERR 12".
std::string expandTemplate(const Template& command, const TemplateValues& values, NumberStyle style) {
    std::string text;
    size_t i = 0;
    while (i < command.size()) {
        const size_t open = command.find('{', i);
        // When there is no '{', `close` is npos as well, so the rest of the template is copied
        // unchanged.
        const size_t close = open == std::string::npos ? open : command.find('}', open);
        if (close == std::string::npos) {
            text.append(command, i, std::string::npos);
            break;
        }
        text.append(command, i, open - i);
        const std::string_view name(command.data() + open + 1, close - open - 1);
        if (name == "delay") {
            if (values.delay)
                text += numberText(*values.delay, style);
        } else if (name == "ber") {
            if (values.ber)
                text += numberText(*values.ber, style);
        } else if (name == "errors") {
            if (values.errors)
                text += std::to_string(*values.errors);
        } else {
            text.append(command, open, close - open + 1);
        }
        i = close + 1;
    }
    return text;
}

// Replaces every "{model}" and copies the rest as written: "Check {model} cabling" with "QX460"
// gives "Check QX460 cabling".
std::string expandMessage(const Template& message, const std::string& model) {
    static constexpr std::string_view kPlaceholder = "{model}";
    std::string text;
    size_t i = 0;
    for (size_t at = message.find(kPlaceholder); at != std::string::npos;
         at = message.find(kPlaceholder, i)) {
        text.append(message, i, at - i);
        text += model;
        i = at + kPlaceholder.size();
    }
    text.append(message, i, std::string::npos);
    return text;
}

// Seconds into the description's delay unit: 2.5e-9 s is 2.5 ns or 2500 ps. Seconds fall to the
// default case unchanged.
double delayToUnit(double seconds, DelayUnit unit) {
    switch (unit) {
    case DelayUnit::Nanoseconds:
        return seconds * 1e9;
    case DelayUnit::Picoseconds:
        return seconds * 1e12;
    default:
        return seconds;
    }
}

// The inverse of delayToUnit: 2500 in picoseconds gives 2.5e-9 s.
double delayFromUnit(double value, DelayUnit unit) {
    switch (unit) {
    case DelayUnit::Nanoseconds:
        return value / 1e9;
    case DelayUnit::Picoseconds:
        return value / 1e12;
    default:
        return value;
    }
}

// Picoseconds in one unit: 1000 for nanoseconds, 1 for picoseconds, and 1e12 for seconds.
double psPerDelayUnit(DelayUnit unit) {
    switch (unit) {
    case DelayUnit::Nanoseconds:
        return 1e3;
    case DelayUnit::Picoseconds:
        return 1;
    default:
        return 1e12;
    }
}

// 2.5 GHz gives 2.5e9 Hz. Hertz falls to the default case unchanged.
double rateInHertz(double value, RateUnit unit) {
    switch (unit) {
    case RateUnit::Megahertz:
        return value * 1e6;
    case RateUnit::Gigahertz:
        return value * 1e9;
    default:
        return value;
    }
}

// True when the reply begins with any listed prefix and holds every listed part. With no parts,
// the prefix alone decides, and parsing never leaves the prefix list empty.
bool identifiesDescribed(const ModelDescription& d, const std::string& idn) {
    const auto& id = d.identification;
    return std::any_of(id.startsWith.begin(), id.startsWith.end(),
                       [&](const std::string& prefix) { return idn.starts_with(prefix); }) &&
           std::all_of(id.contains.begin(), id.contains.end(),
                       [&](const std::string& part) { return idn.find(part) != std::string::npos; });
}
