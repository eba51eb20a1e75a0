// The engine set-up of a run: measurement or search, trigger test and free search.
#include <algorithm>
#include <cmath>

#include "common/model/TQDFilters.h"
#include "common/model/TQDStimuli.h"
#include "common/text/Numbers.h"
#include "common/text/TextTools.h"
#include "engine/IMainWindow.h"
#include "engine/IMessagePump.h"
#include "engine/IRunHost.h"
#include "engine/ISettingsOwner.h"
#include "engine/QDRNV.h"
#include "engine/TQDEpoches.h"
#include "platform/core/IniFile.h"
#include "platform/core/VxError.h"

namespace vorlix::engine {

using platform::VxError;

namespace {

// Probe-microphone input of an output while the in-situ inputs are collected.
struct QDChannelSort {
    int Column = 0;       // in-situ input column
    int Output = 0;       // position among the outputs that have one
    std::string Name;     // input channel name
};

// Position of the first occurrence, or -1 when the value is absent.
int PositionOf(const std::vector<int>& list, int value) {
    const auto it = std::find(list.begin(), list.end(), value);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

// Takes the vector by value and returns a sorted copy, leaving the caller's vector untouched.
std::vector<int> Sorted(std::vector<int> values) {
    std::sort(values.begin(), values.end());
    return values;
}

// Fails when two used channels of the row share a hardware index.
void CheckDuplicates(const QDRNVHWChannels& used, int row, const std::string& message) {
    // Pairs of (hardware index, column) are sorted so equal indices sit side by side. For example,
    // hardware indices [3,1,3] sort to (1,1),(3,0),(3,2), and the error names column 2.
    std::vector<std::pair<int, int>> indices;
    for (int c = 0; c < used.GetCount(row); ++c) {
        indices.emplace_back(used.GetChannel(c, row).HWIndex, c);
    }
    std::sort(indices.begin(), indices.end());
    for (std::size_t i = 1; i < indices.size(); ++i) {
        if (indices[i].first == indices[i - 1].first) {
            throw VxError(message + used.GetChannelName(indices[i].second, row));
        }
    }
}

// The entries of available at the positions that a document selects; a position outside fails.
std::vector<int> SelectColumns(const std::vector<int>& available, const std::vector<int>& positions,
                               const char* key) {
    // Example: available [2,5,7] and positions [0,2] give [2,7]. Position 3 throws, and the
    // message quotes available.size(), which is 3.
    std::vector<int> selected;
    for (const int position : positions) {
        if (position < 0 || static_cast<std::size_t>(position) >= available.size()) {
            throw VxError(std::string("Invalid '") + key + "' specified (maximum available channel index is " +
                          std::to_string(available.size()) + ")");
        }
        selected.push_back(available[static_cast<std::size_t>(position)]);
    }
    return selected;
}

// Hardware indices in row order. After SortByHardwareIndex they come out ascending.
std::vector<int> HardwareIndices(const QDRNVHWChannels& used, int row) {
    std::vector<int> indices;
    for (int c = 0; c < used.GetCount(row); ++c) {
        indices.push_back(used.GetChannel(c, row).HWIndex);
    }
    return indices;
}

}  // namespace

void QDRNV::SetRunHost(IRunHost* host) {
    host_ = host;
}

// Every host access goes through here and throws VxError while no host is set.
IRunHost& QDRNV::Host() const {
    if (host_ == nullptr) {
        throw VxError("RNV run host not set");
    }
    return *host_;
}

// Only shows the text. It neither throws nor returns a result, so the caller always continues.
void QDRNV::Check(bool ok, const std::string& text) {
    if (!ok) {
        window_.ShowMessage(text);
    }
}

// Both lists are bounds-checked before the names are compared, so an out-of-range column gives
// false instead of throwing.
bool QDRNV::OutputNameMatches(int column) const {
    return column >= 0 && static_cast<std::size_t>(column) < OutputNames.size() &&
           column < HWChannels.GetCount(RowOutputs) &&
           OutputNames[static_cast<std::size_t>(column)] == HWChannels.GetChannelName(column, RowOutputs);
}

void QDRNV::CheckSameList(const std::vector<int>& a, const std::vector<int>& b, const char* sizeCode,
                          const char* entryCode, const char* method) {
    Check(a.size() == b.size(), std::string("error ") + sizeCode + " " + method);
    // The entry check fires only when the sizes match but the contents differ, so one mismatch
    // shows one message.
    Check(a == b || a.size() != b.size(), std::string("error ") + entryCode + " " + method);
}

void QDRNV::AddProcedure(CommandParams& params, const char* key, const void* procedure) {
    if (procedure != nullptr) {
        params.AddAddress(key, reinterpret_cast<std::uintptr_t>(procedure));
    }
}

void QDRNV::AddLogFile(CommandParams& params) {
    if (!LogFile.empty()) {
        params.Add("logfile", LogFile);
    }
}

// A template rate of 0 is replaced by the engine's SampleRate, and that value is written back into
// the stimuli.
double QDRNV::RunSampleRate() {
    common::TQDStimuli& stimuli = Host().Stimuli();
    if (stimuli.SampleRate == 0) {
        stimuli.SampleRate = SampleRate;
    }
    return stimuli.SampleRate;
}

bool QDRNV::Init(int mode) {
    if (!ReadSettings(true, true)) {
        return false;
    }
    // The count of errors already shown is taken here and passed to ShowFirstError in the catch.
    const int shown = errorsShown_;
    try {
        const double rate = RunSampleRate();
        IRunHost& host = Host();
        host.SetTriggerTestMode(mode == imTriggerTest);
        host.SetFreeSearchMode(false);
        const double divider = host.SampleRateDivider();
        // The divider is truncated before multiplying. A divider of 2.5 gives 8 trigger samples.
        TriggerSamples = 4 * static_cast<int>(divider);
        if (IsInitialized()) {
            Exit();
        }
        // The used set is rebuilt from HWChannels on every Init: outputs first, then inputs.
        UsedChannels.Clear();

        const std::vector<int> outputs = CheckOutputs(mode);
        if (mode != imTriggerTest) {
            if (outputs.empty()) {
                throw VxError("no output channels configured");
            }
            // In in-situ mode every non-raw used output needs a calibrated probe microphone. Then,
            // unless a batch is running and needs no in-situ calibration, the FFT editor runs for
            // each non-raw output. A result other than ModalResultOk returns false without an
            // error message.
            if (window_.IsInSituMode()) {
                for (const int column : outputs) {
                    if (HWChannels.IsRaw(column)) {
                        continue;
                    }
                    Check(OutputNameMatches(column), "error X1 QDRNV::Init");
                    const std::string section = GetProbeMicSection(HWChannels.GetChannelName(column, RowOutputs));
                    if (section.empty() || !host.Filters().Ini().SectionExists(section)) {
                        throw VxError("probe microphone is not calibrated on one or more used channels");
                    }
                }
                if (!host.IsBatchActive() || host.InSituCalibrationRequired()) {
                    for (const int column : outputs) {
                        if (!HWChannels.IsRaw(column) &&
                            host.ExecuteFFTEditor(HWChannels.GetChannel(column, RowOutputs).HWIndex, FFTEditInSitu) !=
                                ModalResultOk) {
                            return false;
                        }
                    }
                }
            }
        }
        // Free-search mode is switched on only after the output checks pass; it was set false
        // above.
        host.SetFreeSearchMode(mode == imFreeSearch);

        if (mode == imMeasurement) {
            platform::IniFile& ini = settings_.MainIni();
            if (!ini.ReadBool("Debug", "NoMaxSearch", false)) {
                // The device rate is checked before the level search, and SearchMaxLevels must
                // succeed. Messages are processed before CheckMaxLevels.
                CheckDeviceRate(rate, HardwareIndices(UsedChannels, RowOutputs));
                if (!SearchMaxLevels()) {
                    throw VxError("Error determining maximum levels");
                }
                pump_.ProcessMessages();
                CheckMaxLevels();
            } else if (ini.ReadBool("Debug", "ShowNoMaxSearch", true)) {
                host.ShowWarning("MaxSearch disabled");
            }
        }

        CheckDuplicates(UsedChannels, RowOutputs, "Unexpectedly an output channel is used twice: ");
        const std::vector<int> outputList = HardwareIndices(UsedChannels, RowOutputs);
        const int triggerOut = UsedChannels.GetTriggerChannel(RowOutputs);
        const int monitorOut = UsedChannels.GetMonitorChannel();
        // The used outputs are sorted by hardware index, so each track is the position of the
        // channel's hardware index in that list. The Checks compare these tracks with the columns,
        // with -1 kept when the channel is absent.
        TriggerOutTrack = triggerOut < 0 ? -1 : PositionOf(outputList, UsedChannels.GetChannel(triggerOut, RowOutputs).HWIndex);
        MonitorTrack = monitorOut < 0 ? -1 : PositionOf(outputList, UsedChannels.GetChannel(monitorOut, RowOutputs).HWIndex);
        Check(triggerOut == TriggerOutTrack,
              "error TO1 QDRNV::Init: " + std::to_string(triggerOut) + " | " + std::to_string(TriggerOutTrack));
        Check(monitorOut == MonitorTrack,
              "error TM1 QDRNV::Init: " + std::to_string(monitorOut) + " | " + std::to_string(MonitorTrack));

        // CheckInputs fills b2 with the selected electrode columns, then probe-microphone hardware
        // indices, then the trigger column.
        std::vector<int> b2;
        CheckInputs(mode, b2);
        CheckDuplicates(UsedChannels, RowInputs, "Unexpectedly an input channel is used twice : ");
        const std::vector<int> inputList = HardwareIndices(UsedChannels, RowInputs);
        b2 = Sorted(b2);
        Check(JoinColumns(inputList) == JoinColumns(b2), "error I1C QDRNV::Init");
        const int triggerIn = UsedChannels.GetTriggerChannel(RowInputs);
        // Position in the sorted b2 of the configured trigger input's hardware index, or -1 when
        // it is absent. CheckInputs has already thrown if no trigger input is set.
        TriggerInTrack = PositionOf(b2, HWChannels.GetChannel(HWChannels.GetTriggerChannel(RowInputs), RowInputs).HWIndex);
        Check(triggerIn == TriggerInTrack, "error TI1 QDRNV::Init");

        const EngineProcedures procedures = host.Procedures();
        platform::IniFile& ini = settings_.MainIni();
        CommandParams params;
        // Both lists hold hardware indices in ascending order.
        AddDriverParams(params).AddList("output", outputList).AddList("input", inputList);
        params.Add("ramplen", 0).Add("autocleardata", 1).AddReal("samplerate", rate);
        // Floored, so a divider of 2.5 gives a downsample factor of 2.
        params.Add("recdownsamplefactor", static_cast<std::int64_t>(std::floor(divider)));
        AddProcedure(params, "extprevstproc", reinterpret_cast<const void*>(procedures.PreVST));
        AddProcedure(params, "extpostvstproc", reinterpret_cast<const void*>(procedures.PostVST));
        AddProcedure(params, "extrecprevstproc", reinterpret_cast<const void*>(procedures.RecPreVST));
        AddProcedure(params, "extdoneproc", reinterpret_cast<const void*>(procedures.BufferDone));
        AddProcedure(params, "extdatanotify", reinterpret_cast<const void*>(procedures.Notify));
        // The trigger output column, -1 when there is none.
        params.Add("datanotifytrack", triggerOut);
        if (!ini.ReadBool("Debug", "RecSave", false)) {
            params.Add("recfiledisable", 1);
        }
        // The section name is read from Debug/Fake, with "Fake" as the default.
        if (ini.ReadBool(ini.ReadString("Debug", "Fake", "Fake"), "SoundCopyOutToIn", false)) {
            host.ShowWarning("SoundCopyOutToIn ACTIVE");
            params.Add("copyout2in", 1);
        }
        params.Add("force", 1).Add("recprocesseddata", 1);
        AddLogFile(params);
        // A failed init is not thrown. The plugin chains are skipped and false is returned, but
        // free search still runs InitFreeSearch.
        const bool initialized = SendCommand("init", params, true);
        if (initialized) {
            Check(triggerIn == TriggerInTrack, "error TI2 QDRNV::Init");
            if (epoches_ != nullptr) {
                epoches_->SetTriggerChannel(triggerIn);
            }
            std::string reply;
            if (SendCommand("getproperties", {}, false, &reply)) {
                std::int32_t size = 0;
                // EngineBufferSize changes only when the reply holds a parseable bufsize.
                if (common::TryStrToInt(common::GetKeyValue(reply, "bufsize"), size)) {
                    EngineBufferSize = size;
                }
            }
            if (ShowMixer) {
                SendCommand("showmixer;topmost=1");
            }
            if (ini.ReadBool("Debug", "DebugSave", false)) {
                SendCommand("debugsave;value=1;");
            }
            if (!LoadChains()) {
                return false;
            }
        }
        if (mode == imFreeSearch) {
            InitFreeSearch(UsedChannels.GetOutputIndices());
        }
        return initialized;
    } catch (const VxError& e) {
        ShowFirstError(shown, std::string("Error initializing RNV for Vorlix: ") + e.what());
        return false;
    }
}

void QDRNV::CheckDeviceRate(double rate, const std::vector<int>& outputs) {
    // The level search plays file to file and never opens the device: a device that cannot run at the
    // template's rate is named before anything the search would report.
    CommandParams params;
    // The output key uses the first hardware index, or 0 when there are no outputs. LastError is
    // read before Exit runs.
    AddDriverParams(params).Add("output", outputs.empty() ? 0 : outputs.front());
    params.AddReal("samplerate", rate).Add("force", 1);
    const bool opened = SendCommand("init", params, false);
    const std::string reason = LastError;
    Exit();
    if (!opened) {
        throw VxError(RateRefusal(rate, reason));
    }
}

std::string QDRNV::RateRefusal(double rate, const std::string& reason) {
    return "The sound engine refused to set up the sound driver at " + common::DoubleToStr(rate) +
           " Hz, the sample rate of the loaded template: " + reason;
}

// In trigger-test mode no stimulus outputs are selected, and only the trigger and monitor outputs
// join the used set. In free search every configured output is used, and in measurement the
// template's positions pick them.
std::vector<int> QDRNV::CheckOutputs(int mode) {
    const std::vector<int> configured = HWChannels.GetOutputIndices();
    CheckSameList(configured, ChannelsOut, "A", "B", "QDRNV::Init");
    std::vector<int> outputs;
    if (mode == imFreeSearch) {
        outputs = configured;
    } else if (mode == imMeasurement) {
        outputs = SelectColumns(configured, TemplateOutputs, "OutputChannels");
        bool hiPass = false;
        for (const int column : outputs) {
            Check(OutputNameMatches(column), "error X1 QDRNV::Init");
            // One warning is given when any selected output has a high-pass value above 0.
            hiPass = Host().Filters().ReadHiPass(HWChannels.GetChannelName(column, RowOutputs)) > 0 || hiPass;
        }
        if (hiPass) {
            Host().WarnHiPass();
        }
    }
    // OutputColumns keeps the selection order, while the used set is sorted by hardware index
    // below.
    OutputColumns = outputs;
    for (const int column : outputs) {
        UsedChannels.AddChannel(HWChannels.GetChannel(column, RowOutputs), RowOutputs);
    }
    const int trigger = HWChannels.GetTriggerChannel(RowOutputs);
    if (trigger >= 0) {
        UsedChannels.AddChannel(HWChannels.GetChannel(trigger, RowOutputs), RowOutputs);
    }
    const int monitor = HWChannels.GetMonitorChannel();
    if (monitor >= 0) {
        UsedChannels.AddChannel(HWChannels.GetChannel(monitor, RowOutputs), RowOutputs);
    }
    UsedChannels.SortByHardwareIndex(RowOutputs);
    CheckSameList(UsedChannels.GetOutputHWIndices(), outputs, "V1", "V2", "QDRNV::Init");
    return outputs;
}

void QDRNV::CheckInputs(int mode, std::vector<int>& b2) {
    const std::vector<int> electrodes = HWChannels.GetElectrodeIndices();
    CheckSameList(electrodes, ChannelsIn, "C", "D", "QDRNV::Init");
    if (mode == imFreeSearch) {
        b2 = electrodes;
    } else if (mode == imMeasurement) {
        b2 = SelectColumns(electrodes, TemplateInputs, "InputChannels");
    }
    // Trigger-test mode may run without electrodes.
    if (mode != imTriggerTest && b2.empty()) {
        throw VxError("no input channels configured");
    }
    for (const int column : b2) {
        UsedChannels.AddChannel(HWChannels.GetChannel(column, RowInputs), RowInputs);
    }
    // Probe microphones are added only in in-situ mode with SaveProbeMic set.
    const bool probeMics = window_.IsInSituMode() && SaveProbeMic;
    if (probeMics) {
        ProbeMicOrder.clear();
        std::vector<QDChannelSort> inputs;
        // Used outputs are walked in hardware order, skipping raw ones and non-stimulus tracks.
        for (int track = 0; track < UsedChannels.GetCount(RowOutputs); ++track) {
            if (!UsedChannels.IsOutput(track) || UsedChannels.IsRaw(track)) {
                continue;
            }
            const std::string name = UsedChannels.GetChannelName(track, RowOutputs);
            const int column = GetInSituInputChannel(name);
            if (column < 0) {
                throw VxError("In-situ input channel for output '" + name + "' not configured.");
            }
            inputs.push_back({column, static_cast<int>(inputs.size()), HWChannels.GetChannelName(column, RowInputs)});
            UsedChannels.AddChannel(HWChannels.GetChannel(column, RowInputs), RowInputs);
            b2.push_back(HWChannels.GetChannel(column, RowInputs).HWIndex);
        }
        // ProbeMicOrder lists output positions in input-column order. For example, output A on
        // column 4 and B on column 2 give [(4,0),(2,1)], which sorts to ProbeMicOrder [1,0].
        std::sort(inputs.begin(), inputs.end(),
                  [](const QDChannelSort& a, const QDChannelSort& b) { return a.Column < b.Column; });
        for (const QDChannelSort& input : inputs) {
            ProbeMicOrder.push_back(input.Output);
        }
    }
    const int trigger = HWChannels.GetTriggerChannel(RowInputs);
    // A trigger input is required in every mode, trigger test included.
    if (trigger < 0) {
        throw VxError("No trigger in channel set in settings");
    }
    UsedChannels.AddChannel(HWChannels.GetChannel(trigger, RowInputs), RowInputs);
    UsedChannels.SortByHardwareIndex(RowInputs);
    std::vector<int> used = UsedChannels.GetElectrodeHWIndices();
    if (probeMics) {
        const std::vector<int> mics = UsedChannels.GetProbeMicHWIndices();
        used.insert(used.end(), mics.begin(), mics.end());
    }
    used = Sorted(used);
    CheckSameList(used, Sorted(b2), "VI1", "VI2", "QDRNV::Init");
    Check(TriggerIn == trigger, "error T2 QDRNV::Init");
    // The trigger column is appended only after the comparison, so it is left out of that check.
    b2.push_back(trigger);
}

// Each used output j loads its equalisation, and the first failure returns false. Each input other
// than the trigger gets its "<name> - BANDPASS" section at position 1. The trigger gets an empty
// section.
bool QDRNV::LoadChains() {
    EqualisationLength = -1;
    const std::vector<int> outputs = UsedChannels.GetOutputIndices();
    for (std::size_t j = 0; j < outputs.size(); ++j) {
        if (!LoadOutputEqualisation(outputs[j], static_cast<int>(j))) {
            return false;
        }
    }
    const int trigger = UsedChannels.GetTriggerChannel(RowInputs);
    for (int i = 0; i < UsedChannels.GetCount(RowInputs); ++i) {
        std::string section;
        if (i != trigger) {
            const std::string name = UsedChannels.GetChannelName(i, RowInputs);
            const int hw = UsedChannels.GetChannel(i, RowInputs).HWIndex;
            // The input's name must match InputNames at its hardware index; a mismatch only shows
            // a message.
            Check(hw >= 0 && static_cast<std::size_t>(hw) < InputNames.size() &&
                      InputNames[static_cast<std::size_t>(hw)] == name,
                  "error F1 QDRNV::Init");
            section = name + " - BANDPASS";
        }
        if (!LoadPlugin(i, section, 1, true, "")) {
            return false;
        }
    }
    return true;
}

}  // namespace vorlix::engine
