// Test doubles of the dialogs' main window: a recording host and a prompter that keeps query texts.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common/model/TQDFilters.h"
#include "common/model/TQDSpikes.h"
#include "dialogs/IDialogHost.h"
#include "engine/QDRNV.h"
#include "engine/TQDEpoches.h"
#include "platform/core/IniFile.h"
#include "platform/core/ScriptedPrompter.h"

namespace vorlix::dialogs::test {

/// The main window's side for the dialogs: records "SetState <n>", "StartTriggerTest" and
/// "btnStopClick"; the two actions run the optional functions (which may throw).
class FakeDialogHost : public IDialogHost {
public:
    FakeDialogHost(engine::QDRNV& rnv, engine::TQDEpoches& store, platform::IniFile& ini)
        : ownFilters(FiltersFileBeside(ini), ini), rnv_(rnv), store_(store), ini_(ini) {}

    /// "filters.ini" in the folder of the main ini.
    static std::string FiltersFileBeside(const platform::IniFile& ini) {
        const std::string& name = ini.FileName();
        const std::size_t slash = name.find_last_of('/');
        return (slash == std::string::npos ? std::string() : name.substr(0, slash + 1)) + "filters.ini";
    }

    int State() const override { return state; }
    void SetState(int value) override {
        calls.push_back("SetState " + std::to_string(value));
        state = value;
    }
    void CheckTriggerTest() const override {}
    void StartTriggerTest() override {
        calls.push_back("StartTriggerTest");
        if (startTriggerTest) {
            startTriggerTest();
        }
    }
    void btnStopClick() override {
        calls.push_back("btnStopClick");
        if (stop) {
            stop();
        }
    }
    common::TQDSpikes& Spikes() override { return spikes; }
    engine::TQDEpoches& Epoches() override { return store_; }
    double SampleRate() const override { return sampleRate; }
    platform::IniFile& Ini() override { return ini_; }
    engine::QDRNV& RNV() override { return rnv_; }
    bool IsInSituMode() const override { return inSitu; }
    common::TQDFilters& Filters() override { return *filters; }
    std::string ResultPathRoot() const override { return resultPathRoot; }
    void SetResultPathRoot(const std::string& path) override { resultPathRoot = path; }
    void SetTemplatePath(const std::string& path) override { templatePath = path; }
    void LoadFormLayout(QWidget&, const std::string&) override {}
    void SaveFormLayout(QWidget&, const std::string&) override {}
    void HideWait() override {}

    int state = 0;
    double sampleRate = 44100;
    std::vector<std::string> calls;
    std::function<void()> startTriggerTest;
    std::function<void()> stop;
    common::TQDSpikes spikes;
    common::TQDFilters ownFilters;
    bool inSitu = false;
    common::TQDFilters* filters = &ownFilters;  ///< "filters.ini" beside the main ini unless a test sets another
    std::string resultPathRoot;
    std::string templatePath;

private:
    engine::QDRNV& rnv_;
    engine::TQDEpoches& store_;
    platform::IniFile& ini_;
};

/// The answer of a query holding the text.
inline platform::ScriptedAnswer Answer(std::string text) {
    platform::ScriptedAnswer answer;
    answer.text = std::move(text);
    return answer;
}

/// A scripted prompter that also keeps the text each query offered.
class QueryRecordingPrompter : public platform::ScriptedPrompter {
public:
    std::optional<std::string> InputQuery(const platform::InputRequest& request) override {
        offered.push_back(request.value);
        return ScriptedPrompter::InputQuery(request);
    }
    std::vector<std::string> offered;  ///< the initial text of every query, in order
};

}  // namespace vorlix::dialogs::test
