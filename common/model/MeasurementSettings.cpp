// The Settings element of a measurement document, read and checked as one record at loading.
#include "common/model/MeasurementSettings.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/model/DocumentXml.h"
#include "common/model/SampleCount.h"
#include "common/model/SpikesXml.h"
#include "common/text/Lists.h"
#include "common/text/Numbers.h"
#include "common/text/XmlTools.h"
#include "platform/core/VxError.h"

namespace vorlix::common {

namespace {

using platform::VxError;

// Marked noreturn so that callers can use it where a value would otherwise have to be returned.
[[noreturn]] void MissingOrInvalid(const std::string& name) {
    throw VxError("'" + name + "' missing or invalid in 'Settings'");
}

// Any text that TryStrToDouble rejects throws with the element's name.
double RequiredNumber(const pugi::xml_node& settings, const char* name) {
    double value = 0;
    if (!TryStrToDouble(GetXMLChildValue(settings, name), value)) MissingOrInvalid(name);
    return value;
}

// The integer of the element, or the fallback when it is missing or no integer.
int32_t IntegerOr(const pugi::xml_node& settings, const char* name, int32_t fallback) {
    int32_t value = 0;
    return TryStrToInt(GetXMLChildValue(settings, name), value) ? value : fallback;
}

// A missing or empty element falls back to dividerDefault, which then goes through the same
// checks.
double ReadDivider(const pugi::xml_node& settings, bool isResult, double dividerDefault) {
    const std::string text = GetXMLChildValue(settings, "SampleRateDevider");
    double divider = dividerDefault;
    if (!text.empty() && !TryStrToDouble(text, divider)) MissingOrInvalid("SampleRateDevider");
    // Results accept any positive divider, while templates need a whole number of at least 1.
    // Example: 2.5 passes for a result but fails for a template, and 0 fails for both.
    const bool valid = isResult ? divider > 0 : divider >= 1 && divider == std::floor(divider);
    if (!std::isfinite(divider) || !valid) MissingOrInvalid("SampleRateDevider");
    return divider;
}

// seconds x rate in samples; lengths that do not fit an int count as invalid.
int Samples(double seconds, double rate, const char* name) {
    // The negated comparison also rejects NaN. Example: a rate of 1e7 times 300 seconds is 3e9,
    // which exceeds 2147483647 and is therefore invalid.
    if (!(seconds * rate < static_cast<double>(std::numeric_limits<int>::max()))) MissingOrInvalid(name);
    return SecondsToSamples(seconds, rate);
}

// The 0-based positions of a 1-based channel list, ascending.
std::vector<int> ReadPositions(const pugi::xml_node& settings, const std::string& name) {
    const std::string text = GetXMLChildValue(settings, name);
    std::vector<int32_t> values;
    if (!text.empty()) ParseIndexList(values, text, name, ' ', true, true);
    if (values.empty()) throw VxError("No '" + name + "' specified");
    std::vector<int> positions;
    for (const int32_t value : values) {
        // Channel 0 and negative numbers are rejected, so every position is at least 0.
        if (value < 1) throw VxError("Invalid '" + name + "' specified (channel indices start at 1)");
        positions.push_back(value - 1);
    }
    // Sorting does not remove duplicates.
    std::sort(positions.begin(), positions.end());
    return positions;
}

std::optional<std::vector<double>> ReadThresholds(const pugi::xml_node& settings, int channels) {
    const std::string text = GetXMLChildValue(settings, "Thresholds");
    // Without Thresholds, the record holds no thresholds at all rather than an empty list.
    if (text.empty()) return std::nullopt;
    const vved columns = ParseMatrix(text, "Thresholds");
    // The matrix must have exactly one column per input channel, and only the first value of each
    // column is used.
    if (static_cast<int>(columns.size()) != channels) throw VxError("invalid number of Thresholds found in settings");
    std::vector<double> thresholds;
    for (const std::vector<double>& column : columns) {
        if (column.empty()) throw VxError("invalid number of Thresholds found in settings");
        thresholds.push_back(column.front());
    }
    return thresholds;
}

}  // namespace

MeasurementSettings ReadMeasurementSettings(const pugi::xml_node& settings, bool isResult, double dividerDefault) {
    MeasurementSettings s;
    // Only the text "1" sets the flag, so a missing element means false.
    s.InSitu = IsFlagSet(GetXMLChildValue(settings, "InSitu"));
    s.SampleRate = RequiredNumber(settings, "SampleRate");
    // Far above any sound device: a larger rate would only overflow the sample counts of the lengths.
    constexpr double kMaxSampleRate = 1e7;
    // The negated form also rejects NaN.
    if (!(s.SampleRate > 0 && s.SampleRate <= kMaxSampleRate)) MissingOrInvalid("SampleRate");
    s.Divider = ReadDivider(settings, isResult, dividerDefault);
    s.StimulusRepetition = IntegerOr(settings, "StimulusRepetition", 1);
    if (s.StimulusRepetition < 1) throw VxError("'StimulusRepetition' must be at least 1");
    s.RandomMode = IntegerOr(settings, "RandomMode", 0);

    s.EpocheLength = RequiredNumber(settings, "EpocheLength");
    s.PreStimulus = RequiredNumber(settings, "PreStimulus");
    s.RepetitionPeriod = RequiredNumber(settings, "RepetitionPeriod");
    // Taken together, these checks enforce 0 ≤ PreStimulus ≤ EpocheLength ≤ RepetitionPeriod.
    if (s.PreStimulus < 0) throw VxError("'PreStimulus' must not be negative");
    if (s.PreStimulus > s.EpocheLength) throw VxError("'PreStimulus' must not exceed 'EpocheLength'");
    if (s.EpocheLength > s.RepetitionPeriod) throw VxError("'EpocheLength' must not exceed 'RepetitionPeriod'");
    const double rate = s.SpikeSampleRate();
    s.EpochSamples = Samples(s.EpocheLength, rate, "EpocheLength");
    if (s.EpochSamples < 1) throw VxError("'EpocheLength' must hold at least one sample");
    // This call only checks for overflow, and its rounded result is dropped; the period is
    // truncated instead. Example: a rate of 20000 and 0.5 seconds give 10000 samples.
    Samples(s.RepetitionPeriod, rate, "RepetitionPeriod");
    s.RepetitionPeriodSamples = static_cast<int>(std::trunc(rate * s.RepetitionPeriod));
    // For a result, the count read by ReadStoredSampleCount replaces the computed one, with the
    // computed count passed along.
    if (isResult) s.EpochSamples = ReadStoredSampleCount(settings, "EpocheLengthSamples", "EpocheLength", s.EpochSamples);

    s.OutputPositions = ReadPositions(settings, "OutputChannels");
    s.InputPositions = ReadPositions(settings, "InputChannels");
    // Runs after the positions are read, because the threshold count is checked against
    // InputCount().
    s.Thresholds = ReadThresholds(settings, s.InputCount());
    return s;
}

void CheckChannelPositions(const std::vector<int>& positions, int available, const std::string& name) {
    for (const int position : positions) {
        // Positions are 0-based and available is a count. Example: with 4 available, positions 0
        // to 3 pass and 4 fails; the message then gives 4 as the highest 1-based index.
        if (position >= available) {
            throw VxError("Invalid '" + name + "' specified (maximum available channel index is " +
                          std::to_string(available) + ")");
        }
    }
}

pugi::xml_node CheckDocumentRoot(const pugi::xml_node& root, const std::string& fileName, bool needResult) {
    // A document without a root element fails here as well, and the name is compared
    // case-sensitively.
    if (!root || std::string_view(root.name()) != "Vorlix") throw VxError("'" + fileName + "' is not a Vorlix file");
    // Result is checked before Settings, so a result file missing both reports the missing result.
    if (needResult && !FindChild(root, "Result")) throw VxError("Vorlix file contains no result");
    const pugi::xml_node settings = FindChild(root, "Settings");
    if (!settings) throw VxError("Settings missing");
    return settings;
}

void WriteEpochLengthSamples(pugi::xml_node settings, int samples) {
    // Overwrites the element's text, or appends the element when it is missing.
    SetXMLChildValue(settings, "EpocheLengthSamples", std::to_string(samples));
}

}  // namespace vorlix::common
