// Small fixtures of the model tests: an epoch record, sound files, documents.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/model/IEpochRecord.h"
#include "common/text/Types.h"
#include "platform/testsupport/TempFolder.h"

namespace vorlix::common::test {

/// An epoch held in memory.
class FakeEpoch : public IEpochRecord {
public:
    /// Channels of equal length with their thresholds; indices 0.
    FakeEpoch(vvd data, std::vector<double> thresholds) : data_(std::move(data)), thresholds_(std::move(thresholds)) {}

    int stim = 0;
    int epoche = 0;
    int repetition = 0;
    mutable int dataReads = 0;

    // The record's values as set above; GetData counts its calls.
    int GetStimIndex() const override { return stim; }
    int GetEpocheIndex() const override { return epoche; }
    int GetRepetitionIndex() const override { return repetition; }
    int GetChannelCount() const override { return static_cast<int>(data_.size()); }
    int GetSampleCount() const override { return data_.empty() ? 0 : static_cast<int>(data_[0].size()); }
    const std::vector<double>& GetThresholds() const override { return thresholds_; }
    vvd GetData() const override {
        ++dataReads;
        return data_;
    }

private:
    vvd data_;
    std::vector<double> thresholds_;
};

/// Writes a sound file of the format (libsndfile major format, 16-bit PCM unless float) holding the
/// channels; returns the path.
std::string WriteSound(const std::string& path, const vvd& channels, int sampleRate, int format = 0);

/// n frames of a sine of the amplitude at 1 kHz.
std::vector<double> Sine(int frames, int sampleRate, double amplitude);

/// Writes the text into the file.
void WriteText(const std::string& path, const std::string& text);

/// The whole content of the file.
std::string ReadFile(const std::string& path);

/// The message of the VxError the action throws, or "(no error)".
std::string MessageOf(const std::function<void()>& action);

}  // namespace vorlix::common::test
