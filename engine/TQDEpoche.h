// One recorded epoch: indices, thresholds and its samples in memory or in the epoch file.
#pragma once

#include <string>
#include <vector>

#include "common/model/IEpochRecord.h"
#include "common/text/Types.h"

namespace vorlix::engine {

/// One epoch of channels x samples. Its samples stay in memory until ReleaseData; afterwards GetData
/// reads them back from block EpocheIndex of the epoch file.
class TQDEpoche : public common::IEpochRecord {
public:
    /// Makes an epoch of zeroed samples; EpocheIndex is set by the epoch store.
    TQDEpoche(int channels, int samples, int stimIndex, int repetitionIndex, const std::vector<double>& thresholds,
              const std::string& fileName);

    /// Stimulus of the presentation.
    int GetStimIndex() const override;
    /// Place of the epoch in its epoch file (0-based).
    int GetEpocheIndex() const override;
    /// Repetition of the presentation.
    int GetRepetitionIndex() const override;
    /// Electrode channels.
    int GetChannelCount() const override;
    /// Samples per channel.
    int GetSampleCount() const override;
    /// Per-channel spike thresholds at the time the epoch was cut.
    const std::vector<double>& GetThresholds() const override;
    /// A copy of the samples: from memory, or read from the epoch file (throws VxError when the whole
    /// epoch is not in the file).
    common::vvd GetData() const override;
    /// The in-memory samples themselves, or after ReleaseData the samples read into buffer (as GetData).
    const common::vvd& GetSamples(common::vvd& buffer) const override;

    /// Sets the spike threshold of one channel (a review re-detection); throws VxError "spike channel
    /// index exceeded" outside the thresholds.
    void SetThreshold(int channel, double value);

    /// Frees the in-memory samples.
    void ReleaseData();
    /// True while the samples are in memory.
    bool HasData() const;
    /// Full path of the epoch file that holds the samples.
    const std::string& GetFileName() const;

    int StimIndex;        ///< stimulus of the presentation
    int EpocheIndex = 0;  ///< place in the epoch file
    int RepetitionIndex;  ///< repetition of the presentation
    common::vvd Data;     ///< in-memory samples, one array per channel

private:
    int channels_;
    int samples_;
    std::string fileName_;
    std::vector<double> thresholds_;
    bool hasData_ = true;

    void ReadBack(common::vvd& data) const;
};

}  // namespace vorlix::engine
