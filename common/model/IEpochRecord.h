// The view of one recorded epoch that spike detection reads.
#pragma once

#include <vector>

#include "common/text/Types.h"

namespace vorlix::common {

/// One recorded epoch as spike detection sees it; the epoch store's epochs implement it.
/// Indices are 0-based; every channel holds GetSampleCount() samples.
class IEpochRecord {
public:
    virtual ~IEpochRecord() = default;

    /// 0-based index into the list of all stimuli of the presentation.
    virtual int GetStimIndex() const = 0;
    /// 0-based place of the epoch in its epoch file.
    virtual int GetEpocheIndex() const = 0;
    /// 0-based repetition of the presentation.
    virtual int GetRepetitionIndex() const = 0;
    /// Number of electrode channels.
    virtual int GetChannelCount() const = 0;
    /// Samples per channel.
    virtual int GetSampleCount() const = 0;
    /// Spike threshold per channel at the time the epoch was cut (one per channel).
    virtual const std::vector<double>& GetThresholds() const = 0;
    /// A copy of the channel data, one double array per channel; may read it back from the epoch file
    /// and throws when that fails.
    virtual vvd GetData() const = 0;
    /// The channel data without a copy where the record holds it in memory; otherwise the data read into
    /// `buffer` (its storage reused) and `buffer` returned. Throws like GetData.
    virtual const vvd& GetSamples(vvd& buffer) const {
        buffer = GetData();
        return buffer;
    }

protected:
    IEpochRecord() = default;
    IEpochRecord(const IEpochRecord&) = default;
    IEpochRecord& operator=(const IEpochRecord&) = default;
};

}  // namespace vorlix::common
