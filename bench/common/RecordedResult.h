// A result as a run leaves it in memory: the document with its epoch entries done and the spike store
// filled by the drain's detection, for benchmarks of saving, exporting and loading (benchmarks only).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "common/model/IEpochRecord.h"
#include "common/model/MeasurementDocument.h"
#include "common/model/ResultDocument.h"
#include "common/model/ResultEpoches.h"
#include "common/model/TQDSpikes.h"
#include "common/model/TQDStimuli.h"

namespace vorlix::bench {

/// 12 stimuli x 1 level row, 16 electrodes at 48 kHz, epochs of 7200 samples; an empty Result so that it
/// loads as a result without sound files.
inline std::string ResultTemplate() {
    std::string text =
        "<Vorlix><Settings><SampleRate>48000</SampleRate><EpocheLength>0.15</EpocheLength>"
        "<PreStimulus>0.02</PreStimulus><RepetitionPeriod>0.25</RepetitionPeriod><SpikeLength>2.5</SpikeLength>"
        "<PreThreshold>0.5</PreThreshold><PostThreshold>1</PostThreshold><OutputChannels>[1 2]</OutputChannels>"
        "<InputChannels>[1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16]</InputChannels></Settings><Parameters>"
        "<Parameter><Name>Level</Name><Unit>dB</Unit><Level>[60 55]</Level></Parameter>"
        "<Parameter><Name>Freq</Name><Unit>Hz</Unit></Parameter></Parameters><Stimuli/><AllStimuli>";
    for (int s = 0; s < 12; ++s) {
        text += "<Stimulus><Name>S" + std::to_string(s) + "</Name><FileName>/sounds/s" + std::to_string(s) +
                ".wav</FileName><Freq>" + std::to_string(1000 + 500 * s) +
                "</Freq><Level_1>60</Level_1><Level_2>55</Level_2></Stimulus>";
    }
    return text + "</AllStimuli><Result><Epoches/></Result></Vorlix>";
}

/// One recorded epoch of the run: presentation index, stimulus index % 12, repetition index / 12.
class RecordedEpoch : public common::IEpochRecord {
public:
    /// The epoch of presentation index over the data (kept by reference), threshold 0.3 on every channel.
    RecordedEpoch(const common::vvd& data, int index) : data_(data), thresholds_(data.size(), 0.3), index_(index) {}
    int GetStimIndex() const override { return index_ % 12; }
    int GetEpocheIndex() const override { return index_; }
    int GetRepetitionIndex() const override { return index_ / 12; }
    int GetChannelCount() const override { return static_cast<int>(data_.size()); }
    int GetSampleCount() const override { return static_cast<int>(data_[0].size()); }
    const std::vector<double>& GetThresholds() const override { return thresholds_; }
    common::vvd GetData() const override { return data_; }

private:
    const common::vvd& data_;
    std::vector<double> thresholds_;
    int index_;
};

/// Epoche entries for that many presentations of the 12 stimuli in turn; returns the sequence.
inline std::vector<int> PlanEpoches(common::MeasurementDocument& doc, std::size_t presentations) {
    std::vector<int> sequence(presentations);
    for (std::size_t i = 0; i < sequence.size(); ++i) sequence[i] = static_cast<int>(i % 12);
    std::vector<int> repetitions;
    common::AddXMLEpoches(doc, sequence, nullptr, repetitions);
    return sequence;
}

/// One epoch of 7200 samples per channel with a spike every spacing samples.
inline common::vvd SpikyEpoch(std::size_t channels, std::size_t spacing) {
    common::vvd data(channels, std::vector<double>(7200, 0.0));
    for (auto& channel : data) {
        for (std::size_t at = 200; at + 200 < channel.size(); at += spacing) {
            for (std::size_t k = 0; k < 8; ++k) channel[at + k] = 0.6 - 0.07 * static_cast<double>(k);
        }
    }
    return data;
}

/// A result of 16 electrodes recorded over that many presentations, each epoch marked done and its
/// spikes detected into the store as the drain does.
struct RecordedResult {
    common::MeasurementDocument doc;
    common::TQDSpikes spikes;
    common::TQDStimuli stimuli;
    common::LoadedMeasurement loaded;

    /// Records the presentations, each epoch the data (16 channels).
    RecordedResult(std::size_t presentations, const common::vvd& data) {
        doc.LoadFromString(ResultTemplate());
        loaded = common::LoadMeasurementModel(doc, "bench.xml", common::kLoadResult, 1, spikes, stimuli);
        PlanEpoches(doc, presentations);
        const std::vector<double> thresholds(16, 0.3);
        for (int i = 0; i < static_cast<int>(presentations); ++i) {
            common::SetXMLEpocheDone(doc, i, true, thresholds);
            spikes.DetectSpikes(RecordedEpoch(data, i), &data);
        }
    }

    /// Spikes in the store.
    int SpikeCount() const {
        int count = 0;
        for (int c = 0; c < spikes.GetChannelCount(); ++c) count += spikes.GetSpikeCount(c);
        return count;
    }

    /// Completes the document for saving, as the main window does before it saves.
    void Complete() {
        common::CompleteResultDocument(doc, spikes, loaded.Settings.EpochSamples, std::vector<double>(16, 0.3), {});
    }
};

}  // namespace vorlix::bench
