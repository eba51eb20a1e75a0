// The model side of loading a measurement document and of completing a result before it is saved.
#include "common/model/ResultDocument.h"

#include "common/model/DocumentXml.h"
#include "common/model/ResultEpoches.h"
#include "common/model/SelectionsXml.h"
#include "common/model/SpikesXml.h"
#include "common/text/XmlTools.h"
#include "platform/core/VxError.h"

namespace vorlix::common {

LoadedMeasurement LoadMeasurementModel(MeasurementDocument& doc, const std::string& fileName, int mode,
                                       double dividerDefault, TQDSpikes& spikes, TQDStimuli& stimuli) {
    const pugi::xml_node root = doc.Root();
    const bool isResult = mode != kLoadTemplate;
    const pugi::xml_node settings = CheckDocumentRoot(root, fileName, isResult);
    spikes.Clear();
    stimuli.Clear();

    LoadedMeasurement loaded;
    // Every value is checked before the first one reaches a store.
    loaded.Settings = ReadMeasurementSettings(settings, isResult, dividerDefault);
    const MeasurementSettings& s = loaded.Settings;
    ReadSpikeWindow(settings, spikes);
    spikes.SetSampleRate(s.SampleRate, s.Divider);
    if (isResult) AlignSpikeLengthSamples(settings, spikes);
    spikes.SetChannelCount(s.InputCount());

    stimuli.SampleRate = s.SampleRate;
    stimuli.StimulusRepetition = s.StimulusRepetition;
    stimuli.RandomMode = s.RandomMode;
    stimuli.LoadFromXML(root, s.EpocheLength - s.PreStimulus, s.OutputCount(), mode);

    if (isResult) {
        loaded.StimSequence = ReadStimulusSequence(root, static_cast<int>(stimuli.Stimuli.size()));
        loaded.RepetitionSequence = ReadRepetitionSequence(doc, loaded.StimSequence.size());
        const pugi::xml_node result = FindChild(root, "Result");
        const SpikeIndexLimits limits = ReadSpikeIndexLimits(root, s.EpochSamples);
        spikes.ReadSpikesFromXML(FindChild(result, "Spikes"), limits);
        spikes.ReadSpikesFromXML(FindChild(result, "NonSelectedSpikes"), limits);
    }
    return loaded;
}

void CompleteResultDocument(MeasurementDocument& doc, const TQDSpikes& spikes, const TQDStimuli& stimuli,
                            int epochLengthSamples, const std::vector<double>& thresholds,
                            const ResultSelections& selections,
                            const std::function<void(const std::string&)>& showWait) {
    const pugi::xml_node root = doc.Root();
    const pugi::xml_node settings = FindChild(root, "Settings");
    if (!settings) throw platform::VxError("Settings node unexpectedly missing");
    // Missing elements are appended in the order SpikeLength, PreThreshold, EpocheLengthSamples,
    // SpikeLengthSamples, Thresholds.
    SetXMLChildValue(settings, "SpikeLength", "");
    SetXMLChildValue(settings, "PreThreshold", "");
    WriteEpochLengthSamples(settings, epochLengthSamples);
    WriteSpikeWindow(settings, spikes);
    SetXMLChildValue(settings, "Thresholds", FormatDoubleList(thresholds));

    const pugi::xml_node result = FindChild(root, "Result");
    if (!result) throw platform::VxError("Result node unexpectedly missing");
    if (showWait) showWait("Saving result, please wait...");
    if (!FindChild(result, "Epoches")) throw platform::VxError("Epoche node unexpectedly missing");
    WriteSelections(result, selections);
    if (showWait) showWait("Saving result, please wait..");
    WriteSpikesToXML(result, spikes, stimuli, GetXMLChildValue(settings, "SaveSpikeParams") != "0");
}

}  // namespace vorlix::common
