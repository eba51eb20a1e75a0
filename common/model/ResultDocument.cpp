// The model side of loading a measurement document and of completing a result before it is saved.
#include "common/model/ResultDocument.h"

#include "common/model/DocumentXml.h"
#include "common/text/Lists.h"
#include "common/text/TextTools.h"
#include "common/model/ResultEpoches.h"
#include "common/model/SelectionsXml.h"
#include "common/model/SpikesXml.h"
#include "common/text/XmlTools.h"
#include "platform/core/VxError.h"

namespace vorlix::common {

LoadedMeasurement LoadMeasurementModel(MeasurementDocument& doc, const std::string& fileName, int mode,
                                       double dividerDefault, TQDSpikes& spikes, TQDStimuli& stimuli) {
    // Entries left to be built by an earlier load are built before the document is read again.
    doc.CompleteDeferred();
    const pugi::xml_node root = doc.Root();
    // Any mode other than kLoadTemplate counts as a result, so both kLoadResult and kLoadReread
    // read the sequences and spikes below.
    const bool isResult = mode != kLoadTemplate;
    // Result is required only for a result; this check runs before the stores are cleared, so a
    // file that fails it leaves the previous spikes and stimuli in place.
    const pugi::xml_node settings = CheckDocumentRoot(root, fileName, isResult);
    spikes.Clear();
    stimuli.Clear();

    LoadedMeasurement loaded;
    // Every value is checked before the first one reaches a store.
    loaded.Settings = ReadMeasurementSettings(settings, isResult, dividerDefault);
    const MeasurementSettings& s = loaded.Settings;
    // The spike window is read before the rate is set, and for a result the stored sample counts
    // are aligned after it; templates skip the alignment because only completed results carry
    // SpikeLengthSamples.
    ReadSpikeWindow(settings, spikes);
    spikes.SetSampleRate(s.SampleRate, s.Divider);
    if (isResult) AlignSpikeLengthSamples(settings, spikes);
    // The store gets one channel per used input, not per available input.
    spikes.SetChannelCount(s.InputCount());

    stimuli.SampleRate = s.SampleRate;
    stimuli.StimulusRepetition = s.StimulusRepetition;
    stimuli.RandomMode = s.RandomMode;
    // This is the time an epoch holds after stimulus onset: with EpocheLength 0.5 and PreStimulus
    // 0.1 the stimuli get at most 0.4 s. ReadMeasurementSettings has already made sure it is not
    // negative.
    const double maxSeconds = s.EpocheLength - s.PreStimulus;
    if (mode == kLoadTemplate) {
        // The entries of AllStimuli repeat every stimulus for every level row: built when a run or a save
        // needs them, so that a large template does not hold them twice over.
        doc.DeferChildren(stimuli.LoadTemplate(root, maxSeconds, s.OutputCount()));
    } else {
        stimuli.LoadFromXML(root, maxSeconds, s.OutputCount(), mode);
    }

    if (isResult) {
        // The stimulus set must be loaded first, because the sequence is checked against its size.
        loaded.StimSequence = ReadStimulusSequence(root, static_cast<int>(stimuli.Stimuli.size()));
        // There is one Epoche per presentation, so the repetition list must be as long as the
        // stimulus sequence.
        loaded.RepetitionSequence = ReadRepetitionSequence(doc, loaded.StimSequence.size());
        // The limits come from the epoch length in samples at the spike rate, as computed by
        // ReadMeasurementSettings.
        const SpikeIndexLimits limits = ReadSpikeIndexLimits(root, s.EpochSamples);
        // Both lists go into the same store, handed over in pieces of elements rather than as one
        // large vector.
        for (const char* list : {"Spikes", "NonSelectedSpikes"}) {
            doc.ForEachListPiece(list, [&](std::span<const pugi::xml_node> elements) {
                spikes.ReadSpikeElements(elements, limits);
            });
        }
    }
    return loaded;
}

void CompleteResultDocument(MeasurementDocument& doc, const TQDSpikes& spikes,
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
    // The wait text is shown only after the Result check has passed, and an empty function is
    // skipped.
    if (showWait) showWait("Saving result, please wait...");
    // Epoches is not written here, but a result without it throws before the selections touch the
    // tree.
    if (!FindChild(result, "Epoches")) throw platform::VxError("Epoche node unexpectedly missing");
    WriteSelections(result, selections);
    // The lists are written from the store from here on; text held back by the load is of no use.
    doc.ReleaseHeldLists();
    // Every existing child of each name is removed and one empty element is appended;
    // SaveResultDocument streams the spikes into these at save time, so the tree never holds the
    // spikes as nodes.
    for (const char* name : {"Spikes", "NonSelectedSpikes"}) {
        RemoveChildren(result, name);
        pugi::xml_node(result).append_child(name);
    }
}

namespace {

// The spikes of the store as the children of Result/Spikes and Result/NonSelectedSpikes.
std::vector<StreamedChildren> SpikeStreams(MeasurementDocument& doc, const TQDSpikes& spikes,
                                           const TQDStimuli& stimuli,
                                           const std::function<void(const std::string&)>& showWait) {
    const pugi::xml_node root = doc.Root();
    const pugi::xml_node result = FindChild(root, "Result");
    // Spike parameters are left out only for the exact text "0"; any other value keeps them.
    const bool parameters = GetXMLChildValue(FindChild(root, "Settings"), "SaveSpikeParams") != "0";
    std::vector<StreamedChildren> streams;
    // Selected spikes are streamed first, then non-selected ones; a list whose element is missing
    // gets no stream.
    for (const bool selected : {true, false}) {
        const pugi::xml_node element = FindChild(result, selected ? "Spikes" : "NonSelectedSpikes");
        if (element) streams.push_back(StreamSpikes(element, selected, spikes, stimuli, parameters, showWait));
    }
    return streams;
}

}  // namespace

void SaveResultDocument(MeasurementDocument& doc, const std::string& fileName, bool formatXml,
                        const TQDSpikes& spikes, const TQDStimuli& stimuli,
                        const std::function<void(const std::string&)>& showWait) {
    // Save and ResultDocumentText build their streams with the same helper, so the file and the
    // returned text match.
    doc.Save(fileName, formatXml, SpikeStreams(doc, spikes, stimuli, showWait));
}

std::string ResultDocumentText(MeasurementDocument& doc, bool formatXml, const TQDSpikes& spikes,
                               const TQDStimuli& stimuli, const std::function<void(const std::string&)>& showWait) {
    return doc.SaveToString(formatXml, SpikeStreams(doc, spikes, stimuli, showWait));
}

vved AppendLevelRows(pugi::xml_node root, const pugi::xml_node& appendedRoot, int usedOutputs, int levelColumns) {
    const std::string text = GetXMLChildValue(FindChild(appendedRoot, "Settings"), "Level");
    // When the appended document has no Level text, the Parameters are not checked at all and
    // nothing changes.
    if (text.empty()) return {};
    const vved columns = ParseMatrix(text, "Level");
    if (columns.empty()) throw platform::VxError("'Level' does not contain valid lavels in 'Level' parameter");
    // For example, with usedOutputs 3, one or three columns are accepted and two columns throw.
    if (columns.size() != 1 && static_cast<int>(columns.size()) != usedOutputs) {
        throw platform::VxError(
            "'Level' must contain either exactly one column or one column for each used output channel");
    }
    pugi::xml_node level;
    // Every element child of Parameters must be a Parameter, even after Level has been found. The
    // first Parameter whose Name is Level is the one extended.
    for (pugi::xml_node parameter = FindChild(root, "Parameters").first_child(); parameter;
         parameter = parameter.next_sibling()) {
        if (parameter.type() != pugi::node_element) continue;
        if (std::string_view(parameter.name()) != "Parameter") {
            throw platform::VxError("Invalid subnode name in Parameters");
        }
        if (!level && GetXMLChildValue(parameter, "Name") == "Level") level = parameter;
    }
    if (!level) throw platform::VxError("Level parameter not found in current measurement");

    // The appended rows lose their outer blanks and brackets so they can be joined into the
    // current matrix text.
    std::string rows = text;
    TrimChar(rows, ' ');
    StripBrackets(rows);
    TrimChar(rows, ' ');
    // Example: the single column "[10;20]" with levelColumns 2 becomes the rows "10;20", then "10
    // 10;20 20", so each row matches the current width.
    if (columns.size() == 1 && levelColumns > 1) {
        std::vector<std::string> values;
        SplitToStrings(values, rows, ';');
        rows.clear();
        for (const std::string& value : values) {
            if (!rows.empty()) rows += ';';
            for (int k = 0; k < levelColumns; ++k) rows += (k > 0 ? " " : "") + value;
        }
    }
    // Example: a current value "[1 1;2 2]" loses its closing bracket and becomes "[1 1;2 2;10
    // 10;20 20]".
    std::string current = GetXMLChildValue(level, "Level");
    TrimChar(current, ' ');
    RemoveTrailingChar(current, ']');
    SetXMLChildValue(level, "Level", current + ";" + rows + "]");
    // The parsed columns are returned as read, a single column stays single, although the stored
    // text was widened.
    return columns;
}

}  // namespace vorlix::common
