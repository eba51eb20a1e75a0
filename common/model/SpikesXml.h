// Spikes and the spike window in a result document: written at saving, read back at loading.
#pragma once

#include <pugixml.hpp>

#include <functional>
#include <string>

#include "common/model/MeasurementDocument.h"
#include "common/model/TQDSpikes.h"
#include "common/model/TQDStimuli.h"

namespace vorlix::common {

/// The index limits of a result's spikes: AllStimuli entries, Epoche entries, the largest
/// RepetitionIndex of the Epoche entries, and the given samples per epoch.
SpikeIndexLimits ReadSpikeIndexLimits(const pugi::xml_node& root, int samplesPerEpoch);

/// Sets the spike window from SpikeLength, PreThreshold and PostThreshold of Settings (milliseconds);
/// each missing or non-numeric value keeps the store's current one.
void ReadSpikeWindow(const pugi::xml_node& settings, TQDSpikes& spikes);

/// The sample count stored in Settings under name, or derived when the element is missing. A stored
/// count must be an integer within one sample of derived, else VxError
/// "'<name>' does not match '<secondsName>' in 'Settings'".
int ReadStoredSampleCount(const pugi::xml_node& settings, const char* name, const char* secondsName, int derived);

/// Gives the store the waveform length that a result stores in SpikeLengthSamples (call after the
/// spike window and the sample rate are set).
void AlignSpikeLengthSamples(const pugi::xml_node& settings, TQDSpikes& spikes);

/// Writes SpikeLength and PreThreshold (milliseconds) and SpikeLengthSamples into Settings.
void WriteSpikeWindow(pugi::xml_node settings, const TQDSpikes& spikes);

/// Replaces Spikes and NonSelectedSpikes of the Result element by the store's spikes, channel by
/// channel: clustered spikes under Spikes with their SpikeGroup, the others under NonSelectedSpikes.
/// Before every hundredth channel (0, 100, ...) showWait gets "Saving result, please wait" with a row of
/// dots one longer than the last (two at first, one again after ten).
void WriteSpikesToXML(pugi::xml_node result, const TQDSpikes& spikes, const TQDStimuli& stimuli, bool saveSpikeParams,
                      const std::function<void(const std::string&)>& showWait = {});

/// The children of Spikes (clustered spikes, selected true) or of NonSelectedSpikes written while a
/// document is saved, as WriteSpikesToXML puts them into the tree; only one spike at a time is built.
/// The stream of the clustered spikes gives showWait the wait texts of WriteSpikesToXML.
StreamedChildren StreamSpikes(pugi::xml_node element, bool selected, const TQDSpikes& spikes,
                              const TQDStimuli& stimuli, bool saveSpikeParams,
                              const std::function<void(const std::string&)>& showWait = {});

}  // namespace vorlix::common
