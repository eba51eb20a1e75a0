// Spikes and the spike window in a result document: written at saving, read back at loading.
#include "common/model/SpikesXml.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/model/DocumentXml.h"
#include "common/text/Numbers.h"
#include "common/text/XmlTools.h"
#include "platform/core/Base64.h"
#include "platform/core/VxError.h"

namespace vorlix::common {

namespace {

// The value of the element in seconds, or the fallback when it is missing or no number.
double ReadMilliseconds(const pugi::xml_node& settings, const char* name, double fallback) {
    // The element holds milliseconds, so a stored "2.5" is returned as 0.0025; an element that
    // does not parse as a number gives the fallback.
    double ms = 0;
    return TryStrToDouble(GetXMLChildValue(settings, name), ms) ? ms / 1000 : fallback;
}

// Builds one Spike element under the parent and returns it, so the streaming writer can print it
// and then remove it. Indices are written 1-based: a StimIndex of 0 is saved as 1. SpikeGroup is
// left out for a negative Cluster.
pugi::xml_node WriteSpike(pugi::xml_node parent, const TQDSpike& spike, const TQDSpikes& spikes, const TQDStimuli& stimuli,
                bool saveSpikeParams) {
    pugi::xml_node element = parent.append_child("Spike");
    if (spike.Cluster >= 0) AppendXMLChild(element, "SpikeGroup", std::to_string(spike.Cluster + 1));
    AppendXMLChild(element, "SpikeTime", DoubleToStr(spike.SpikeTime));
    AppendXMLChild(element, "SpikePosition", std::to_string(spike.SpikePosition + 1));
    AppendXMLChild(element, "StimIndex", std::to_string(spike.StimIndex + 1));
    AppendXMLChild(element, "EpocheIndex", std::to_string(spike.EpocheIndex + 1));
    AppendXMLChild(element, "Channel", std::to_string(spike.Channel + 1));
    AppendXMLChild(element, "RepetitionIndex", std::to_string(spike.RepetitionIndex + 1));
    AppendXMLChild(element, "Threshold", DoubleToStr(spike.Threshold));
    // at() throws std::out_of_range when StimIndex does not name a stimulus. A negative index
    // becomes a huge unsigned value and also throws.
    const TQDStimulus& stimulus = stimuli.Stimuli.at(static_cast<std::size_t>(spike.StimIndex));
    const QDStimParameters& parameters = stimuli.Parameters;
    std::vector<double> levels;
    for (std::size_t p = 0; p < parameters.Names.size(); ++p) {
        const std::string name = ParameterElementName(parameters.Names[p]);
        // Parameters whose element name is a level name get no element of their own. Their values
        // go into the single Level element in parameter order, and that element is written even
        // when the list is empty.
        if (IsLevelElementName(name)) {
            levels.push_back(stimulus.Values[p]);
        } else {
            AppendXMLChild(element, name, parameters.IsText[p] ? stimulus.Texts[p] : DoubleToStr(stimulus.Values[p]));
        }
    }
    AppendXMLChild(element, "Level", FormatDoubleList(levels));
    if (saveSpikeParams) {
        // Writes one element per spike parameter, named by the parameter ids, when spike
        // parameters are saved.
        for (int p = 0; p < QDSpikeParameters::kCount; ++p) {
            AppendXMLChild(element, spikes.Parameters.Ids[static_cast<std::size_t>(p)],
                           DoubleToStr(spike.GetParameter(p)));
        }
    }
    AppendXMLChild(element, "Data", platform::Base64EncodeDoubles(spike.Data));
    return element;
}

// A spike counts as selected when it has a cluster; a negative Cluster puts it among the
// non-selected spikes.
bool IsSelected(const TQDSpike& spike) { return spike.Cluster >= 0; }

// The saving wait text before every hundredth channel: "Saving result, please wait" with one dot more
// than the last time, two at first and one again after ten.
struct SavingProgress {
    std::function<void(const std::string&)> showWait;
    std::size_t dots = 1;

    // Only channels 0, 100, 200 and so on advance the dots, and only when there is a callback.
    // Traced from dots = 1, channel 0 shows two dots, channel 800 shows ten, and channel 900 shows
    // one.
    void Channel(int c) {
        if (c % 100 != 0 || !showWait) return;
        dots = dots >= 10 ? 1 : dots + 1;
        showWait("Saving result, please wait" + std::string(dots, '.'));
    }
};

}  // namespace

// The stimulus and epoch limits are counts of element children. RepetitionCount becomes the
// largest RepetitionIndex among the epoch elements, as stored 1-based. Non-element nodes and
// unparseable indices are skipped.
SpikeIndexLimits ReadSpikeIndexLimits(const pugi::xml_node& root, int samplesPerEpoch) {
    SpikeIndexLimits limits;
    limits.StimulusCount = ElementChildCount(FindChild(root, "AllStimuli"));
    const pugi::xml_node epoches = FindChild(FindChild(root, "Result"), "Epoches");
    limits.EpochCount = ElementChildCount(epoches);
    for (pugi::xml_node epoche = epoches.first_child(); epoche; epoche = epoche.next_sibling()) {
        int32_t repetition = 0;
        if (epoche.type() == pugi::node_element &&
            TryStrToInt(GetXMLChildValue(epoche, "RepetitionIndex"), repetition)) {
            limits.RepetitionCount = std::max(limits.RepetitionCount, repetition);
        }
    }
    limits.SamplesPerEpoch = samplesPerEpoch;
    return limits;
}

// Each value that is missing or unparseable keeps the spikes' current setting, because the getter
// is passed as the fallback.
void ReadSpikeWindow(const pugi::xml_node& settings, TQDSpikes& spikes) {
    spikes.SetSpikeWindow(ReadMilliseconds(settings, "PreThreshold", spikes.GetPreThreshold()),
                          ReadMilliseconds(settings, "PostThreshold", spikes.GetPostThreshold()),
                          ReadMilliseconds(settings, "SpikeLength", spikes.GetSpikeLength()));
}

// An absent element yields the derived count. A present one must parse and lie within one of the
// derived count, or a VxError is thrown. With derived 48, stored values 47 to 49 are returned and
// 50 throws. The difference is taken in long long so it cannot overflow an int.
int ReadStoredSampleCount(const pugi::xml_node& settings, const char* name, const char* secondsName, int derived) {
    if (!FindChild(settings, name)) return derived;
    int32_t stored = 0;
    if (!TryStrToInt(GetXMLChildValue(settings, name), stored) ||
        std::llabs(static_cast<long long>(stored) - derived) > 1) {
        throw platform::VxError(std::string("'") + name + "' does not match '" + secondsName + "' in 'Settings'");
    }
    return stored;
}

// The saved sample count replaces the one computed from the length in seconds, so rounding cannot
// change it on loading.
void AlignSpikeLengthSamples(const pugi::xml_node& settings, TQDSpikes& spikes) {
    spikes.SetSpikeLengthSamples(
        ReadStoredSampleCount(settings, "SpikeLengthSamples", "SpikeLength", spikes.GetSpikeLengthSamples()));
}

// Lengths are stored in milliseconds, as ReadMilliseconds expects, together with the sample count
// checked by ReadStoredSampleCount.
void WriteSpikeWindow(pugi::xml_node settings, const TQDSpikes& spikes) {
    SetXMLChildValue(settings, "SpikeLength", DoubleToStr(spikes.GetSpikeLength() * 1000));
    SetXMLChildValue(settings, "PreThreshold", DoubleToStr(spikes.GetPreThreshold() * 1000));
    SetXMLChildValue(settings, "SpikeLengthSamples", std::to_string(spikes.GetSpikeLengthSamples()));
}

// Any earlier Spikes and NonSelectedSpikes elements are replaced by fresh ones at the end of the
// result. Each spike goes to exactly one of them, channel by channel and in list order.
void WriteSpikesToXML(pugi::xml_node result, const TQDSpikes& spikes, const TQDStimuli& stimuli, bool saveSpikeParams,
                      const std::function<void(const std::string&)>& showWait) {
    RemoveChildren(result, "Spikes");
    pugi::xml_node selected = result.append_child("Spikes");
    RemoveChildren(result, "NonSelectedSpikes");
    pugi::xml_node others = result.append_child("NonSelectedSpikes");
    SavingProgress progress{showWait};
    for (int c = 0; c < spikes.GetChannelCount(); ++c) {
        progress.Channel(c);
        for (int i = 0; i < spikes.GetSpikeCount(c); ++i) {
            const TQDSpike& spike = spikes.GetSpike(c, i);
            WriteSpike(IsSelected(spike) ? selected : others, spike, spikes, stimuli, saveSpikeParams);
        }
    }
}

// The returned write function holds spikes and stimuli by reference, so both must outlive its
// call. showWait is copied.
StreamedChildren StreamSpikes(pugi::xml_node element, bool selected, const TQDSpikes& spikes,
                              const TQDStimuli& stimuli, bool saveSpikeParams,
                              const std::function<void(const std::string&)>& showWait) {
    StreamedChildren streamed;
    streamed.element = element;
    // Stops at the first spike on the requested side, so hasChildren is true exactly when at least
    // one spike belongs there.
    for (int c = 0; c < spikes.GetChannelCount() && !streamed.hasChildren; ++c) {
        for (int i = 0; i < spikes.GetSpikeCount(c) && !streamed.hasChildren; ++i) {
            streamed.hasChildren = IsSelected(spikes.GetSpike(c, i)) == selected;
        }
    }
    if (selected && !streamed.hasChildren) {
        // Nothing to write: the wait texts come now, as the channels are passed.
        SavingProgress progress{showWait};
        for (int c = 0; c < spikes.GetChannelCount(); ++c) progress.Channel(c);
    }
    streamed.write = [&spikes, &stimuli, selected, saveSpikeParams, showWait](
                         pugi::xml_writer& out, const char* indent, unsigned flags, unsigned depth) {
        pugi::xml_document scratch;
        // Only the selected pass reports progress, so each channel's wait text appears once per
        // save.
        SavingProgress progress{selected ? showWait : std::function<void(const std::string&)>{}};
        for (int c = 0; c < spikes.GetChannelCount(); ++c) {
            progress.Channel(c);
            for (int i = 0; i < spikes.GetSpikeCount(c); ++i) {
                const TQDSpike& spike = spikes.GetSpike(c, i);
                if (IsSelected(spike) != selected) continue;
                // Built alone and written at once: the document never holds the spikes' text.
                const pugi::xml_node element = WriteSpike(scratch, spike, spikes, stimuli, saveSpikeParams);
                element.print(out, indent, flags, pugi::encoding_utf8, depth);
                scratch.remove_child(element);
            }
        }
    };
    return streamed;
}

}  // namespace vorlix::common
