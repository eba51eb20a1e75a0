// The Settings element of a measurement document, read and checked as one record at loading.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <pugixml.hpp>

namespace vorlix::common {

/// What a load takes from Settings (times in seconds, positions 0-based).
struct MeasurementSettings {
    bool InSitu = false;
    double SampleRate = 0;         ///< sound device rate in Hz
    double Divider = 1;            ///< SampleRateDevider (or the main ini's default)
    int32_t StimulusRepetition = 1;
    int32_t RandomMode = 0;
    double EpocheLength = 0;
    double PreStimulus = 0;
    double RepetitionPeriod = 0;
    std::vector<int> OutputPositions;  ///< OutputChannels - 1, ascending
    std::vector<int> InputPositions;   ///< InputChannels - 1, ascending
    /// One threshold per input channel when Settings holds Thresholds.
    std::optional<std::vector<double>> Thresholds;
    int EpochSamples = 0;             ///< samples per channel of one epoch at the spike rate
    int RepetitionPeriodSamples = 0;  ///< RepetitionPeriod at the spike rate, truncated

    /// Rate of the recorded data and spikes: SampleRate / Divider.
    double SpikeSampleRate() const { return SampleRate / Divider; }
    /// Number of used stimulus outputs.
    int OutputCount() const { return static_cast<int>(OutputPositions.size()); }
    /// Number of used electrode inputs.
    int InputCount() const { return static_cast<int>(InputPositions.size()); }
};

/// Reads and checks Settings. dividerDefault stands in for a missing or empty SampleRateDevider. A
/// template refuses a divider that is not an integer >= 1; a result (isResult) loads any divider > 0
/// and takes the samples per epoch from EpocheLengthSamples when present. Throws VxError with the
/// message of the first failing check:
/// - "'<name>' missing or invalid in 'Settings'" for SampleRate (also <= 0), SampleRateDevider,
///   EpocheLength, PreStimulus and RepetitionPeriod;
/// - "'StimulusRepetition' must be at least 1", "'PreStimulus' must not be negative",
///   "'PreStimulus' must not exceed 'EpocheLength'", "'EpocheLength' must not exceed
///   'RepetitionPeriod'", "'EpocheLength' must hold at least one sample";
/// - "No 'OutputChannels' specified", "Invalid 'OutputChannels' specified (channel indices start at
///   1)" and the index-list messages; the same for InputChannels;
/// - "invalid number of Thresholds found in settings".
MeasurementSettings ReadMeasurementSettings(const pugi::xml_node& settings, bool isResult, double dividerDefault);

/// Throws VxError "Invalid '<name>' specified (maximum available channel index is <available>)" when
/// a position lies beyond the available channels of the channel model.
void CheckChannelPositions(const std::vector<int>& positions, int available, const std::string& name);

/// The Settings element of a document; throws VxError "'<fileName>' is not a Vorlix file" for another
/// root, "Vorlix file contains no result" when needResult and Result is missing, "Settings missing".
pugi::xml_node CheckDocumentRoot(const pugi::xml_node& root, const std::string& fileName, bool needResult);

/// Writes EpocheLengthSamples (samples per channel of one epoch) into Settings.
void WriteEpochLengthSamples(pugi::xml_node settings, int samples);

}  // namespace vorlix::common
