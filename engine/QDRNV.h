// The wrapper of the audio engine library: binding, the command channel, settings and simple commands.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/text/Types.h"
#include "engine/CommandParams.h"
#include "engine/QDRNVHWChannels.h"
#include "engine/XRunCounts.h"
#include "platform/abi/engine_abi.h"

namespace vorlix::common {
class TQDStimulus;
struct TQDAudioData;
}  // namespace vorlix::common

namespace vorlix::engine {

class IMainWindow;
class IMessagePump;
class IRunHost;
class ISettingsOwner;
class TQDEpoches;

/// Run modes of Init.
enum InitMode : int {
    imMeasurement = 0,  ///< a measurement or a search
    imTriggerTest = 1,  ///< the trigger test
    imFreeSearch = 2,   ///< free search
};

/// Rows of Prepare that are no stimulus row.
inline constexpr int PrepareSequence = -1;
/// Prepare row of free search.
inline constexpr int PrepareFreeSearch = -2;

/// Size of the reply buffer handed to the engine with every command.
inline constexpr int ReplyBufferSize = 65534;
/// File name of the engine library in the program folder.
inline constexpr const char* EngineLibraryName = "MurvaneVX.so";

/// The audio engine wrapper. One object lives in the main window; every engine command goes through
/// SendCommand on the GUI thread. Engine threads read StopFlag and take Lock only; they never send
/// commands. No lock is held while a command is sent.
class QDRNV {
public:
    /// Makes an unbound wrapper; the three interfaces must outlive it.
    QDRNV(IMessagePump& pump, IMainWindow& window, ISettingsOwner& settings);
    /// Unloads the engine.
    ~QDRNV();
    QDRNV(const QDRNV&) = delete;
    QDRNV& operator=(const QDRNV&) = delete;

    /// Binds "<program folder>/MurvaneVX.so" (unloading a bound engine first); throws VxError on failure.
    void LoadEngine();
    /// Sends "command=exit" directly, frees the library and clears the used channels; never throws.
    void UnloadEngine() noexcept;
    /// True while an engine library is bound.
    bool IsLoaded() const;

    /// Sends "command=<command>[;<params>]"; true when the engine returns 1. Afterwards the GUI's
    /// messages are dispatched. On failure LastError holds the reply's "error" (or the refusal of a
    /// parameter), shown in the error box with showError. Throws VxError without a bound engine and
    /// std::logic_error when called outside the GUI thread.
    bool SendCommand(const std::string& command, const CommandParams& params = {}, bool showError = false,
                     std::string* reply = nullptr);
    /// Largest gain that "loadmem" accepts; a larger one cannot be played.
    static constexpr double kMaxLoadGain = 1e6;

    /// True when an engine is bound and reports "initialized=1".
    bool IsInitialized();
    /// True when the engine is initialized and reports "value=1" for "started".
    bool IsStarted();
    /// Sets StopFlag under Lock, releases Lock, then sends "stop"; true without sending when not initialized.
    bool Stop();
    /// Resets the calibration mode, stops, then sends "exit"; the result of "exit".
    bool Exit();
    /// Sends the blocking "wait" (headless tools): returns when the output has ended or was stopped.
    bool Wait();
    /// Polls "wait;timeout=0" without dispatching messages; ended tells whether the output has ended.
    bool PollWait(bool& ended);
    /// Polls until the output has ended, dispatching the GUI's messages between polls.
    bool WaitPolling(std::chrono::milliseconds interval = std::chrono::milliseconds(2));
    /// Under-runs since "start" (key "xrunproc"); 0 when the command fails or the value is no integer.
    int GetXRuns();
    /// Under-runs since "start" with their split into the server's own xruns (key "server") and late blocks
    /// (key "late"); a count that fails or is no integer reads 0.
    XRunCounts GetXRunCounts();
    /// Prepares the epoch store's recording and sends "start"; epochLength 0 takes the epoch length of
    /// the store, a negative one the engine buffer size. Throws VxError before sending when invalid.
    bool Start(int epochLength);
    /// The current sound driver.
    std::string GetDriver() const;
    /// Names the epoch store that Start prepares (owned by the main window; null for none).
    void SetEpoches(TQDEpoches* epoches);
    /// Names the main window's run side used by the set-ups and the streaming (null for none).
    void SetRunHost(IRunHost* host);

    /// Sets the engine up for a measurement or search, the trigger test or free search (InitMode);
    /// true when the engine is initialised with every filter chain. Failures are shown in the error box.
    bool Init(int mode);
    /// Loads one plug-in into a channel's chain (hi-pass first for an output's position 3); an empty
    /// file means the FFT filter plug-in. Throws VxError for the chain's own failures.
    bool LoadPlugin(int channel, const std::string& section, int position, bool input, const std::string& file);

    /// Prepares the output: row -1 the sequence from the stimulus counter on, row >= 0 that stimulus
    /// looped, row -2 free search. Failures exit the engine and are shown in the error box.
    bool Prepare(int row);
    /// Loads one presentation of the stimulus row on the trigger and every stimulus track; throws VxError.
    void LoadStim(int row, bool withOffset, int loopCount);
    /// Keeps at least ten presentations queued on the trigger track; false while more are left to load.
    bool LoadStimuli();
    /// Loads the silent looping buffers of free search on every stimulus track; throws VxError.
    void LoadFreeSearchStim();
    /// Loads the looping trigger of the trigger test; false (engine exited, nothing shown) on failure.
    bool PrepareTriggerTest();
    /// Plays another stimulus row of a search (pausing and clearing a running engine).
    bool Restart(int row);
    /// Routes the electrode (-1 none) to the monitor output.
    bool SetMonitor(int electrode);

    /// Sets up the free-search envelope, period and noise band; throws VxError for invalid timing.
    void InitFreeSearch(const std::vector<int>& tracks);
    /// Makes the calibration noise (length 0: FFTLen samples) and swaps it in under Lock.
    void MakeCalibrationSignal(float low, float high, int randomPhases, int length);
    /// Swaps in a ready calibration signal with its level under Lock; both players start it anew.
    void SetCalibrationSignal(common::vaf signal, float level);
    /// Engine thread: writes the free-search bursts and their trigger pulses into the output buffers.
    void SoundFreeSearchSignalGenerator(const RNVBuffers& buffers) noexcept;
    /// Engine thread: plays the calibration noise on the first buffer.
    void CalibrationSignalProc(const RNVBuffers& buffers) noexcept;
    /// Engine thread: raises a clip flag when a buffer exceeds full scale.
    void SoundClipDetector(const RNVBuffers& buffers) noexcept;

    /// Finds the available maximum level of every stimulus output in file-to-file mode.
    bool SearchMaxLevels();
    /// Engine thread: records the largest absolute sample per track; a failure is kept for SearchMaxLevels.
    void MaxSearch(const RNVBuffers& buffers) noexcept;
    /// Refuses stimulus levels above MaxLevels; throws VxError.
    void CheckMaxLevels();

    /// Sets the engine up for the level calibration of an output column and starts it.
    bool InitCalibration(int output, bool withReferenceMic);
    /// Sets the engine up for the FFT editor; the calibration plug-in's filter function, null on failure.
    FilterFunction InitSpectralCalibration(int output, int type);
    /// The filter function of the current spectral calibration set-up (null after Exit).
    FilterFunction CalibrationFilterFunction() const;

    /// Reads the sound settings and checks them against the engine's drivers and channels; strict reads
    /// show failures in the error box and mark the settings as read, others report to the debug output.
    bool ReadSettings(bool strict, bool force);
    /// Writes the channel roles of HWChannels into the sound-settings section and the driver's own section
    /// (the previous driver's roles move into its own section first, when it has none yet).
    void WriteSettings();
    /// The section that keeps one driver's channel roles: the sound-settings section's name + " (<driver>)".
    std::string DriverRolesSection(const std::string& driver) const;
    /// Gives HWChannels the roles stored for the current driver (its own section, else the sound-settings
    /// section when that names it); roles that no longer fit its channels are left out.
    void RestoreDriverRoles();
    /// Selects a driver of DriverList and reads its channels; throws VxError on failure.
    void SetDriver(const std::string& name);
    /// Fills HWChannels with the current driver's channels (column = hardware index); false on failure.
    bool ReadChannels();
    /// Adds the driver and, when set, the client name to the parameters of an "init".
    CommandParams& AddDriverParams(CommandParams& params) const;
    /// Asks the engine for the driver's channel names into the given lists (either may be null).
    bool GetChannels(const std::string& driver, std::vector<std::string>* inputs, std::vector<std::string>* outputs);

    /// Section of "calibration.ini" that holds the output's calibration value.
    std::string GetCalibrationSection(const std::string& channel);
    /// Calibration value of the output in dB; 0 when missing or no number.
    double GetCalibrationValue(const std::string& channel);
    /// Writes the calibration value of an output column of HWChannels; throws VxError beyond the row.
    void SetCalibrationValue(int column, double value);
    /// Calibration value of the n-th stimulus output of UsedChannels; 0 beyond them.
    double GetCalibrationValueN(int n);
    /// The equalisation of the output: its filter section name, or the impulse response's name.
    std::string GetEqualisation(const std::string& channel);
    /// Writes the equalisation name of an output column of HWChannels; throws VxError beyond the row.
    void SetEqualisation(int column, const std::string& name);
    /// Equalisation of the n-th stimulus output of UsedChannels; "" beyond them.
    std::string GetEqualisationN(int n);
    /// Name of the output's in-situ input; "" when it is not among the inputs.
    std::string GetInSituInput(const std::string& outputName);
    /// Input column of the output's in-situ input; -1 when none.
    int GetInSituInputChannel(const std::string& outputName);
    /// The "filters.ini" section of the output's probe microphone; "" without in-situ input.
    std::string GetProbeMicSection(const std::string& outputName);
    /// Sets the output's in-situ input; a name empty after trimming deletes the entry.
    void SetInSituInput(const std::string& outputName, const std::string& inputName);

    std::vector<std::string> InputNames;   ///< input names of the current driver (hardware order)
    std::vector<std::string> OutputNames;  ///< output names of the current driver (hardware order)
    int TriggerIn = -1;                    ///< trigger input column from the settings, -1 none
    int TriggerOut = -1;                   ///< trigger output column from the settings, -1 none
    int MonitorOut = -1;                   ///< monitor output column from the settings, -1 none
    int MicIn = -1;                        ///< reference microphone column from the settings, -1 none
    std::vector<int> ChannelsIn;           ///< electrode input columns from the settings
    std::vector<int> ChannelsOut;          ///< stimulus output columns from the settings
    std::vector<int> OutputColumns;        ///< hardware indices of the run's stimulus outputs
    std::vector<int> OutputTracks;         ///< engine tracks of the stimulus outputs
    int TriggerOutTrack = -1;              ///< engine track of the trigger output
    int MonitorTrack = -1;                 ///< engine track of the monitor output
    int TriggerInTrack = -1;               ///< engine input position of the trigger input
    QDRNVHWChannels HWChannels;            ///< all channels of the current driver with their roles
    QDRNVHWChannels UsedChannels;          ///< channels of the current engine set-up
    std::string LastError;                 ///< "error" of the last failed reply
    std::vector<std::string> DriverList;   ///< drivers reported by "getdrivers"
    std::string DriverName;                ///< current sound driver
    std::string ClientName;                ///< name of the engine's JACK client ("" = the engine's default)
    std::vector<int> TemplateOutputs;      ///< the document's output selection
    std::vector<int> TemplateInputs;       ///< the document's input selection
    std::vector<int> ProbeMicOrder;        ///< output index of each probe microphone (input order)
    std::atomic<int> CalibrationMode{0};   ///< 0 none, 1 level, 2 spectral calibration
    int EqualisationLength = -1;
    int EqualisationMethod = 1;            ///< 1 FFT filter plug-in, else convolution plug-in
    int FFTLen = 0;                        ///< FFT length of the filter plug-ins
    bool AllowEqDiffLengths = false;
    bool ShowFFTPlugins = false;
    common::vaf CalibrationSignal;         ///< calibration noise
    float CalibrationSignalLevel = 0;      ///< its level in dB
    std::string LogFile;                   ///< engine log file
    bool ShowTracks = false;
    bool ShowMixer = false;
    bool SettingsRead = false;             ///< a strict settings read succeeded
    bool SaveProbeMic = false;
    int TriggerSamples = 0;                ///< device samples of one trigger pulse
    int TriggerDelay = 0;                  ///< trigger latency plus plug-in latency in samples
    float SampleRate = 0;                  ///< default sample rate from the settings
    float SampleRateDivider = 0;           ///< default sample-rate divider from the settings
    double TriggerLatency = 0;             ///< seconds
    bool FreeSearchContinuous = false;
    int FreeSearchStimLengthMs = 0;
    int FreeSearchPreStimLengthMs = 0;
    int FreeSearchRepetitionPeriodMs = 0;
    int FreeSearchRampLengthMs = 0;
    std::atomic<std::int64_t> FreeSearchPosition{0};  ///< samples played by the free-search generator
    std::atomic<float> FreeSearchFrequency{1000};      ///< Hz, 0 for noise
    float TriggerAttenuation = 1.0f;       ///< linear factor for the trigger output
    std::recursive_mutex Lock;             ///< guards StopFlag changes and the real-time state (try_lock on engine threads)
    std::atomic<bool> StopFlag{false};     ///< set by Stop and UnloadEngine, cleared by "start"
    std::string SoundSettingsSection = "SoundSettings";
    int EngineBufferSize = 0;              ///< engine buffer length in samples
    int TotalRecOffset = 0;
    std::vector<double> TriggerSignal;     ///< trigger track buffer of one presentation
    std::vector<double> StimulusSignal;    ///< one output's buffer of one presentation
    std::vector<int> LevelParameterIndices;  ///< registry index of each stimulus output's level parameter
    int NextSequenceIndex = 0;             ///< next presentation of the sequence to load
    std::vector<int> TrackLoad;            ///< buffers queued per output track at the last "trackload"
    std::vector<double> LevelSearchPeaks;  ///< largest absolute sample per track of the level search
    std::vector<double> MaxLevels;         ///< available maximum level in dB per stimulus output
    std::int64_t CalibrationSignalPos = 0;   ///< read position of the calibration player (under Lock)
    std::int64_t FreeSearchPeriod = 0;       ///< burst repetition period in samples
    common::vaf FreeSearchWindow;            ///< envelope of one burst
    std::int64_t FreeSearchWindowPos = -1;   ///< position in the envelope, -1 between bursts (under Lock)
    std::int64_t FreeSearchTriggerPos = -1;  ///< samples of the current trigger pulse, -1 between pulses
    std::int64_t FreeSearchNoisePos = 0;     ///< read position in CalibrationSignal for the noise
    float FreeSearchCurrentFrequency = 1000; ///< frequency latched at the start of a burst

private:
    struct LibraryCloser {
        void operator()(void* handle) const;
    };

    bool Execute(const std::string& text, bool showError, std::string* reply, bool pump);
    // Shows the message in the main window's error box and counts it.
    void ShowError(const std::string& message);
    // Shows the message unless an error box was shown since the count was shownBefore: a failure that
    // was already named keeps its one box.
    void ShowFirstError(int shownBefore, const std::string& message);
    void CheckOutputNames(const char* method, int column, const std::string* usedName);
    int UsedOutputColumn(int n, const char* method);
    // The name of the n-th used output ("" when there is none).
    std::string UsedOutputName(int n);
    // Loads the filter chain of the n-th used output into the engine channel.
    bool LoadOutputEqualisation(int channel, int n);
    // Refuses an impulse response of the output that holds no samples or one that is no finite number
    // (nothing to check on the FFT path or without a response).
    void CheckImpulseResponse(const std::string& name, const std::string& output);
    int FindInSituInput(const std::string& outputName, const char* method, std::string& input);
    bool IsListedDriver(const std::string& name) const;
    IRunHost& Host() const;
    std::unique_lock<std::recursive_mutex> LockUnlessStopped();
    void Check(bool ok, const std::string& text);
    void CheckSameList(const std::vector<int>& a, const std::vector<int>& b, const char* sizeCode,
                       const char* entryCode, const char* method);
    void AddProcedure(CommandParams& params, const char* key, const void* procedure);
    void AddLogFile(CommandParams& params);
    double RunSampleRate();
    int BufferSamples() const;
    std::vector<int> CheckOutputs(int mode);
    // Opens the device at the rate with the first of the outputs and closes it again; a refusal throws
    // VxError naming the rate and the engine's reason.
    void CheckDeviceRate(double rate, const std::vector<int>& outputs);
    // "The sound engine refused to set up the sound driver at <rate> Hz, the sample rate of the loaded
    // template: <reason>".
    static std::string RateRefusal(double rate, const std::string& reason);
    void CheckInputs(int mode, std::vector<int>& b2);
    bool LoadChains();
    void CompareOutputTracks(const char* method);
    bool ThreadChecksPass(const char* method);
    bool OutputNameMatches(int column) const;
    int PreStimulusSamples(double rate, int n) const;
    void LoadFinalDummyTrigger();
    void LoadMem(const CommandParams& params, const std::string& what);
    static void CheckLoadGain(double gain, const std::string& what, const std::string& reason);
    static std::string StimulusName(const common::TQDStimulus& stimulus);
    double StimulusGain(const common::TQDStimulus& stimulus, const common::TQDAudioData& audio, std::size_t i);
    void CheckStimulusGains();
    void RecordMaxSearchError(const std::string& text);
    bool RunLevelSearch();
    void AddCalibrationParams(CommandParams& params, double rate);
    void LoadSpectralChain(int output, int type);

    IMessagePump& pump_;
    IMainWindow& window_;
    ISettingsOwner& settings_;
    TQDEpoches* epoches_ = nullptr;
    IRunHost* host_ = nullptr;
    double freeSearchRate_ = 0;                  // sample rate of the free search (under Lock)
    std::vector<float*> generatorOutputs_;       // stimulus-output buffers of one block (under Lock)
    std::atomic<bool> maxSearchFailed_{false};
    std::string maxSearchError_;                 // guarded by Lock
    std::atomic<FilterFunction> filterFunction_{nullptr};
    std::unique_ptr<void, LibraryCloser> engineModule_;
    MurvaneCommandFn commandFunction_ = nullptr;
    std::unique_ptr<char[]> replyBuffer_;
    int errorsShown_ = 0;                        // error boxes shown, so that a failure gets only one
};

/// The larger absolute value of the buffer's largest and smallest sample (0 for no samples).
float BufferPeak(const float* samples, int frames);

/// The rising half of a Hann window, 0.5 - 0.5 cos(pi i / n); throws VxError for n = 0.
double GetHanningValue(unsigned i, unsigned n);

}  // namespace vorlix::engine
