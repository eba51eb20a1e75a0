// The demo fixture of the whole-run tests: a temporary program tree with the Simulation profile, the demo
// template at 48 kHz with its sound files, and a main window bound to the engine library.
#pragma once

#include <dlfcn.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <pugixml.hpp>

#include "AppTestSupport.h"
#include "common/model/ResultEpoches.h"
#include "engine/QDRNV.h"

namespace vorlix::app::test {

constexpr int kRate = 48000;
constexpr int kEpochSamples = 7200;  // 0.15 s
constexpr int kPresentations = 24;
constexpr std::uintmax_t kEpochBytes = 2 * kEpochSamples * sizeof(float);

inline void WriteTone(const std::string& path, const std::vector<double>& frequencies) {
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = static_cast<int>(frequencies.size());
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    std::vector<float> samples;
    for (int i = 0; i < 4800; ++i) {
        for (double f : frequencies) {
            samples.push_back(static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * f * i / kRate)));
        }
    }
    sf_writef_float(file, samples.data(), 4800);
    sf_close(file);
}

class MeasurementRunTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        templates = tree.root.path + "Templates/";
        std::filesystem::create_directories(templates);
        WriteSetting("Settings", "SaveMATFile", "1");
        WriteSetting("Settings", "ResultPathRoot", tree.root.path + "Results/");
        WriteTone(templates + "tone_500.wav", {500});
        WriteTone(templates + "tone_1000.wav", {1000});
        WriteTone(templates + "tone_2000.wav", {2000});
        WriteTone(templates + "pair_1000_4000.wav", {1000, 4000});
        WriteTemplate(templates + "demo.xml", {});
    }

    // The demo template with the fixture's timing; changes name a Settings child and its new text
    // ("" removes it).
    void WriteTemplate(const std::string& path, const std::vector<std::pair<std::string, std::string>>& changes) {
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_file(VORLIX_DEMO_SOURCE, pugi::parse_default | pugi::parse_comments | pugi::parse_declaration));
        pugi::xml_node settings = doc.child("Vorlix").child("Settings");
        auto set = [&](const std::string& name, const std::string& value) {
            pugi::xml_node node = settings.child(name.c_str());
            if (value.empty()) {
                settings.remove_child(node);
                return;
            }
            if (!node) {
                node = settings.append_child(name.c_str());
            }
            node.text().set(value.c_str());
        };
        for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
                 {"SampleRate", "48000"}, {"EpocheLength", "0.15"}, {"PreStimulus", "0.02"},
                 {"RepetitionPeriod", "0.25"}, {"PostThreshold", "1"}, {"Thresholds", "[0.3 0.25]"}}) {
            set(name, value);
        }
        for (const auto& [name, value] : changes) {
            set(name, value);
        }
        ASSERT_TRUE(doc.save_file(path.c_str(), "    "));
    }

    TformQuandor& Start() {
        TformQuandor& w = Make();
        w.SetDocumentCommands(nullptr);
        if (beforeShow) {
            beforeShow(w);
        }
        w.show();
        void* handle = ::dlopen((tree.bin + engine::EngineLibraryName).c_str(), RTLD_NOW | RTLD_NOLOAD);
        EXPECT_NE(handle, nullptr);
        if (handle != nullptr) {
            simControl = reinterpret_cast<MurvaneCommandFn>(::dlsym(handle, "SimControl"));
            ::dlclose(handle);
        }
        Control("command=reset");
#if defined(__SANITIZE_THREAD__)
        Control("command=clock;mode=fast;speed=5");  // the instrumented GUI thread keeps its lead
#else
        Control("command=clock;mode=fast;speed=20");
#endif
        return w;
    }

    bool Control(const std::string& command) {
        if (simControl == nullptr) {
            return false;
        }
        std::vector<char> buffer(1 << 16);
        return simControl(command.c_str(), buffer.data(), static_cast<int>(buffer.size())) == 1;
    }

    // Loads the template through the command line with a fixed result folder.
    void LoadForRun(TformQuandor& w, const std::string& folder) {
        std::filesystem::create_directories(ResultFolder(folder));
        w.ExecuteParameters(true, {"command=measure", "file=" + templates + "demo.xml", "resultpath=" + folder});
        ASSERT_EQ(w.GetState(), 1) << Failures();
    }

    std::string ResultFolder(const std::string& folder) const { return tree.root.path + "Results/" + folder + "/"; }

    std::uintmax_t EpochFileSize(const std::string& folder) const {
        return std::filesystem::file_size(ResultFolder(folder) + "epoches.pcm");
    }

    std::string templates;
    MurvaneCommandFn simControl = nullptr;
    /// Runs on the new main window before it is shown (registers windows the run should have).
    std::function<void(TformQuandor&)> beforeShow;
};

}  // namespace vorlix::app::test
