// The spike store of a measurement: one spike list per electrode channel and the spike window.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "common/model/IEpochRecord.h"
#include "common/model/QDSpikeParameters.h"
#include "common/model/SpikeList.h"
#include "common/model/TQDSpike.h"
#include "common/model/WaveformArena.h"
#include "common/text/Types.h"

namespace vorlix::common {

/// Counts that bound the 0-based indices of spikes read from a result.
struct SpikeIndexLimits {
    /// Entries of the list of all stimuli.
    int StimulusCount = 0;
    /// Epoch entries of the result.
    int EpochCount = 0;
    /// Repetitions (largest repetition index + 1).
    int RepetitionCount = 0;
    /// Samples per channel of one epoch.
    int SamplesPerEpoch = 0;
};

/// All spikes of the loaded measurement with the spike window and sample rate; GUI thread only.
/// Sample counts are derived from the seconds values with SecondsToSamples.
class TQDSpikes {
public:
    /// The seven spike parameters.
    QDSpikeParameters Parameters;

    /// One empty channel, 44100 Hz, divider 1, empty spike window.
    TQDSpikes();
    TQDSpikes(const TQDSpikes&) = delete;
    TQDSpikes& operator=(const TQDSpikes&) = delete;

    /// Makes n empty lists; throws VxError "number of channels cannot be set if spikes are not empty!".
    void SetChannelCount(int n);
    /// SampleRate = device rate / divider and the sample counts derived again; throws VxError
    /// "Sanplerate cannot be changed if spikes are stored", or for a rate or divider that is not > 0.
    void SetSampleRate(double deviceRate, double divider);
    /// Sets the spike window in seconds and the time-parameter ranges; throws VxError
    /// "PreThreshold, PostThreshold or SpikeLength cannot be changed if spikes are stored", or
    /// "Invalid spike window" for negative or non-finite values or PreThreshold above SpikeLength.
    void SetSpikeWindow(double preThreshold, double postThreshold, double spikeLength);
    /// Takes the waveform length in samples stored with a result (valid until the window or rate
    /// changes); throws VxError when spikes are stored or when it is below PreThreshold in samples.
    void SetSpikeLengthSamples(int samples);

    /// Rate of the spike data in Hz.
    double GetSampleRate() const;
    /// Sample-rate divider the rate was derived with.
    double GetDivider() const;
    /// Seconds kept before the crossing.
    double GetPreThreshold() const;
    /// Seconds of dead time after a crossing (0: SpikeLength - PreThreshold).
    double GetPostThreshold() const;
    /// Seconds of the whole waveform.
    double GetSpikeLength() const;
    /// PreThreshold in samples.
    int GetPreSamples() const;
    /// PostThreshold in samples.
    int GetPostSamples() const;
    /// SpikeLength in samples.
    int GetSpikeLengthSamples() const;
    /// Number of channel lists.
    int GetChannelCount() const;
    /// True when no list holds a spike.
    bool IsEmpty() const;

    /// Deletes every spike; the channel count stays, and so does the waveform storage for reuse.
    void Clear();
    /// Detects the spikes of all channels of the epoch (data: the epoch's channel data, or null to
    /// read them with GetSamples, in place while the epoch holds them) and appends them to the channel lists.
    void DetectSpikes(const IEpochRecord& epoch, const vvd* data = nullptr);
    /// Detects the spikes of one channel of the epoch with the epoch's threshold of that channel and
    /// appends them (data as DetectSpikes); the other channels keep their spikes. Throws VxError
    /// "spike channel index exceeded" or "invalid number of Thresholds found in epoche".
    void DetectChannelSpikes(const IEpochRecord& epoch, int channel, const vvd* data = nullptr);
    /// Appends every child of a Spikes or NonSelectedSpikes element as one spike; indices outside
    /// the limits throw "'<name>' out of range in result". Spikes read before a failure stay.
    void ReadSpikesFromXML(const pugi::xml_node& node, const SpikeIndexLimits& limits);
    /// Appends the elements as spikes, as ReadSpikesFromXML appends the children of an element.
    void ReadSpikeElements(std::span<const pugi::xml_node> elements, const SpikeIndexLimits& limits);
    /// Deletes the spikes of the channel that belong to the epoch; throws VxError
    /// "channel index error in TQDSpikes::Remove".
    void Remove(int channel, int epocheIndex);
    /// Sets the cluster number of every spike of the channel to -1.
    void ResetClusters(int channel);

    /// Throws VxError "spike channel index exceeded" unless 0 <= c < channel count.
    void CheckChannel(int c) const;
    /// Number of spikes of the channel.
    int GetSpikeCount(int c) const;
    /// All spikes of channel c in store order, for the analysis windows' passes over a channel
    /// (GUI thread; valid until the store changes). Throws like CheckChannel.
    const SpikeList& GetChannelSpikes(int c) const;
    /// The spike i of channel c.
    const TQDSpike& GetSpike(int c, int i) const;
    /// The waveform of spike i of channel c.
    const SpikeWaveform& GetSpikeData(int c, int i) const;
    /// SpikeTime of spike i of channel c.
    double GetSpikeTime(int c, int i) const;
    /// Threshold of spike i of channel c.
    double GetSpikeThreshold(int c, int i) const;
    /// SpikePosition of spike i of channel c.
    int32_t GetSpikePosition(int c, int i) const;
    /// Cluster of spike i of channel c.
    int32_t GetCluster(int c, int i) const;
    /// StimIndex of spike i of channel c.
    int32_t GetStimIndex(int c, int i) const;
    /// EpocheIndex of spike i of channel c.
    int32_t GetEpocheIndex(int c, int i) const;
    /// RepetitionIndex of spike i of channel c.
    int32_t GetRepetitionIndex(int c, int i) const;
    /// Sets the cluster number of spike i of channel c.
    void SetCluster(int c, int i, int32_t cluster);
    /// Value of spike parameter p (0 .. 6); throws VxError "unknown spike patrameter requested".
    double GetSpikeParameter(int c, int i, int p) const;

    /// A mark of the edits made so far, for EditedSince and MovedSince.
    std::uint64_t EditMark() const { return editCount_; }
    /// The lowest index of channel c whose spike got another cluster number or was removed after the mark
    /// was taken (spikes appended since are no edit); the channel's spike count when there was none.
    std::size_t EditedSince(int c, std::uint64_t mark) const;
    /// The lowest index of channel c whose spike may hold other values than at the mark (removed, moved to
    /// another index, cleared); cluster numbers given since are no such edit. The spike count when there was none.
    std::size_t MovedSince(int c, std::uint64_t mark) const;

private:
    void RefuseWhenFilled(const char* message) const;
    void DeriveSampleCounts();
    void DetectChannel(int c, const IEpochRecord& epoch, const vvd& data, double threshold, int n);
    // What an edit changed: only cluster numbers, or the spikes themselves (values, indexes).
    enum class EditKind { Numbers, Spikes };
    // Notes that channel c changed from spike index first on.
    void RecordEdit(int c, std::size_t first, EditKind kind);
    void CompactWaveforms();
    void ReadSpike(const pugi::xml_node& element, const SpikeIndexLimits& limits, std::string& buffer);

    mutable std::recursive_mutex lock_;
    int32_t preSamples_ = 0;
    double sampleRate_ = 44100;
    double preThreshold_ = 0;
    double spikeLength_ = 0;
    int32_t spikeLengthSamples_ = 0;
    double postThreshold_ = 0;
    int32_t postSamples_ = 0;
    double divider_ = 1;
    std::vector<SpikeList> channels_;
    // The detected waveforms of all channels, pass after pass. It keeps its chunks until Remove leaves more
    // of it unused than used; Clear rewinds it for the next detections.
    WaveformArena waveforms_;
    std::size_t viewedSamples_ = 0;  // samples of the stored spikes' waveforms that lie in waveforms_
    std::vector<int> crossings_;         // positions found by the detection pass in progress
    // Per channel, edits as (count at the edit, lowest index changed) with both rising: a newer edit
    // replaces the older ones at its index or above, and past a few dozen entries the oldest two become
    // one (answering an old mark with a lower index than needed, never a higher one; a mark of the last
    // refresh keeps its answer while fewer edits came since).
    struct Edit {
        std::uint64_t Count = 0;
        std::size_t First = 0;
    };
    // The edits of one channel as above: all of them, and those that changed the spikes themselves.
    struct EditLog {
        std::vector<Edit> any;
        std::vector<Edit> spikes;
    };
    std::vector<EditLog> edits_;
    std::uint64_t editCount_ = 0;
};

}  // namespace vorlix::common
