// The spike store of a measurement: one spike list per electrode channel and the spike window.
#include "common/model/TQDSpikes.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>
#include <string>
#include <string_view>

#include "common/model/DocumentXml.h"
#include "common/model/SampleCount.h"
#include "common/model/SpikeScan.h"
#include "common/text/Numbers.h"
#include "platform/core/Base64.h"
#include "platform/core/VxError.h"

namespace vorlix::common {

// Waveforms are decoded from Base64 straight into the bytes of doubles, and those bytes match the
// stored little-endian layout only on a little-endian host.
static_assert(std::endian::native == std::endian::little, "waveforms are stored little-endian");

namespace {

using platform::VxError;
using Guard = std::lock_guard<std::recursive_mutex>;

// The children of one spike element that the reader uses, found in one pass over its children (the first
// element of each name counts, as a look-up by name would find it).
struct SpikeFields {
    // The enum values index both kNames and nodes, so the enum and the names must stay in the same
    // order.
    enum Field { kSpikeTime, kSpikePosition, kStimIndex, kEpocheIndex, kRepetitionIndex, kChannel, kThreshold, kData };
    static constexpr std::string_view kNames[] = {"SpikeTime",       "SpikePosition", "StimIndex", "EpocheIndex",
                                                  "RepetitionIndex", "Channel",       "Threshold", "Data"};
    pugi::xml_node nodes[std::size(kNames)];

    // Non-element children and unknown names are skipped. A missing field stays a null node and
    // reads as empty text, which then fails to parse and raises that field's own error.
    explicit SpikeFields(const pugi::xml_node& spike) {
        for (pugi::xml_node child = spike.first_child(); child; child = child.next_sibling()) {
            if (child.type() != pugi::node_element) continue;
            const std::string_view name = child.name();
            for (std::size_t f = 0; f < std::size(kNames); ++f) {
                if (name == kNames[f]) {
                    if (!nodes[f]) nodes[f] = child;
                    break;
                }
            }
        }
    }

    /// The element's text (empty when it is missing or holds anything but one text).
    std::string_view Text(Field field) const { return ElementTextView(nodes[field]); }
};

// Reads one field's text into a reused buffer, so that no text is allocated per value.
const std::string& FieldText(const SpikeFields& fields, SpikeFields::Field field, std::string& buffer) {
    // The caller's buffer is reused for every field and every spike of one read, so parsing a
    // value allocates no new text.
    const std::string_view text = fields.Text(field);
    buffer.assign(text.data(), text.size());
    return buffer;
}

// Reads a 1-based index of a spike element into 0-based form, checked against its count.
int32_t ReadSpikeIndex(const SpikeFields& fields, SpikeFields::Field field, const char* invalidMessage, int count,
                       std::string& buffer) {
    int32_t value = 0;
    if (!TryStrToInt(FieldText(fields, field, buffer), value)) throw VxError(invalidMessage);
    // Widening before the subtraction keeps a stored value of the lowest int32 from overflowing.
    // With a count of 10, "1" gives 0 and "10" gives 9, while "0" and "11" are out of range.
    const int64_t index = static_cast<int64_t>(value) - 1;
    if (index < 0 || index >= count) {
        throw VxError(std::string("'") + std::string(SpikeFields::kNames[field]) + "' out of range in result");
    }
    return static_cast<int32_t>(index);
}

// Reads a number of a spike element straight from the document's text.
double ReadSpikeNumber(const SpikeFields& fields, SpikeFields::Field field, const char* invalidMessage) {
    double value = 0;
    if (!TryStrToDouble(fields.Text(field), value)) throw VxError(invalidMessage);
    return value;
}

// Decodes a spike waveform of the given byte count; throws the decoder's message for text that is no
// Base64, and the length message for any other byte count.
std::vector<double> DecodeWaveform(std::string_view text, std::size_t bytes) {
    // The usual case straight into the waveform's storage; any other text goes the checking way below.
    std::vector<double> values(bytes / sizeof(double));
    // The fast path needs a byte count of whole doubles and text that decodes to exactly that
    // many. If either fails, the text is decoded again below, only to learn its real length for
    // the message.
    if (bytes % sizeof(double) == 0 && platform::Base64DecodeDoublesInto(text, values)) return values;
    std::size_t decoded = 0;
    try {
        values = platform::Base64DecodeDoubles(text);
        decoded = values.size() * sizeof(double);
    } catch (const VxError&) {
        // Not whole doubles (or no Base64 at all, which throws again here with the decoder's message).
        decoded = platform::Base64Decode(text).size();
    }
    // With a spike length of 64 samples, 512 bytes are expected; text that decodes to 504 bytes
    // ends here, with both counts in the message.
    if (decoded != bytes) {
        throw VxError("Data with invalid length found in a spike (expected length: " + std::to_string(bytes) +
                      ", current length: " + std::to_string(decoded));
    }
    return values;
}

}  // namespace

// Starts with one channel, and each channel has an edit log beside its spike list.
TQDSpikes::TQDSpikes() : channels_(1), edits_(1) {}

// Stored waveforms are sized by the current rate and window, so every setter of those refuses
// while any channel still holds a spike.
void TQDSpikes::RefuseWhenFilled(const char* message) const {
    if (!IsEmpty()) throw VxError(message);
}

void TQDSpikes::DeriveSampleCounts() {
    preSamples_ = SecondsToSamples(preThreshold_, sampleRate_);
    spikeLengthSamples_ = SecondsToSamples(spikeLength_, sampleRate_);
    postSamples_ = SecondsToSamples(postThreshold_, sampleRate_);
}

// Zero channels are allowed. Every new channel records an edit from index 0, so a reader holding
// an older mark sees each whole list as changed.
void TQDSpikes::SetChannelCount(int n) {
    Guard guard(lock_);
    RefuseWhenFilled("number of channels cannot be set if spikes are not empty!");
    if (n < 0) throw VxError("spike channel index exceeded");
    channels_.clear();
    channels_.resize(static_cast<std::size_t>(n));
    edits_.assign(static_cast<std::size_t>(n), {});
    for (int c = 0; c < n; ++c) RecordEdit(c, 0, EditKind::Spikes);
}

void TQDSpikes::SetSampleRate(double deviceRate, double divider) {
    Guard guard(lock_);
    RefuseWhenFilled("Sanplerate cannot be changed if spikes are stored");
    // The negated comparisons also reject NaN, and the finite check catches a ratio that
    // overflows. A device rate of 48000 with divider 2 gives 24000 Hz, and every sample count is
    // then derived again.
    if (!(deviceRate > 0) || !(divider > 0) || !std::isfinite(deviceRate / divider)) {
        throw VxError("Invalid sample rate or divider for spikes");
    }
    divider_ = divider;
    sampleRate_ = deviceRate / divider;
    DeriveSampleCounts();
}

void TQDSpikes::SetSpikeWindow(double preThreshold, double postThreshold, double spikeLength) {
    Guard guard(lock_);
    RefuseWhenFilled("PreThreshold, PostThreshold or SpikeLength cannot be changed if spikes are stored");
    // PreThreshold may not exceed SpikeLength, so the window always contains the crossing;
    // PostThreshold is not tied to the length.
    const bool valid = std::isfinite(preThreshold) && std::isfinite(postThreshold) && std::isfinite(spikeLength) &&
                       preThreshold >= 0 && postThreshold >= 0 && preThreshold <= spikeLength;
    if (!valid) throw VxError("Invalid spike window");
    preThreshold_ = preThreshold;
    postThreshold_ = postThreshold;
    spikeLength_ = spikeLength;
    DeriveSampleCounts();
    // The parameters' time range is kept in microseconds: a spike length of 0.002 s sets 2000.
    Parameters.SetTimeRangeMax(spikeLength * 1e6);
}

void TQDSpikes::SetSpikeLengthSamples(int samples) {
    Guard guard(lock_);
    RefuseWhenFilled("PreThreshold, PostThreshold or SpikeLength cannot be changed if spikes are stored");
    // The count is taken as given, not derived again from seconds. Keeping it at least PreSamples
    // leaves len - pre non-negative in DetectChannel.
    if (samples < preSamples_) throw VxError("Invalid spike window");
    spikeLengthSamples_ = samples;
}

double TQDSpikes::GetSampleRate() const { return sampleRate_; }
double TQDSpikes::GetDivider() const { return divider_; }
double TQDSpikes::GetPreThreshold() const { return preThreshold_; }
double TQDSpikes::GetPostThreshold() const { return postThreshold_; }
double TQDSpikes::GetSpikeLength() const { return spikeLength_; }
int TQDSpikes::GetPreSamples() const { return preSamples_; }
int TQDSpikes::GetPostSamples() const { return postSamples_; }
int TQDSpikes::GetSpikeLengthSamples() const { return spikeLengthSamples_; }
int TQDSpikes::GetChannelCount() const { return static_cast<int>(channels_.size()); }

bool TQDSpikes::IsEmpty() const {
    return std::all_of(channels_.begin(), channels_.end(), [](const auto& list) { return list.empty(); });
}

// Every view into the arena goes with the cleared spikes, so the arena is rewound for reuse and
// the viewed count starts over.
void TQDSpikes::Clear() {
    Guard guard(lock_);
    for (auto& list : channels_) list.clear();
    for (int c = 0; c < GetChannelCount(); ++c) RecordEdit(c, 0, EditKind::Spikes);
    waveforms_.Rewind();
    viewedSamples_ = 0;
}

void TQDSpikes::DetectSpikes(const IEpochRecord& epoch, const vvd* data) {
    vvd fetched;
    // Without given data, the samples are fetched into a local that lives for the whole call.
    if (data == nullptr) data = &epoch.GetSamples(fetched);
    // With no channels there is nothing to detect, and the lock is never taken.
    if (data->empty()) return;
    Guard guard(lock_);
    const std::vector<double>& thresholds = epoch.GetThresholds();
    if (data->size() > channels_.size()) throw VxError("spike channel index exceeded");
    if (thresholds.size() < data->size()) throw VxError("invalid number of Thresholds found in epoche");
    // Every channel must have the first channel's length, since one sample count is passed for all
    // of them.
    const std::size_t n = (*data)[0].size();
    for (const auto& channel : *data) {
        if (channel.size() != n) throw VxError("epoch channels of different length in TQDSpikes::DetectSpikes");
    }
    for (std::size_t c = 0; c < data->size(); ++c) {
        DetectChannel(static_cast<int>(c), epoch, *data, thresholds[c], static_cast<int>(n));
    }
}

void TQDSpikes::DetectChannelSpikes(const IEpochRecord& epoch, int channel, const vvd* data) {
    vvd fetched;
    if (data == nullptr) data = &epoch.GetSamples(fetched);
    Guard guard(lock_);
    CheckChannel(channel);
    const auto c = static_cast<std::size_t>(channel);
    if (c >= data->size()) throw VxError("spike channel index exceeded");
    const std::vector<double>& thresholds = epoch.GetThresholds();
    if (thresholds.size() < data->size()) throw VxError("invalid number of Thresholds found in epoche");
    DetectChannel(channel, epoch, *data, thresholds[c], static_cast<int>((*data)[c].size()));
}

void TQDSpikes::DetectChannel(int c, const IEpochRecord& epoch, const vvd& data, double threshold, int n) {
    const int pre = preSamples_;
    const int len = spikeLengthSamples_;
    // dead is PostSamples, or the samples after the crossing (len - pre) when PostSamples is 0,
    // never below 0. With pre 10, len 32, post 0 and n 1000, dead is 22 and crossings are sought
    // in [10, 978), so every window fits inside the epoch.
    const int dead = std::max(postSamples_ != 0 ? postSamples_ : len - pre, 0);
    const int end = n - (len - pre);
    // An epoch too short to hold one full window yields no spikes.
    if (end <= pre) return;
    const double* x = data[static_cast<std::size_t>(c)].data();
    // Crossings first, then all their waveforms into one block.
    crossings_.clear();
    FindThresholdCrossings(x, static_cast<std::size_t>(pre), static_cast<std::size_t>(end), threshold, threshold > 0,
                           static_cast<std::size_t>(dead) + 1, crossings_);
    if (crossings_.empty()) return;
    // One block holds all of this channel's new waveforms. Each spike views its own len-sample
    // slice, handed out in crossing order.
    double* storage = waveforms_.Allocate(crossings_.size() * static_cast<std::size_t>(len));
    // viewedSamples_ counts the arena samples that live spikes still view; CompactWaveforms
    // compares it with what the arena has handed out.
    viewedSamples_ += crossings_.size() * static_cast<std::size_t>(len);
    auto& list = channels_[static_cast<std::size_t>(c)];
    SpikeOrigin origin;
    origin.StimIndex = epoch.GetStimIndex();
    origin.EpocheIndex = epoch.GetEpocheIndex();
    origin.RepetitionIndex = epoch.GetRepetitionIndex();
    origin.Channel = c;
    origin.Threshold = threshold;
    origin.SampleRate = sampleRate_;
    origin.PreSamples = pre;
    origin.TriggerTime = pre / sampleRate_;
    origin.Length = static_cast<std::size_t>(len);
    for (int position : crossings_) {
        list.emplace_back(origin, x, position, storage);
        storage += len;
    }
    PublishCopies();
}

void TQDSpikes::CompactWaveforms() {
    const std::size_t used = viewedSamples_;
    // Compaction runs only when more than half of the handed-out samples are no longer viewed:
    // with 1000 handed out, 400 viewed compacts and 600 viewed does not.
    if (waveforms_.HandedOut() - used <= used) return;
    WaveformArena compact;
    double* storage = compact.Allocate(used);
    for (SpikeList& list : channels_) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            SpikeWaveform& data = list[i].Data;
            // Waveforms read from a result own their storage and stay where they are.
            if (!data.IsView()) continue;
            const std::size_t n = data.size();
            std::copy(data.begin(), data.end(), storage);
            data = SpikeWaveform::View(storage, n);
            storage += n;
        }
    }
    // Moving the new arena in releases the old one, after every live view has been moved off it.
    waveforms_ = std::move(compact);
}

void TQDSpikes::ReadSpikesFromXML(const pugi::xml_node& node, const SpikeIndexLimits& limits) {
    Guard guard(lock_);
    std::string buffer;
    for (pugi::xml_node element = node.first_child(); element; element = element.next_sibling()) {
        // Only elements are read, so text and comments between spikes are skipped; one buffer
        // serves all spikes.
        if (element.type() == pugi::node_element) ReadSpike(element, limits, buffer);
    }
}

void TQDSpikes::ReadSpikeElements(std::span<const pugi::xml_node> elements, const SpikeIndexLimits& limits) {
    Guard guard(lock_);
    std::string buffer;
    for (const pugi::xml_node& element : elements) ReadSpike(element, limits, buffer);
}

// Fields are checked in a fixed order, so the first bad field names the error. Each spike is
// appended to its channel's list in document order.
void TQDSpikes::ReadSpike(const pugi::xml_node& element, const SpikeIndexLimits& limits, std::string& buffer) {
    using F = SpikeFields;
    // The expected waveform size follows the store's current spike length: 64 samples need 512
    // bytes.
    const std::size_t bytes = static_cast<std::size_t>(spikeLengthSamples_) * sizeof(double);
    const SpikeFields fields(element);
    const double spikeTime = ReadSpikeNumber(fields, F::kSpikeTime, "invalid SpikeTime found in a spike");
    const int32_t position = ReadSpikeIndex(fields, F::kSpikePosition, "invalid SpikePosition found in a spike",
                                            limits.SamplesPerEpoch, buffer);
    const int32_t stimIndex =
        ReadSpikeIndex(fields, F::kStimIndex, "invalid StimIndex found in a spike", limits.StimulusCount, buffer);
    const int32_t epocheIndex =
        ReadSpikeIndex(fields, F::kEpocheIndex, "invalid EpocheIndex found in a spike", limits.EpochCount, buffer);
    const int32_t repetitionIndex = ReadSpikeIndex(fields, F::kRepetitionIndex, "invalid Repetition found in a spike",
                                                   limits.RepetitionCount, buffer);
    int32_t channel = 0;
    // Channel is 1-based in the document and must name an existing store list.
    if (!TryStrToInt(FieldText(fields, F::kChannel, buffer), channel) || channel < 1 || channel > GetChannelCount()) {
        throw VxError("invalid Channel found in a spike");
    }
    const double threshold = ReadSpikeNumber(fields, F::kThreshold, "invalid Threshold found in a spike");
    const std::string_view text = fields.Text(F::kData);
    if (text.empty()) throw VxError("empty Data found in a spike");
    // The decoded waveform becomes the spike's own, without a copy.
    TQDSpike spike(*this, SpikeWaveform(DecodeWaveform(text, bytes)));
    spike.SpikeTime = spikeTime;
    spike.SpikePosition = position;
    spike.StimIndex = stimIndex;
    spike.EpocheIndex = epocheIndex;
    spike.RepetitionIndex = repetitionIndex;
    spike.Channel = channel - 1;
    spike.Threshold = threshold;
    // The peaks are worked out again from the waveform; they are not read from the document.
    spike.FindPeaks(sampleRate_);
    channels_[static_cast<std::size_t>(spike.Channel)].push_back(std::move(spike));
}

// The epoch's spikes are removed in one stable pass. For epoch indices [1, 2, 1, 3], removing 1
// gives first = 0 and keeps [2, 3] in order. The edit is recorded from the first removed index,
// because spikes before it keep their places.
void TQDSpikes::Remove(int channel, int epocheIndex) {
    if (channel < 0 || channel >= GetChannelCount()) throw VxError("channel index error in TQDSpikes::Remove");
    SpikeList& list = channels_[static_cast<std::size_t>(channel)];
    const auto removed =
        std::find_if(list.begin(), list.end(), [epocheIndex](const TQDSpike& spike) { return spike.EpocheIndex == epocheIndex; });
    if (removed != list.end()) {
        const auto first = static_cast<std::size_t>(removed - list.begin());
        RecordEdit(channel, first, EditKind::Spikes);
        std::size_t kept = first;
        for (std::size_t i = first; i < list.size(); ++i) {
            if (list[i].EpocheIndex != epocheIndex) {
                list[kept++] = std::move(list[i]);
            } else if (list[i].Data.IsView()) {
                // Removed views give their samples back to the viewed count; the arena itself
                // shrinks only through the compaction below.
                viewedSamples_ -= list[i].Data.size();
            }
        }
        list.Truncate(kept);
    }
    // Compaction is checked even when nothing was removed.
    CompactWaveforms();
}

void TQDSpikes::ResetClusters(int channel) {
    Guard guard(lock_);
    CheckChannel(channel);
    SpikeList& list = channels_[static_cast<std::size_t>(channel)];
    for (std::size_t i = 0; i < list.size(); ++i) list[i].Cluster = -1;
    // Cluster numbers change but no spike moves, so only the log of all edits gets the entry.
    RecordEdit(channel, 0, EditKind::Numbers);
}

void TQDSpikes::CheckChannel(int c) const {
    if (c < 0 || c >= GetChannelCount()) throw VxError("spike channel index exceeded");
}

int TQDSpikes::GetSpikeCount(int c) const {
    CheckChannel(c);
    return static_cast<int>(channels_[static_cast<std::size_t>(c)].size());
}

const SpikeList& TQDSpikes::GetChannelSpikes(int c) const {
    CheckChannel(c);
    return channels_[static_cast<std::size_t>(c)];
}

const TQDSpike& TQDSpikes::GetSpike(int c, int i) const {
    CheckChannel(c);
    return channels_[static_cast<std::size_t>(c)].at(static_cast<std::size_t>(i));
}

const SpikeWaveform& TQDSpikes::GetSpikeData(int c, int i) const { return GetSpike(c, i).Data; }
double TQDSpikes::GetSpikeTime(int c, int i) const { return GetSpike(c, i).SpikeTime; }
double TQDSpikes::GetSpikeThreshold(int c, int i) const { return GetSpike(c, i).Threshold; }
int32_t TQDSpikes::GetSpikePosition(int c, int i) const { return GetSpike(c, i).SpikePosition; }
int32_t TQDSpikes::GetCluster(int c, int i) const { return GetSpike(c, i).Cluster; }
int32_t TQDSpikes::GetStimIndex(int c, int i) const { return GetSpike(c, i).StimIndex; }
int32_t TQDSpikes::GetEpocheIndex(int c, int i) const { return GetSpike(c, i).EpocheIndex; }
int32_t TQDSpikes::GetRepetitionIndex(int c, int i) const { return GetSpike(c, i).RepetitionIndex; }

void TQDSpikes::SetCluster(int c, int i, int32_t cluster) {
    CheckChannel(c);
    int32_t& number = channels_[static_cast<std::size_t>(c)].at(static_cast<std::size_t>(i)).Cluster;
    // Setting the same number records no edit, so readers are not told to refresh.
    if (number == cluster) return;
    number = cluster;
    RecordEdit(c, static_cast<std::size_t>(i), EditKind::Numbers);
}

namespace {

// Adds an edit to a log of edits with rising counts and indexes (see TQDSpikes::Edit).
template <class Edit>
void Record(std::vector<Edit>& edits, std::uint64_t count, std::size_t first) {
    // First rises strictly along a log, because a new edit first drops every later entry at or
    // above its index, which the new edit covers. For [(5,0),(6,3),(7,8)], an edit with count 8 at
    // index 3 leaves [(5,0),(8,3)]. Past 64 entries the oldest is dropped, and its lower index
    // passes to the next entry so nothing it covered is lost.
    constexpr std::size_t kKept = 64;
    while (!edits.empty() && edits.back().First >= first) edits.pop_back();
    edits.push_back(Edit{count, first});
    if (edits.size() > kKept) {
        edits[1].First = edits[0].First;
        edits.erase(edits.begin());
    }
}

// The lowest index a log's edits after the mark changed, at most size.
template <class Edit>
std::size_t Since(const std::vector<Edit>& edits, std::uint64_t mark, std::size_t size) {
    // The first edit after the mark has the lowest index of all after it.
    for (const Edit& edit : edits) {
        // With [(5,0),(8,3)], mark 6 gives 3 and mark 8 gives the list size. The size also clamps
        // an index beyond a list that has since shrunk.
        if (edit.Count > mark) return std::min(edit.First, size);
    }
    return size;
}

}  // namespace

// One counter numbers edits across all channels, so a mark is any earlier count. Every edit goes
// into the log of all edits; only edits that change which spikes are listed also go into the
// spikes log.
void TQDSpikes::RecordEdit(int c, std::size_t first, EditKind kind) {
    EditLog& log = edits_[static_cast<std::size_t>(c)];
    ++editCount_;
    Record(log.any, editCount_, first);
    if (kind == EditKind::Spikes) Record(log.spikes, editCount_, first);
}

// The lowest index whose spike or cluster number changed after the mark, or the list size when
// nothing did.
std::size_t TQDSpikes::EditedSince(int c, std::uint64_t mark) const {
    CheckChannel(c);
    const auto channel = static_cast<std::size_t>(c);
    return Since(edits_[channel].any, mark, channels_[channel].size());
}

// Like EditedSince, but counting only edits that changed which spikes are listed.
std::size_t TQDSpikes::MovedSince(int c, std::uint64_t mark) const {
    CheckChannel(c);
    const auto channel = static_cast<std::size_t>(c);
    return Since(edits_[channel].spikes, mark, channels_[channel].size());
}

double TQDSpikes::GetSpikeParameter(int c, int i, int p) const {
    Guard guard(lock_);
    // p is checked here because the spike's GetParameter treats any value past 5 as the last
    // parameter.
    if (p < 0 || p >= QDSpikeParameters::kCount) throw VxError("unknown spike patrameter requested");
    return GetSpike(c, i).GetParameter(p);
}

}  // namespace vorlix::common
