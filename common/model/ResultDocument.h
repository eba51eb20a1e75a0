// The model side of loading a measurement document and of completing a result before it is saved.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common/model/MeasurementDocument.h"
#include "common/model/MeasurementSettings.h"
#include "common/model/Selections.h"
#include "common/model/TQDSpikes.h"
#include "common/model/TQDStimuli.h"

namespace vorlix::common {

/// Load mode: a template.
inline constexpr int kLoadTemplate = 0;
/// Load mode: a result for review.
inline constexpr int kLoadResult = 1;
/// Load mode: the document in memory again before a run continues it.
inline constexpr int kLoadReread = 2;

/// What a load gives the main window besides the spike store and the stimulus set.
struct LoadedMeasurement {
    MeasurementSettings Settings;
    /// 0-based presentation sequence and repetitions of a result (modes 1 and 2), empty otherwise.
    std::vector<int> StimSequence;
    std::vector<int> RepetitionSequence;
};

/// Reads the document into the spike store and the stimulus set: root and Settings checks, the spike
/// window, the spike rate, the channel count, the stimulus set (mode as TQDStimuli::LoadFromXML), and
/// for a result (modes 1 and 2) both sequences and the spikes of Spikes and NonSelectedSpikes. Both
/// stores are emptied first. A template's AllStimuli entries are deferred (MeasurementDocument::
/// DeferChildren). fileName only names the document in messages. Throws VxError; what the main window
/// keeps elsewhere (engine channel lists, epoch store, windows) it sets from the result.
LoadedMeasurement LoadMeasurementModel(MeasurementDocument& doc, const std::string& fileName, int mode,
                                       double dividerDefault, TQDSpikes& spikes, TQDStimuli& stimuli);

/// Completes the document for saving, in this order: Settings gets SpikeLength, PreThreshold (ms),
/// EpocheLengthSamples, SpikeLengthSamples and Thresholds; Result gets Clusters, ParameterWindows,
/// PSTH, and Spikes and NonSelectedSpikes anew and empty (SaveResultDocument writes the spikes into
/// them). Throws VxError "Settings node unexpectedly missing", "Result node unexpectedly missing"
/// or "Epoche node unexpectedly missing"; showWait (may be empty) gets the wait texts.
void CompleteResultDocument(MeasurementDocument& doc, const TQDSpikes& spikes,
                            int epochLengthSamples, const std::vector<double>& thresholds,
                            const ResultSelections& selections,
                            const std::function<void(const std::string&)>& showWait = {});

/// Saves a completed result (MeasurementDocument::Save) with the store's spikes written straight into
/// Result/Spikes and Result/NonSelectedSpikes, spike parameters left out when Settings/SaveSpikeParams
/// is "0". The tree keeps both elements empty. showWait (may be empty) gets the wait texts of
/// WriteSpikesToXML while the spikes are written.
void SaveResultDocument(MeasurementDocument& doc, const std::string& fileName, bool formatXml,
                        const TQDSpikes& spikes, const TQDStimuli& stimuli,
                        const std::function<void(const std::string&)>& showWait = {});

/// The text that SaveResultDocument writes.
std::string ResultDocumentText(MeasurementDocument& doc, bool formatXml, const TQDSpikes& spikes,
                               const TQDStimuli& stimuli, const std::function<void(const std::string&)>& showWait = {});

/// The levels pass of appending: the appended document's Settings/Level, parsed as a matrix (no column:
/// "'Level' does not contain valid lavels in 'Level' parameter"; a column count other than 1 and
/// usedOutputs: "'Level' must contain either exactly one column or one column for each used output
/// channel"), extends the Level text of the current Level parameter by its rows; a single column is
/// written once for each of the result's levelColumns, so every row stays full. Throws "Invalid subnode
/// name in Parameters" or "Level parameter not found in current measurement". Returns the new columns
/// for TQDStimuli::AddLevels; empty when the appended document holds no Level text.
vved AppendLevelRows(pugi::xml_node root, const pugi::xml_node& appendedRoot, int usedOutputs, int levelColumns);

}  // namespace vorlix::common
