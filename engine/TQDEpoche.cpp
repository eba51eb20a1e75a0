// One recorded epoch: in-memory samples or a read-back from its block of the epoch file.
#include "engine/TQDEpoche.h"

#include <cstdint>

#include "engine/PcmFile.h"
#include "platform/core/VxError.h"

namespace vorlix::engine {

// Data starts as channels arrays of samples zeros; EpocheIndex stays 0 until the epoch store sets
// it.
TQDEpoche::TQDEpoche(int channels, int samples, int stimIndex, int repetitionIndex,
                     const std::vector<double>& thresholds, const std::string& fileName)
    : StimIndex(stimIndex),
      RepetitionIndex(repetitionIndex),
      Data(static_cast<std::size_t>(channels), std::vector<double>(static_cast<std::size_t>(samples), 0.0)),
      channels_(channels),
      samples_(samples),
      fileName_(fileName),
      thresholds_(thresholds) {}

int TQDEpoche::GetStimIndex() const { return StimIndex; }
int TQDEpoche::GetEpocheIndex() const { return EpocheIndex; }
int TQDEpoche::GetRepetitionIndex() const { return RepetitionIndex; }
int TQDEpoche::GetChannelCount() const { return channels_; }
int TQDEpoche::GetSampleCount() const { return samples_; }
const std::vector<double>& TQDEpoche::GetThresholds() const { return thresholds_; }
bool TQDEpoche::HasData() const { return hasData_; }
const std::string& TQDEpoche::GetFileName() const { return fileName_; }

// The bound is the size of the thresholds vector passed in, not the channel count.
void TQDEpoche::SetThreshold(int channel, double value) {
    if (channel < 0 || static_cast<std::size_t>(channel) >= thresholds_.size()) {
        throw platform::VxError("spike channel index exceeded");
    }
    thresholds_[static_cast<std::size_t>(channel)] = value;
}

// Swapping with an empty vector frees the memory, which clear() would keep; from here on every
// read goes to the file.
void TQDEpoche::ReleaseData() {
    common::vvd().swap(Data);
    hasData_ = false;
}

// Nothing read back is cached: each call after ReleaseData reads the file again.
common::vvd TQDEpoche::GetData() const {
    if (hasData_) {
        return Data;
    }
    common::vvd data;
    ReadBack(data);
    return data;
}

// The reference is to Data or to buffer, so it lasts only while that one is unchanged.
const common::vvd& TQDEpoche::GetSamples(common::vvd& buffer) const {
    if (hasData_) {
        return Data;
    }
    ReadBack(buffer);
    return buffer;
}

void TQDEpoche::ReadBack(common::vvd& data) const {
    const auto channels = static_cast<std::size_t>(channels_);
    const auto samples = static_cast<std::size_t>(samples_);
    std::vector<float> block(channels * samples);
    // Epochs lie one after another as channels x samples floats, channel by channel: with 2
    // channels, 1000 samples and index 3 the block starts at 3*2*1000*4 = 24000 bytes, and channel
    // 1 is floats 1000 to 1999.
    const std::uint64_t offset = static_cast<std::uint64_t>(EpocheIndex) * channels * samples * sizeof(float);
    PcmFile::Read(fileName_, offset, block.data(), block.size(), "cannto read epoche data: position exceeded");
    data.resize(channels);
    for (std::size_t c = 0; c < channels; ++c) {
        data[c].assign(block.begin() + static_cast<std::ptrdiff_t>(c * samples),
                       block.begin() + static_cast<std::ptrdiff_t>((c + 1) * samples));
    }
}

}  // namespace vorlix::engine
