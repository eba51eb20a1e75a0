// Test doubles of the GUI side of the engine wrapper: message pump, main window, settings and recording host.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/IMainWindow.h"
#include "engine/IMessagePump.h"
#include "engine/IRecordingHost.h"
#include "engine/ISettingsOwner.h"
#include "engine/TQDEpoches.h"
#include "engine/testsupport/InstallTree.h"
#include "platform/core/IniFile.h"

namespace vorlix::engine::test {

/// Counts dispatches; the constructing thread owns the "GUI".
class FakePump : public IMessagePump {
public:
    bool IsOwnerThread() const override { return std::this_thread::get_id() == owner; }
    void ProcessMessages() override {
        ++pumps;
        if (onPump) {
            onPump();
        }
    }

    std::thread::id owner = std::this_thread::get_id();
    int pumps = 0;
    std::function<void()> onPump;
};

/// Records the boxes it was asked to show.
class FakeWindow : public IMainWindow {
public:
    void ShowError(const std::string& message) override { errors.push_back(message); }
    void ShowMessage(const std::string& message) override { messages.push_back(message); }
    bool IsInSituMode() const override { return inSitu; }
    void ClearRunModes() override { ++cleared; }

    std::vector<std::string> errors;
    std::vector<std::string> messages;
    bool inSitu = false;
    int cleared = 0;
};

/// "Vorlix.ini" and "calibration.ini" in a temporary profile folder.
class FakeSettings : public ISettingsOwner {
public:
    FakeSettings() : main(folder.Path() + "Vorlix.ini"), calibration(folder.Path() + "calibration.ini") {}
    platform::IniFile& MainIni() override { return main; }
    platform::IniFile& CalibrationIni() override { return calibration; }

    platform::test::TempFolder folder;
    platform::IniFile main;
    platform::IniFile calibration;
};

/// A measurement of a fixed presentation sequence; the values may change while engine threads read them.
class FakeRecordingHost : public IRecordingHost {
public:
    bool IsFreeSearchMode() const override { return freeSearch.load(); }
    int StimulusCounter() const override { return stimulusCounter.load(); }
    int GetStimulusIndex(int epoch) const override {
        return epoch >= 0 && epoch < presentations.load() ? 100 + epoch : -1;
    }
    int GetRepetitionIndex(int epoch) const override { return epoch % 3; }
    std::int64_t FreeSearchPosition() const override { return freeSearchPosition.load(); }
    double SampleRateDivider() const override { return divider; }
    double StimulusSampleRate() const override { return sampleRate; }

    std::atomic<bool> freeSearch{false};
    std::atomic<int> stimulusCounter{0};
    std::atomic<int> presentations{1000000};
    std::atomic<std::int64_t> freeSearchPosition{0};
    double divider = 1;
    double sampleRate = 44100;
};

/// The float32 samples of a file.
inline std::vector<float> ReadFloats(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

/// Pops every queued epoch of the store, in queue order.
inline std::vector<std::unique_ptr<TQDEpoche>> DrainEpochs(TQDEpoches& store) {
    std::vector<std::unique_ptr<TQDEpoche>> epochs;
    bool empty = false;
    while (auto epoch = store.PopEpoche(empty)) {
        epochs.push_back(std::move(epoch));
    }
    return epochs;
}

}  // namespace vorlix::engine::test
