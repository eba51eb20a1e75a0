// Epoch bookkeeping in a result: one Epoche entry per presentation, marked done with its thresholds.
#pragma once

#include <cstdint>
#include <vector>

#include <pugixml.hpp>

#include "common/model/MeasurementDocument.h"

namespace vorlix::common {

/// Adds one Epoche per presentation of stimSequence (0-based AllStimuli indices) that has no entry yet.
/// repetitions null: a new run; an existing Result is replaced by a new one with an empty Epoches,
/// every presentation gets an entry with RepetitionIndex i / (AllStimuli entries) + 1, and
/// Result/StimulusSequence lists the whole sequence 1-based. Otherwise an append: the 0-based
/// repetitions of the presentations without an entry, in order. Refills repetitionSequence from
/// every Epoche. Throws VxError with the bookkeeping messages; entries added before a failure stay.
void AddXMLEpoches(MeasurementDocument& doc, const std::vector<int>& stimSequence, const std::vector<int>* repetitions,
                   std::vector<int>& repetitionSequence);

/// Appends the 0-based stimulus indices of appended presentations to Result/StimulusSequence, 1-based.
void AppendStimulusSequence(pugi::xml_node root, const std::vector<int>& added);

/// The 0-based RepetitionIndex of every Epoche in order; throws VxError "RepetitionIndex unexpectedly
/// not an int", "'RepetitionIndex' out of range in result" (below 1), or "RepetitionSequence and
/// StimSequence unexpectedly have different size" when the count is not sequenceLength.
std::vector<int> ReadRepetitionSequence(MeasurementDocument& doc, std::size_t sequenceLength);

/// The 0-based presentation sequence of Result/StimulusSequence; every entry must lie in
/// 1 .. allStimuliCount, else VxError "'StimulusSequence' out of range in result".
std::vector<int> ReadStimulusSequence(const pugi::xml_node& root, int allStimuliCount);

/// Marks the Epoche at position epoch done (or not) with the thresholds in force. A missing Result,
/// Epoches or position goes to the debug output as "SetXMLEpocheDone error 1/2/3"; nothing throws.
/// The caller skips it in free search and during a search or trigger test.
void SetXMLEpocheDone(MeasurementDocument& doc, int epoch, bool done, const std::vector<double>& thresholds);

/// Writes the thresholds of the Epoche at position epoch; failures as SetXMLEpocheDone, reported as
/// "SetXMLEpocheThreshold error 1/2/3".
void SetXMLEpocheThreshold(MeasurementDocument& doc, int epoch, const std::vector<double>& thresholds);

/// Sets the Thresholds of the Epoche element to "[a b ...]"; throws VxError "invalid node passed to
/// TformQuandor::SetXMLEpocheThreshold" for an empty node.
void SetXMLEpocheThreshold(pugi::xml_node epoche, const std::vector<double>& thresholds);

/// The first value of every column of the entry's Thresholds; throws VxError "invalid node passed to
/// TformQuandor::GetXMLEpocheThresholds", "epoche threshold missing" or "invalid number of Thresholds
/// found in epoche" (column count not channelCount or an empty column).
std::vector<double> GetXMLEpocheThresholds(const pugi::xml_node& epoche, int channelCount);

/// Checks Result/Epoches of a loaded result ("Result node missing", "Epoches node missing", "Invalid
/// subnode name detected in Epoches") and gives every done entry without Thresholds the current ones.
void CheckXMLEpoches(MeasurementDocument& doc, const std::vector<double>& thresholds);

/// Number of Epoche entries; with doneOnly the number of leading entries whose Done is "1" (each one
/// visited must be named Epoche, else VxError "Invalid subnode name detected in Epoches"). 0 without
/// a Result or Epoches.
int CountXMLEpoches(MeasurementDocument& doc, bool doneOnly);

/// Whole epochs of channels x samples float32 values in an epoch file of that many bytes (a partial
/// trailing epoch does not count).
std::int64_t EpochsInFile(std::uint64_t fileBytes, int channels, int samples);

/// Throws VxError "result XML contains <done> epoches, but audio data <n>" unless the file holds the done
/// entries' epochs as its first whole epochs (epochs past them belong to a later run in the same folder).
void CheckEpochFileCount(int done, std::uint64_t fileBytes, int channels, int samples);

}  // namespace vorlix::common
