// SPDX-License-Identifier: MIT
// The setup a measurement asks for, checked against the setup page's lists.
#include "SetupChoices.h"

#include "InstrumentModels.h"
#include "Measure.h"
#include "NumberFormat.h"
#include "SetupParameters.h"

#include <cmath>

// The text is matched by the number it parses to, not by its spelling; when no entry matches, the
// message lists every entry the list offers, so entries "1", "2" and "5" read "(1, 2, 5)".
int listIndex(const std::string& option, const std::string& text, const SetupList& list) {
    double value = 0;
    try {
        value = parseNumber(text);
    } catch (const std::exception&) {
        // A parse failure becomes a UsageError, so callers catch one error type that names the
        // option.
        throw UsageError(option + ": '" + text + "' is not a number");
    }
    const int index = indexOfValue(list, value);
    if (index < 0) {
        std::string offered;
        for (const std::string& t : list.entries)
            offered += (offered.empty() ? "" : ", ") + t;
        throw UsageError(option + ": " + text + " is not one of the offered values (" + offered + ")");
    }
    return index;
}

// Starts from the page's defaults for the back-to-back flag and the model's key, and overrides
// only the options named in `givenOptions`.
void applySetup(const SetupChoices& c, const std::set<std::string>& givenOptions, MeasureOptions& o) {
    const std::string key = modelOf(o).key;
    SetupParameters s = defaultSetup(c.backToBack, key);
    // `option + 2` steps past the two leading dashes, because `givenOptions` holds bare names:
    // "--upper" is looked up as "upper". Every option passed here must begin with two dashes.
    const auto given = [&givenOptions](const char* option) { return givenOptions.count(option + 2) > 0; };
    // The value stored is the list entry's own text parsed again, not the text that was given.
    const auto value = [](const SetupList& list, int index) { return parseNumber(list.entries.at(index)); };
    if (given("--upper")) {
        const SetupList list = upperLimitList(c.backToBack, key);
        s.upperBERLimit = value(list, listIndex("--upper", c.upper, list));
    }
    if (given("--lower")) {
        const SetupList list = lowerLimitList(c.backToBack);
        s.lowerBERLimit = value(list, listIndex("--lower", c.lower, list));
    }
    if (given("--limit")) {
        const SetupList list = extrapolationLimitList();
        // The extrapolation limit keeps both its position in the list and the value at that
        // position.
        s.extrapolationLimitIndex = static_cast<int16_t>(listIndex("--limit", c.limit, list));
        s.extrapolationLimit = value(list, s.extrapolationLimitIndex);
    }
    // For lists whose entries go into 16-bit whole-number fields of the setup.
    const auto whole = [&](const char* option, const std::string& text, const SetupList& list,
                           int16_t& field) {
        if (given(option))
            field = toInt16(value(list, listIndex(option, text, list)));
    };
    whole("--errors", c.errors, errorsPerPointList(), s.errorsPerPoint);
    whole("--max-accum", c.maxAccum, maxAccumTimeList(), s.maxAccumTimeSec);
    whole("--min-points", c.minPoints, minPointsPerEdgeList(c.backToBack), s.minPointsPerEdge);
    whole("--step", c.step, stepSizeList(), s.stepSizePS);
    if (given("--accumulate")) {
        // Only these two exact words are accepted; any other spelling or case is rejected.
        if (c.accumulate != "early" && c.accumulate != "full")
            throw UsageError("--accumulate: '" + c.accumulate + "' is not early or full");
        s.decideEarly = c.accumulate == "early";
    }
    // A number within `range`, or UsageError naming `option`.
    const auto within = [](const char* option, const std::string& text, SetupRange range, const char* unit) {
        double v = 0;
        try {
            v = parseNumber(text);
        } catch (const std::exception&) {
            throw UsageError(std::string(option) + ": '" + text + "' is not a number");
        }
        // The bounds are inclusive. Written as a negation, the test also rejects NaN, because
        // every comparison with NaN is false.
        if (!(v >= range.low && v <= range.high))
            throw UsageError(std::string(option) + ": " + text + " is not from " + formatGeneral(range.low) +
                             " to " + formatGeneral(range.high) + " " + unit);
        return v;
    };
    if (given("--target-tj"))
        s.targetTJPS = within("--target-tj", c.targetTJ, kTargetTJRange, "ps");
    if (given("--max-time")) {
        // --max-time is refused unless --target-tj was given too, and this check runs before its
        // value is parsed.
        if (!given("--target-tj"))
            throw UsageError("--max-time: only with --target-tj, whose run it bounds");
        s.maxTimeSec = within("--max-time", c.maxTime, kMaxTimeRange, "s");
    }
    if (given("--retries")) {
        const double retries = within("--retries", c.retries, kRetriesRange, "retries");
        // A value in range but with a fraction, such as 2.5, fails here; 3.0 passes and is stored
        // as 3.
        if (retries != std::floor(retries))
            throw UsageError("--retries: " + c.retries + " is not a whole number");
        s.retries = toInt16(retries);
    }
    if (given("--manual-edges")) {
        s.manualStartEdges = true;
        try {
            // `at` throws std::out_of_range when fewer than two delays were given. That error and
            // a parse failure end in the same message, and any delays after the second are
            // ignored.
            o.leftStartPS = parseNumber(c.manualEdges.at(0));
            o.rightStartPS = parseNumber(c.manualEdges.at(1));
        } catch (const std::exception&) {
            throw UsageError("--manual-edges: two delays in ps, LEFT RIGHT");
        }
        // Each delay must fit a signed 16-bit field; NaN fails this test as well.
        for (const double edge : {o.leftStartPS, o.rightStartPS})
            if (!(edge >= -32768 && edge <= 32767))
                throw UsageError(
                    "--manual-edges: delays are whole picoseconds in 16 bits, from -32768 to 32767");
    }
    // `o.setup` is written only after every check has passed, so a UsageError leaves it as it was.
    o.setup = s;
}
