// SPDX-License-Identifier: MIT
// Which simulated instruments stand at which addresses.
#include "BenchConfig.h"

#include "ModelDescription.h"
#include "NumberFormat.h"
#include "TerminalText.h"
#include "TextFile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace {

// The eye centre of the default bench, a little off the middle of each instrument's delay range.
constexpr double kDefaultCenterOffsetPS = 1.0;

// `fromZero`: the instrument's delay runs from 0 to one bit period (the QX460's does), not around zero.
EyeParameters defaultEye(bool fromZero, double rateHz) {
    EyeParameters eye;
    eye.dataRateHz = rateHz;
    // The bit period in ps: 10 GHz gives 100 ps, so the centre is 51 ps for a delay running from
    // zero and 1 ps otherwise.
    const double ui = 1e12 / rateHz;
    eye.eyeCenterPS = (fromZero ? ui / 2 : 0) + kDefaultCenterOffsetPS;
    return eye;
}

// The model of a bench line: a built-in one or a description.
struct LineModel {
    std::optional<SimulatedModel> builtIn;
    ModelDescription description;
    bool delayFromZero() const {
        // A built-in line runs from zero only for the QX460; a described one follows its
        // description's delay range.
        return builtIn ? *builtIn == SimulatedModel::QX460 : description.delay.range == DelayRange::FromZero;
    }
};

// Prefix of a model word that names a description file; its length is cut off to leave the path.
constexpr std::string_view kDescribed = "described:";

// Splits at blanks; a value in double quotes may hold blanks (key="two words").
std::vector<std::string> tokens(const std::string& line) {
    std::vector<std::string> result;
    std::string current;
    bool quoted = false;
    // `any` marks a token as begun, so a pair of empty quotes gives an empty word, while a run of
    // blanks gives none.
    bool any = false;
    for (char c : line) {
        if (c == '"') {
            // Quotes toggle quoting and are dropped: key="two words" becomes the single word
            // key=two words.
            quoted = !quoted;
            any = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (any)
                result.push_back(current);
            current.clear();
            any = false;
        } else {
            current += c;
            any = true;
        }
    }
    // A quote still open at the end of the line is refused rather than taking in the rest of the
    // line.
    if (quoted)
        throw std::runtime_error("unbalanced quote");
    if (any)
        result.push_back(current);
    return result;
}

SimulatedModel modelNamed(const std::string& name) {
    // The name must match one of the three built-in models' names exactly.
    for (SimulatedModel m : {SimulatedModel::QX318, SimulatedModel::QX460, SimulatedModel::QX316})
        if (name == SimulatedInstrument::modelName(m))
            return m;
    throw std::runtime_error("unknown model '" + name + "' (QX318, QX460 or QX316)");
}

// A setting's number, refused unless it lies from `low` to `high` (NaN and infinities never do).
double settingValue(const std::string& key, const std::string& value, double low, double high,
                    const char* unit) {
    double v = 0;
    try {
        // Any parse failure is replaced by a message that names the setting and the text given.
        v = parseNumber(value);
    } catch (const std::exception&) {
        throw std::runtime_error(key + " must be a number, not '" + value + "'");
    }
    // Written negated so that NaN, which fails both comparisons, is refused too.
    if (!(v >= low && v <= high))
        throw std::runtime_error(key + " must be from " + formatGeneral(low) + " to " + formatGeneral(high) +
                                 unit + ", not " + value);
    return v;
}

// Data rates the drivers can work with: the delays are whole picoseconds in 16 bits, and the QX460's
// delay runs over one whole bit period; a bit period of a few picoseconds leaves no room to step.
constexpr double kLowestRateHz = 3.1e7;
// At 3.1e7 Hz the bit period is about 32,258 ps; at 1e11 Hz it is 10 ps.
constexpr double kHighestRateHz = 1e11;

DjShape djShapeNamed(const std::string& name) {
    if (name == "dualdirac")
        return DjShape::DualDirac;
    if (name == "sine")
        return DjShape::Sine;
    if (name == "uniform")
        return DjShape::Uniform;
    throw std::runtime_error("djshape must be dualdirac, sine or uniform, not '" + name + "'");
}

// A seed is a whole number of the generator's width, written in decimal digits.
uint64_t seedValue(const std::string& value) {
    uint64_t seed = 0;
    const char* end = value.data() + value.size();
    // from_chars on an unsigned type accepts no sign, and its range error catches values above
    // 2^64 - 1.
    const auto [stop, error] = std::from_chars(value.data(), end, seed);
    // The whole text must be consumed: a stop short of the end means trailing characters, as in
    // "12x".
    if (value.empty() || error != std::errc() || stop != end)
        throw std::runtime_error("seed must be a whole number from 0 to 18446744073709551615, not '" + value +
                                 "'");
    return seed;
}

// A built-in model's name, or described:PATH with PATH taken from `folder` when relative. A description
// that cannot be read throws its own DescriptionError.
LineModel lineModel(const std::string& word, const std::string& folder) {
    LineModel model;
    // Any word without the prefix must be a built-in model name.
    if (!word.starts_with(kDescribed)) {
        model.builtIn = modelNamed(word);
        return model;
    }
    const std::filesystem::path path = word.substr(kDescribed.size());
    if (path.empty())
        throw std::runtime_error("described: needs the path of a model description");
    // A relative path is taken from the bench file's folder; an absolute path, or any path when no
    // folder is known, is read as given.
    model.description = readModelDescription(path.is_relative() && !folder.empty()
                                                 ? (std::filesystem::path(folder) / path).string()
                                                 : path.string());
    return model;
}

// Places the instrument of one line; returns its address.
int placeLine(SimulatedBench& bench, const std::vector<std::string>& words, const std::string& folder) {
    // Parsed as a number first so that "17.0" passes, while "17.5" fails on the next test.
    const double address = settingValue("GPIB address", words.at(0), 1, 30, "");
    if (address != std::floor(address))
        throw std::runtime_error("GPIB address must be a whole number from 1 to 30, not " + words[0]);
    if (words.size() < 2)
        throw std::runtime_error("model missing");
    const LineModel model = lineModel(words[1], folder);

    // The rate is read in a first pass because the limits of rj, dj, center and delayoffset depend
    // on its bit period; without a rate the line uses 10 GHz.
    double rate = 10e9;
    for (size_t i = 2; i < words.size(); ++i)
        if (words[i] == "rate" || words[i].starts_with("rate="))
            rate = settingValue("rate", words[i].substr(std::min<size_t>(5, words[i].size())), kLowestRateHz,
                                kHighestRateHz, " Hz");
    EyeParameters eye = defaultEye(model.delayFromZero(), rate);
    const double bitPeriodPS = 1e12 / rate;
    // The address is the default seed, so each address has its own seed unless one is given.
    uint64_t seed = static_cast<uint64_t>(address);
    InstrumentFaults faults;
    // Holds each key already seen on the line, for the duplicate check below.
    std::set<std::string> given;
    for (size_t i = 2; i < words.size(); ++i) {
        const std::string& w = words[i];
        const size_t eq = w.find('=');
        const std::string key = w.substr(0, eq);
        // A word without '=' has an empty value and its whole text as the key.
        const std::string value = eq == std::string::npos ? std::string() : w.substr(eq + 1);
        // The second of two values would silently win.
        if (!given.insert(key).second)
            throw std::runtime_error("setting '" + key + "' given twice");
        // The rate is still recorded in `given`, so a second rate is refused even though the first
        // pass has already read it.
        if (key == "rate")
            continue;
        if (key == "rj") {
            // The limits follow the bit period: at 10 GHz, rj and dj run from 0 to 100 ps and
            // center from -100 to 100 ps.
            eye.rjSigmaPS = settingValue(key, value, 0, bitPeriodPS, " ps (one bit period)");
        } else if (key == "dj") {
            eye.djPS = settingValue(key, value, 0, bitPeriodPS, " ps (one bit period)");
        } else if (key == "center") {
            eye.eyeCenterPS = settingValue(key, value, -bitPeriodPS, bitPeriodPS, " ps (one bit period)");
        } else if (key == "density") {
            eye.transitionDensity = settingValue(key, value, 0, 1, "");
        } else if (key == "densityleft") {
            eye.leftDensity = settingValue(key, value, 0, 1, "");
        } else if (key == "densityright") {
            eye.rightDensity = settingValue(key, value, 0, 1, "");
        } else if (key == "djshape") {
            eye.djShape = djShapeNamed(value);
        } else if (key == "seed") {
            seed = seedValue(value);
        } else if (key == "delayoffset") {
            faults.delayReadbackOffsetPS =
                settingValue(key, value, -bitPeriodPS, bitPeriodPS, " ps (one bit period)");
        } else if (key == "after") {
            // Only whole numbers of commands up to 1e9 are taken, a range the cast to long holds
            // exactly.
            const double after = settingValue(key, value, 0, 1e9, " commands");
            if (after != std::floor(after))
                throw std::runtime_error("after must be a whole number of commands, not " + value);
            faults.afterCommands = static_cast<long>(after);
        } else if (key == "silentafter") {
            const double after = settingValue(key, value, 0, 1e9, " commands");
            if (after != std::floor(after))
                throw std::runtime_error("silentafter must be a whole number of commands, not " + value);
            faults.silentAfterCommands = static_cast<long>(after);
        } else if (key == "silentfor") {
            // A silence of 0 to 1e6 seconds; fractions are allowed here, unlike the command
            // counts.
            faults.silentForSec = settingValue(key, value, 0, 1e6, " s");
        } else if (key == "idn") {
            faults.identity = value;
        } else if (w == "noanswer") {
            faults.noAnswer = true;
        } else if (w == "writefail") {
            faults.writeFails = true;
        } else if (w == "garbage") {
            faults.garbageReplies = true;
        } else if (w == "empty") {
            faults.emptyReplies = true;
        } else if (w == "alignnever") {
            faults.alignNeverCompletes = true;
        } else if (w == "alignfail") {
            faults.alignFails = true;
        } else if (w == "gatenever") {
            faults.gateNeverCloses = true;
        } else {
            throw std::runtime_error("unknown setting '" + w + "'");
        }
    }
    // The model decides which place overload runs; the faults are copied onto the instrument it
    // returns.
    SimulatedInstrument& placed = model.builtIn
                                      ? bench.place(static_cast<int>(address), *model.builtIn, eye, seed)
                                      : bench.place(static_cast<int>(address), model.description, eye, seed);
    placed.faults = faults;
    return static_cast<int>(address);
}

} // namespace

void placeDefaultBench(SimulatedBench& bench) {
    // Three instruments at 17, 18 and 19, each at 10 GHz with its address as seed; only the QX460
    // gets the from-zero eye centre.
    for (auto [address, model] : {std::pair{17, SimulatedModel::QX460}, std::pair{18, SimulatedModel::QX318},
                                  std::pair{19, SimulatedModel::QX316}})
        bench.place(address, model, defaultEye(model == SimulatedModel::QX460, 10e9),
                    static_cast<uint64_t>(address));
}

void placeBenchText(SimulatedBench& bench, const std::string& text, const std::string& folder) {
    std::istringstream in(text);
    std::string line;
    int number = 0;
    // Kept so the duplicate-address message can name the line that placed the address first.
    std::map<int, int> placedOnLine; // address -> line
    while (std::getline(in, line)) {
        ++number;
        // The carriage return of a CRLF line ending is trimmed before the control-character test,
        // which would otherwise refuse it.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        try {
            // A bench file is plain text; a control character would also reach the messages unseen.
            for (const char c : line)
                if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F)
                    throw std::runtime_error("a control character (" + terminalSafe(std::string(1, c)) +
                                             ") has no place in a bench file");
            const std::vector<std::string> words = tokens(line);
            // Blank lines, lines of blanks only and lines whose first word begins with '#' are
            // skipped.
            if (words.empty() || words[0][0] == '#')
                continue;
            // A second instrument at one address would silently take the first one's place.
            const int address = placeLine(bench, words, folder);
            // emplace keeps the first line number for an address, and the message names that line.
            if (const auto [at, fresh] = placedOnLine.emplace(address, number); !fresh)
                throw std::runtime_error("GPIB address " + std::to_string(address) +
                                         " is taken already, by line " + std::to_string(at->second));
        } catch (const std::exception& e) {
            throw std::runtime_error("bench line " + std::to_string(number) + ": " + e.what());
        }
    }
}

void placeBenchFile(SimulatedBench& bench, const std::string& path) {
    std::string text;
    try {
        TextFileReader file(path);
        // Lines are rejoined with "\n" so that placeBenchText can split them again.
        while (!file.atEnd())
            text += file.readLine() + "\n";
    } catch (const std::exception& e) {
        // A read failure is wrapped in the same way, keeping the reader's own message.
        throw std::runtime_error("cannot read bench file: " + std::string(e.what()));
    }
    // The file's folder becomes the base for relative described: paths.
    placeBenchText(bench, text, std::filesystem::path(path).parent_path().string());
}
