// The main window's measurement documents: loading templates and results, appending, reading epochs
// back, saving results and the result folders.
#include <QApplication>
#include <QCursor>
#include <QStatusBar>

#include <filesystem>
#include <fstream>

#include "app/TformQuandor.h"
#include "app/core/EnableRules.h"
#include "common/mat/MatWriter.h"
#include "common/model/DocumentXml.h"
#include "common/model/QDSpikeParameters.h"
#include "common/model/ResultDocument.h"
#include "common/model/ResultEpoches.h"
#include "common/model/SelectionsXml.h"
#include "common/text/IniNumbers.h"
#include "common/text/Numbers.h"
#include "common/text/XmlTools.h"
#include "platform/core/Paths.h"
#include "platform/core/Prompter.h"
#include "platform/core/VxError.h"
#include "windows/TformSetParameters.h"

namespace vorlix::app {

namespace {

// Shown before " - " and the document's file name in every caption this file sets, and alone once
// the document is cleared.
constexpr const char* kProgramName = "Vorlix";

// Restores the cursor and hides the wait window when a load or a saving ends in any way.
class BusyCursor {
public:
    // Qt stacks override cursors, so the one set here is taken back by exactly one restore in the
    // destructor. The wait window is hidden there as well, so an early return or an exception in a
    // load or a save leaves neither behind.
    explicit BusyCursor(TformQuandor& window) : window_(window) { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() {
        window_.HideWait();
        QApplication::restoreOverrideCursor();
    }
    // Copying is refused so that no second destructor restores the override cursor twice.
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    TformQuandor& window_;
};

// Builds one value per channel in channel order; for example, two channels give {threshold 0,
// threshold 1}. A store with no channels gives an empty vector.
std::vector<double> Thresholds(const engine::TQDEpoches& epoches) {
    std::vector<double> values;
    for (int c = 0; c < epoches.GetChannelCount(); ++c) {
        values.push_back(epoches.GetThreshold(c));
    }
    return values;
}

}  // namespace

// The main window's own document functions, reached by the command line.
class OwnDocumentCommands : public IDocumentCommands {
public:
    // Each call is forwarded to the main window. Only loading a result and saving catch
    // exceptions: LoadResult rethrows a failed epoch check, and saving can throw from writing.
    explicit OwnDocumentCommands(TformQuandor& window) : window_(window) {}
    bool LoadTemplate(const std::string& file) override { return window_.LoadTemplate(file); }
    bool AppendMeasurement(const std::string& file) override { return window_.AppendMeasurement(file); }
    bool LoadResult(const std::string& file) override {
        try {
            // A result whose epochs fail the check has already been cleared when the exception
            // arrives here, so returning false leaves no document behind.
            return window_.LoadResult(file);
        } catch (const std::exception& error) {
            window_.ShowError(error.what());
            return false;
        }
    }
    bool SaveResult(bool silent) override {
        try {
            // SaveResult reports IDCANCEL when no windows exist or no file name was chosen, so
            // only IDYES counts as saved.
            return window_.SaveResult(silent) == platform::IDYES;
        } catch (const std::exception& error) {
            window_.ShowError(error.what());
            return false;
        }
    }
    bool DocumentActive() const override { return window_.OwnDocumentActive(); }
    bool EpochsUndone() const override { return window_.OwnEpochsUndone(); }

private:
    TformQuandor& window_;
};

std::unique_ptr<IDocumentCommands> MakeOwnDocumentCommands(TformQuandor& window) {
    return std::make_unique<OwnDocumentCommands>(window);
}

common::MeasurementDocument& TformQuandor::Document() { return xml; }

// A document counts as active while its root node is present. ClearDocument empties the tree,
// which makes this false.
bool TformQuandor::OwnDocumentActive() const { return !xml.Root().empty(); }

bool TformQuandor::OwnEpochsUndone() const {
    // CountXMLEpoches takes a non-const document, hence the cast. Only counts are read here.
    auto& doc = const_cast<common::MeasurementDocument&>(xml);
    try {
        // The first count covers epochs marked done and the second covers all entries. With 40 of
        // 100 done, the epochs count as undone. A document the counter cannot read counts as
        // having none undone.
        return common::CountXMLEpoches(doc, true) < common::CountXMLEpoches(doc, false);
    } catch (const std::exception&) {
        return false;
    }
}

// ---- loading ---------------------------------------------------------------------------------------------

bool TformQuandor::LoadTemplate(const std::string& file) {
    // Cancel on the save question keeps the current document. Yes and No both go on to load.
    if (AskSaveChanges() == platform::IDCANCEL) {
        return false;
    }
    // A freshly loaded document has had nothing appended, and btnRunClick reads this flag when a
    // run continues.
    Appended = false;
    if (!LoadMeasurement(file, common::kLoadTemplate)) {
        return false;
    }
    SetState(rsTemplate);
    setWindowTitle(QString::fromStdString(std::string(kProgramName) + " - " + xml.FileName()));
    return true;
}

// Unlike LoadMeasurement, which reports its own failures, a failed epoch check leaves this method
// as an exception, after the document has been cleared.
bool TformQuandor::LoadResult(const std::string& file) {
    if (AskSaveChanges() == platform::IDCANCEL) {
        return false;
    }
    Appended = false;
    if (!LoadMeasurement(file, common::kLoadResult)) {
        return false;
    }
    try {
        // Compares the document's stored epochs against the thresholds just loaded, one per input
        // channel.
        common::CheckXMLEpoches(xml, Thresholds(Epoches));
    } catch (...) {
        // The half-loaded result is dropped before rethrowing, so the window never keeps a result
        // whose epochs failed the check.
        ClearDocument();
        throw;
    }
    // A result's epoch file lies in the result's own folder. LoadEpoches reads it from ResultPath,
    // so this path must be set before any epochs are read back.
    ResultPath = platform::IncludeTrailingSlash(platform::ExtractFileDir(xml.FileName()));
    Epoches.SetResultPath(ResultPath);
    setWindowTitle(QString::fromStdString(std::string(kProgramName) + " - " + xml.FileName()));
    SetState(rsResult);
    return true;
}

// Used in three modes. A template is read from file with engine settings. A result is read from
// file without requiring engine settings or channel checks. A reread rebuilds the model from the
// tree already in memory, under its own file name. On failure the document is cleared, the error
// is shown, and false is returned.
bool TformQuandor::LoadMeasurement(const std::string& file, int mode) {
    if (!WindowsExist()) {
        return false;
    }
    // Review controls stay off during a load; LoadEpoches turns them on again with the last epoch
    // index.
    if (hooks_.setReviewControls) {
        hooks_.setReviewControls(false, -1);
    }
    // Created before ShowWait, so every return and every exception below hides the wait window
    // again.
    BusyCursor busy(*this);
    ShowWait("Loading measurement, please wait...");
    // A reread ignores the file argument and reuses the loaded document's name, which then also
    // labels any error.
    const std::string name = mode == common::kLoadReread ? xml.FileName() : platform::AbsolutePath(file);
    bool thresholdMissing = false;
    try {
        ClearMeasurement();
        // Engine settings are read at most once for templates and rereads; a result alone needs
        // none of them.
        if (mode != common::kLoadResult && !Engine.SettingsRead && !Engine.ReadSettings(true, false)) {
            ClearDocument();
            return false;
        }
        // A reread keeps the tree in memory, for example the one AppendMeasurement has just
        // extended, instead of reading the file again.
        if (mode != common::kLoadReread) {
            if (!std::filesystem::is_regular_file(name)) {
                throw platform::VxError("File '" + name + "' not found");
            }
            // The spike lists stay text until the model reads them, so that no tree of all spikes is built.
            xml.Load(name, common::MeasurementDocument::HeldLists::Spikes);
            // Stimulus file names in the document are taken relative to the document's own folder.
            common::ExpandStimulusFileNames(xml.Root(), platform::ExtractFileDir(name));
        }
        const pugi::xml_node settings = common::CheckDocumentRoot(xml.Root(), name, mode != common::kLoadTemplate);
        // Only the exact text "1" selects in-situ mode. When the document's mode differs from the
        // window's, the mode is switched, and settings depending on it are read again, except for
        // results.
        const bool inSitu = std::string(settings.child("InSitu").text().get()) == "1";
        if (inSitu != IsInSituMode()) {
            SetInSituMode(inSitu, false);
            if (mode != common::kLoadResult && !Engine.ReadSettings(true, false)) {
                ClearDocument();
                return false;
            }
        }
        // Used when the document gives no divider for the sample rate; 1 keeps the rate undivided.
        const double dividerDefault = common::ReadIniDouble(*Ini, "Settings", "SampleRateDeviderDefault", 1);
        common::LoadedMeasurement loaded =
            common::LoadMeasurementModel(xml, name, mode, dividerDefault, Spikes, stimuli_);
        const common::MeasurementSettings& s = loaded.Settings;
        // The trigger offset shifts every recorded epoch; it must leave some of the epoch to record.
        if (mode != common::kLoadResult && !(Engine.TriggerLatency < s.EpocheLength)) {
            throw platform::VxError("'TriggerLatency' must be below 'EpocheLength'");
        }
        Epoches.EpocheLength = s.EpocheLength;
        Epoches.PreStimulus = s.PreStimulus;
        Epoches.TriggerDistance = s.RepetitionPeriodSamples;
        // Only templates and rereads get channel positions; after loading a result both lists stay
        // empty.
        Engine.TemplateOutputs.clear();
        Engine.TemplateInputs.clear();
        if (mode != common::kLoadResult) {
            // A mismatch between the hardware output indices and the engine's output channels is
            // only reported; the positions are still checked against the hardware count.
            const int outputs = static_cast<int>(Engine.HWChannels.GetOutputIndices().size());
            if (outputs != static_cast<int>(Engine.ChannelsOut.size())) {
                ShowMessage("error A TformQuandor::LoadMeasurement");
            }
            common::CheckChannelPositions(s.OutputPositions, outputs, "OutputChannels");
            const int inputs = static_cast<int>(Engine.HWChannels.GetElectrodeIndices().size());
            if (inputs != static_cast<int>(Engine.ChannelsIn.size())) {
                ShowMessage("error A TformQuandor::LoadMeasurement");
            }
            common::CheckChannelPositions(s.InputPositions, inputs, "InputChannels");
            Engine.TemplateOutputs = s.OutputPositions;
            Engine.TemplateInputs = s.InputPositions;
        }
        // The epoch store gets one channel per input and EpochSamples samples per channel.
        const int m = s.InputCount();
        Epoches.SetSize(m, s.EpochSamples);
        for (int i = 0; i < m; ++i) {
            // Thresholds stored in the document win. Otherwise each channel i reads the ini key
            // "Threshold_i"; for example, if "Threshold_1" is missing, channel 1 gets 0.4 and the
            // warning below is shown.
            double value = 0.4;
            if (s.Thresholds) {
                value = (*s.Thresholds)[static_cast<std::size_t>(i)];
            } else {
                const std::string key = "Threshold_" + std::to_string(i);
                thresholdMissing = thresholdMissing || !Ini->ValueExists("Settings", key);
                value = common::ReadIniDouble(*Ini, "Settings", key, 0.4);
            }
            SetThreshold(i, value, false);
        }
        if (hooks_.stimulusCaption) {
            hooks_.stimulusCaption("Stimuli");
        }
        if (hooks_.prepareWindows) {
            hooks_.prepareWindows(m);
        }
        // A template has no presentations yet; results and rereads take over the sequences loaded
        // with the model.
        if (mode != common::kLoadTemplate) {
            stimSequence_ = std::move(loaded.StimSequence);
            RepetitionSequence = std::move(loaded.RepetitionSequence);
        } else {
            RepetitionSequence.clear();
        }
        // Runs after the threshold loop and the window preparation, and before the evaluation
        // channels are set.
        RestoreWindows(m, mode == common::kLoadTemplate);
        // Runs backwards so that channel 0 is the last one set and stays selected.
        for (int i = m - 1; i >= 0; --i) {
            SetEvaluationChannel(i);
        }
        UpdateParamWindows();
    } catch (const std::exception& error) {
        // Any failure in the steps above leaves no document. The message names the file, which for
        // a reread is the document's own name.
        ClearDocument();
        ShowError(name + ": " + error.what());
        return false;
    }
    // The warning is given only after a load that succeeded.
    if (thresholdMissing) {
        ShowWarning("At least one threshold was never specified and set to 0.4 as default");
    }
    ProcessMessages();
    // A freshly loaded document has nothing to save.
    SetModified(false, false);
    if (stimuli_.RMSMissing && Ini->ReadBool("Settings", "ShowRMSWarning", true)) {
        // The answer from WarnRMSMissing is stored as the setting, so whether the warning shows
        // again depends on it.
        Ini->WriteBool("Settings", "ShowRMSWarning", WarnRMSMissing());
    }
    return true;
}

// Nothing of the document stays: no measurement, no document to save, no marker, and the caption and the
// enable rules of state 0 (after a failed load, and when free search replaces the measurement).
void TformQuandor::ClearDocument() {
    ClearMeasurement();
    xml.Clear();
    SetModified(false, true);
    setWindowTitle(kProgramName);
}

// Rebuilds the windows a saved result recorded. Cluster windows are found by spike parameter ids,
// parameter windows by parameter names, and PSTH selections per channel. A template with no stored
// cluster window gets one default window.
void TformQuandor::RestoreWindows(int channels, bool isTemplate) {
    const pugi::xml_node result = xml.Root().child("Result");
    if (result) {
        const common::QDSpikeParameters parameters;
        for (const common::StoredClusterWindow& stored : common::ReadClusters(result)) {
            // Stored ids are turned back into indices of the spike parameter list, the reverse of
            // CollectSelections.
            const int x = parameters.IndexOf(stored.X);
            const int y = parameters.IndexOf(stored.Y);
            const std::size_t before = ClusterWindows.size();
            CreateClusterWindow(x, y, channels);
            // When no window was created, or it has no widget, there is nothing to apply the
            // stored axes and channel selections to.
            if (ClusterWindows.size() == before || ClusterWindows.back().window == nullptr) {
                continue;
            }
            QWidget& window = *ClusterWindows.back().window;
            if (hooks_.clusterRestoreAxes) {
                hooks_.clusterRestoreAxes(window, stored);
            }
            if (hooks_.clusterGetSelections && hooks_.clusterSetSelections) {
                std::vector<common::ClusterChannelSelection> selections = hooks_.clusterGetSelections(window);
                // The window's current selections are the base: stored channels are applied on top
                // of them and the result is written back.
                common::ApplyStoredClusterChannels(stored, selections);
                hooks_.clusterSetSelections(window, selections);
            }
        }
        for (const common::ParameterWindowSelection& stored : common::ReadParameterWindows(result)) {
            // A window is created only when both stored names are found among the loaded stimulus
            // parameters.
            if (const auto indices = common::ResolveParameterWindow(stored, stimuli_.Parameters)) {
                CreateParamWindow(indices->first, indices->second);
            }
        }
        if (hooks_.psthGetSelections && hooks_.psthSetSelections) {
            std::vector<common::PSTHChannelSelection> selections = hooks_.psthGetSelections();
            common::ApplyStoredPSTH(common::ReadPSTH(result), channels, selections);
            hooks_.psthSetSelections(selections);
        }
    }
    // Default axes come from the ini, falling back to Peak1 against Peak2.
    if (isTemplate && ClusterWindowList().empty()) {
        const common::QDSpikeParameters parameters;
        CreateClusterWindow(parameters.IndexOf(Ini->ReadString("Settings", "DefaultClusterX", "Peak1")),
                            parameters.IndexOf(Ini->ReadString("Settings", "DefaultClusterY", "Peak2")), channels);
    }
}

// ---- appending ---------------------------------------------------------------------------------------------

bool TformQuandor::AppendMeasurement(const std::string& file) {
    // Appending requires an enabled append action, no unsaved change, and a current result with
    // stimuli, parameters and a Result node.
    QAction* append = Action("btnAppend");
    if (append == nullptr || !append->isEnabled()) {
        ShowError("Appending data currently not possible!");
        return false;
    }
    if (modified_) {
        ShowError("Please save current measurement before appending data!");
        return false;
    }
    // Called before the root is inspected and edited below.
    xml.CompleteDeferred();
    const pugi::xml_node root = xml.Root();
    // Each of these three nodes is edited or read by the append below.
    if (!root || !root.child(common::TQDStimuli::GetAllStimuliNodeName().c_str()) || !root.child("Parameters") ||
        !root.child("Result")) {
        ShowError("Current measurement does not contain a valid result. Data cannot be appended.");
        return false;
    }
    const std::string name = platform::AbsolutePath(file);
    if (!std::filesystem::is_regular_file(name)) {
        ShowError("File to append cannot be found: " + name);
        return false;
    }
    // The caption gets " + " and the appended file's path added to it.
    setWindowTitle(windowTitle() + QString::fromStdString(" + " + name));
    try {
        common::MeasurementDocument xmlAppend;
        xmlAppend.Load(name);
        common::ExpandStimulusFileNames(xmlAppend.Root(), platform::ExtractFileDir(name));
        const pugi::xml_node second = xmlAppend.Root();
        const pugi::xml_node allStimuli = root.child(common::TQDStimuli::GetAllStimuliNodeName().c_str());
        // Counts the child nodes of the all-stimuli node, which is how each pass finds the stimuli
        // it added.
        auto count = [&] { return static_cast<int>(std::distance(allStimuli.children().begin(), allStimuli.children().end())); };
        bool added = false;
        // Turns the k stimuli added in one pass into presentations. It builds their sequence
        // starting at index oldCount and adds it to the window's sequence, to the document's
        // sequence, and to the epoch entries. Repetition numbers assume blocks of k: with k = 3
        // and six presentations, j = 0..2 give repetition 0 and j = 3..5 give repetition 1.
        auto afterPass = [&](int oldCount) {
            const int k = count() - oldCount;
            if (k <= 0) {
                return;
            }
            added = true;
            std::vector<int> sequence;
            BuildStimulusSequence(sequence, k, oldCount);
            std::vector<int> repetitions;
            for (std::size_t j = 0; j < sequence.size(); ++j) {
                stimSequence_.push_back(sequence[j]);
                repetitions.push_back(static_cast<int>(j) / k);
            }
            common::AppendStimulusSequence(root, sequence);
            common::AddXMLEpoches(xml, stimSequence_, &repetitions, RepetitionSequence);
        };
        int oldCount = count();
        const pugi::xml_node stimuli = second.child("Stimuli");
        // The first pass runs only when the appended file's Stimuli node has child nodes or text
        // of its own.
        if (stimuli && (stimuli.first_child() || common::HasOwnText(stimuli))) {
            stimuli_.ExpandStimuliByLevels(root, second);
            afterPass(oldCount);
        }
        // The count is taken again so the second pass counts only the stimuli it adds itself.
        oldCount = count();
        // Level rows the current result lacks are added for the outputs in use. The returned
        // columns are the new levels, and an empty result means none.
        const common::vved columns =
            common::AppendLevelRows(root, second, stimuli_.UsedOutputs, stimuli_.LevelColumns);
        if (!columns.empty()) {
            stimuli_.AddLevels(root, columns);
            afterPass(oldCount);
        }
        // Neither pass found anything new.
        if (!added) {
            ShowError("No new levels or stimuli found to be appended.");
            return false;
        }
    } catch (const std::exception& error) {
        ShowError(error.what());
        return false;
    }
    // The model is rebuilt from the extended tree in memory, not read from file.
    if (!LoadMeasurement("", common::kLoadReread)) {
        return false;
    }
    // The document holds the new presentations from here on, also when its epochs cannot be read back.
    Appended = true;
    SetState(rsResult);
    SetModified(true, false);
    try {
        // Epochs already recorded are read back without spike detection; the new presentations
        // have no epochs yet.
        LoadEpoches(0);
    } catch (const std::exception& error) {
        ShowError(error.what());
        return false;
    }
    return true;
}

// ---- epochs from the epoch file ----------------------------------------------------------------------------

void TformQuandor::LoadEpoches(int mode) {
    // Reads the result's epoch file back into the epoch store. Mode 0 only fills the store. Mode 1
    // also clears the spikes and detects them again. Mode 2 does the same and first writes the
    // current thresholds into each epoch entry, replacing the ones stored with it.
    if (!WindowsExist()) {
        return;
    }
    EnableEpocheTimer(false);
    const std::string path = ResultPath + engine::EpochFileName;
    // A missing file is reported before anything is cleared.
    if (!std::filesystem::is_regular_file(path)) {
        throw platform::VxError("Epoche file '" + path + "' cannot be found");
    }
    if (hooks_.setReviewControls) {
        hooks_.setReviewControls(false, -1);
    }
    const int c = Epoches.GetChannelCount();
    const int s = Epoches.GetSampleCount();
    // Without channels there is nothing to read; the store and the spikes keep what they hold.
    if (c <= 0) {
        return;
    }
    Epoches.Clear();
    if (mode != 0) {
        Spikes.Clear();
    }
    // Only epochs marked done are read, one file epoch per done entry in order.
    const int done = common::CountXMLEpoches(xml, true);
    const pugi::xml_node result = xml.Root().child("Result");
    if (!result) {
        throw platform::VxError("Invalid Result in XML result");
    }
    if (!result.child("Epoches")) {
        throw platform::VxError("Invalid Epoches in XML result");
    }
    BusyCursor busy(*this);
    ShowWait("Loading epoches, please wait...");
    std::ifstream in(path, std::ios::binary);
    const auto bytes = static_cast<std::uint64_t>(std::filesystem::file_size(path));
    // A folder's epoch file may go on past this result (a later run in the same folder): the result's
    // own epochs are its first done ones.
    common::CheckEpochFileCount(done, bytes, c, s);
    const int n = done;
    const std::vector<pugi::xml_node>& entries = xml.EpocheNodes();
    const std::vector<double> current = Thresholds(Epoches);
    // One buffer of s floats per channel. The file holds each epoch as its channels one after the
    // other, so an epoch takes c·s·4 bytes; for example, 2 channels of 1000 samples take 8000
    // bytes.
    std::vector<common::vaf> buffers(static_cast<std::size_t>(c), common::vaf(static_cast<std::size_t>(s)));
    for (int i = 0; i < n; ++i) {
        for (common::vaf& buffer : buffers) {
            // A short read ends the whole load with an error; the epochs added before it stay in
            // the store.
            if (!in.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(s * sizeof(float)))) {
                throw platform::VxError("cannto read epoche data: position exceeded");
            }
        }
        // EpocheNodes lists the epoch entries in document order, and file epoch i belongs to entry
        // i.
        const pugi::xml_node entry = entries[static_cast<std::size_t>(i)];
        if (mode == 2) {
            common::SetXMLEpocheThreshold(entry, current);
        }
        // The document counts repetitions from 1, the store from 0.
        const int repetition = entry.child("RepetitionIndex").text().as_int() - 1;
        const std::vector<double> thresholds = common::GetXMLEpocheThresholds(entry, c);
        // An epoch past the end of the presentation sequence is added with stimulus −1.
        const int stimulus = static_cast<std::size_t>(i) < stimSequence_.size() ? stimSequence_[static_cast<std::size_t>(i)] : -1;
        // A null result means the store did not take this epoch, so there is nothing to detect or
        // release.
        engine::TQDEpoche* epoch = Epoches.AddEpoche(buffers, thresholds, stimulus, repetition);
        if (epoch == nullptr) {
            continue;
        }
        if (mode != 0) {
            Spikes.DetectSpikes(*epoch);
        }
        // Only the detected spikes and the epoch's metadata stay; the sample data of each read
        // epoch is released.
        epoch->ReleaseData();
    }
    // Shows the newest epoch, then brings the analysis and cluster windows up to date once, after
    // all epochs are in.
    if (Epoches.GetEpocheCount() > 0) {
        ShowEpoche(Epoches.GetEpocheCount() - 1);
        UpdateAnalysisAndClusterWindows();
    }
    if (hooks_.setReviewControls) {
        // Review controls come back spanning epochs 0 to n−1.
        hooks_.setReviewControls(true, n - 1);
    }
}

// ---- result folders and saving -----------------------------------------------------------------------------

void TformQuandor::MakeResultFolder(const std::string& subPath) {
    // The caption is computed from the next folder name before the folder is made; ResultPath then
    // comes from the folder actually created.
    const std::string folder = ResultFolders::NextFolderName(ResultPathRoot, subPath);
    setWindowTitle(QString::fromStdString(std::string(kProgramName) + " - " + ResultFolders::ShownName(folder)));
    ResultPath = platform::IncludeTrailingSlash(resultFolders_.MakeResultFolder(ResultPathRoot, subPath));
    Epoches.SetResultPath(ResultPath);
}

// Windows without a widget are skipped. Cluster axes are stored as spike parameter ids and
// parameter window axes as stimulus parameter names. RestoreWindows maps them back when the result
// is loaded.
common::ResultSelections TformQuandor::CollectSelections() const {
    common::ResultSelections selections;
    const common::QDSpikeParameters spikeParameters;
    for (const OnDemandWindow& entry : ClusterWindows) {
        if (entry.window == nullptr) {
            continue;
        }
        common::ClusterWindowSelection cluster;
        cluster.X = spikeParameters.Ids[static_cast<std::size_t>(entry.x)];
        cluster.Y = spikeParameters.Ids[static_cast<std::size_t>(entry.y)];
        if (hooks_.clusterGetSelections) {
            cluster.Channels = hooks_.clusterGetSelections(*entry.window);
        }
        selections.Clusters.push_back(std::move(cluster));
    }
    const std::vector<std::string>& names = stimuli_.Parameters.Names;
    for (const OnDemandWindow& entry : ParamWindows) {
        if (entry.window == nullptr) {
            continue;
        }
        common::ParameterWindowSelection window;
        window.X = names[static_cast<std::size_t>(entry.x)];
        // A y index one past the last parameter stands for the response axis; for example, with 3
        // parameters, y = 3 is stored as "Response".
        window.Y = entry.y == static_cast<int>(names.size()) ? "Response" : names[static_cast<std::size_t>(entry.y)];
        selections.ParameterWindows.push_back(std::move(window));
    }
    if (hooks_.psthGetSelections) {
        selections.PSTH = hooks_.psthGetSelections();
    }
    return selections;
}

// Completes the document from the spikes, the thresholds and the window selections, chooses the
// file name, writes it, optionally exports it, and then reloads the saved file. The reload happens
// so the window holds exactly what was written. Returns IDYES once the file is written, whether or
// not the reload succeeds, and IDCANCEL when no name was chosen.
int TformQuandor::SaveResult(bool silentNewIndex) {
    if (!WindowsExist()) {
        return platform::IDCANCEL;
    }
    BusyCursor busy(*this);
    common::CompleteResultDocument(
        xml, Spikes, Epoches.GetSampleCount(), Thresholds(Epoches), CollectSelections(),
        [this](const std::string& text) { ShowWait(text); });
    // When a result file already exists, the question decides among overwriting, a new index, and
    // cancelling; cancelling yields an empty name.
    const std::string name = ResultFolders::ChooseDocumentName(ResultPath, silentNewIndex, [] {
        platform::MessageRequest request;
        request.text =
            "A result file already exists. Do you want to overwrite it (No creates a result file with a new index";
        request.icon = platform::PromptIcon::Question;
        request.buttons = platform::PromptButtons::YesNoCancel;
        return platform::CurrentPrompter().ShowMessage(request);
    });
    if (name.empty()) {
        return platform::IDCANCEL;
    }
    common::SaveResultDocument(xml, name, Ini->ReadBool("Settings", "FormatXML", false), Spikes, stimuli_,
                               [this](const std::string& text) { ShowWait(text); });
    // From here the document carries the name it was saved under, which the MAT export and the
    // reload use.
    xml.SetFileName(name);
    if (SaveMATFile) {
        // The spikes went straight into the file, not into the tree: the export reads the saved document,
        // its spike lists a piece at a time.
        common::ExportResultFile(name, name.substr(0, name.size() - 4) + ".mat");
    }
    setWindowTitle(QString::fromStdString(std::string(kProgramName) + " - " + name));
    SetModified(false, false);
    // Hidden here because the reload below opens its own wait window.
    HideWait();
    // Taken before the reload, so the views captured now can be set back once the reloaded result
    // is shown.
    const std::function<void()> restoreViews = hooks_.keepViewsOverReload ? hooks_.keepViewsOverReload() : nullptr;
    if (LoadResult(name) && restoreViews) {
        restoreViews();
    }
    return platform::IDYES;
}

void TformQuandor::DeleteUnsavedResult(bool ask) {
    // Only a folder the result folders allow deleting is removed.
    if (!resultFolders_.CanDelete(ResultPath)) {
        return;
    }
    if (ask && platform::CurrentPrompter().Question("Delete directory and raw data of unsaved measurement?") !=
                   platform::IDYES) {
        return;
    }
    // The epoch files are closed first, since they lie in the folder about to be deleted.
    Epoches.CloseFiles();
    resultFolders_.DeleteDirectory(ResultPath);
}

// ---- file actions ------------------------------------------------------------------------------------------

namespace {

// Offers XML files in the given folder and returns the first file chosen, or an empty string when
// none is.
std::string AskFile(const std::string& caption, const std::string& folder) {
    platform::FileRequest request;
    request.caption = caption;
    request.filter = "XML-file|*.xml";
    request.folder = folder;
    request.defaultExtension = "xml";
    const std::vector<std::string> files = platform::CurrentPrompter().OpenFiles(request);
    return files.empty() ? std::string() : files.front();
}

}  // namespace

void TformQuandor::btnLoadTemplateClick() {
    const std::string file = AskFile("Load measurement template", TemplatePath);
    // A cancelled dialog or a failed load leaves the stored template folder as it was.
    if (file.empty() || !LoadTemplate(file)) {
        return;
    }
    SetModified(false, false);
    // The template's folder becomes the ini's starting folder for the next template or append
    // dialog.
    Ini->WriteString("Settings", "LastTemplatePath",
                     platform::IncludeTrailingSlash(platform::ExtractFileDir(platform::AbsolutePath(file))));
}

void TformQuandor::btnLoadResultClick() {
    const std::string file = AskFile("Load measurement result", platform::AbsolutePath(ResultPathRoot));
    if (!file.empty()) {
        LoadResult(file);
    }
}

void TformQuandor::btnAppendClick() {
    // Appended files are chosen from the template folder, and a successful append stores that
    // folder back.
    const std::string file = AskFile("Append data to loaded measurement result", platform::AbsolutePath(TemplatePath));
    if (!file.empty() && AppendMeasurement(file)) {
        Ini->WriteString("Settings", "LastTemplatePath",
                         platform::IncludeTrailingSlash(platform::ExtractFileDir(platform::AbsolutePath(file))));
    }
}

// The answer is not needed here: SaveResult shows its own prompts.
void TformQuandor::btnSaveClick() { SaveResult(false); }

void TformQuandor::btnReloadEpochesClick() {
    // Reading back what is on disk is no change: the marker stays as it was (the cluster windows apply
    // their selections again while the epochs come in).
    const bool modified = modified_;
    // Mode 0 only refills the store; spikes and stored thresholds are left alone.
    LoadEpoches(0);
    if (!modified) {
        SetModified(false, false);
    }
}

void TformQuandor::btnRescanSpikesClick() {
    if (platform::CurrentPrompter().Question("Are you sure, that you want to rescan all spikes with current threshold "
                                             "(all individual epoche thresholds will be cleared)?") == platform::IDYES) {
        // Mode 2 detects spikes again and writes the current thresholds into every epoch entry.
        LoadEpoches(2);
    }
}

void TformQuandor::miAdjustSpikeLengthClick() {
    if (!WindowsExist() || SetParametersDialog == nullptr) {
        return;
    }
    // The length is shown in milliseconds with two decimals, and that rounded value is also what a
    // change is compared against. For example, 0.0015 s shows as 1.50, and entering 1.50 again
    // changes nothing.
    double value = common::StrToDouble(common::FormatDouble(Spikes.GetSpikeLength() * 1000, "%.2f"));
    const double current = value;
    if (!SetParametersDialog->EditValue("Spike-Length", "ms", value, this) || value == current) {
        return;
    }
    Spikes.Clear();
    // The pre- and post-threshold parts are kept; only the length changes, converted back to
    // seconds.
    Spikes.SetSpikeWindow(Spikes.GetPreThreshold(), Spikes.GetPostThreshold(), value / 1000);
    if (hooks_.resetSpikeWindow) {
        hooks_.resetSpikeWindow();
    }
    // Spikes are detected again only while rescanning is enabled; otherwise the store stays empty
    // until a later rescan.
    if (QAction* rescan = Action("btnRescanSpikes"); rescan != nullptr && rescan->isEnabled()) {
        LoadEpoches(1);
    }
    // The spikes and their length are new: saving would write them.
    SetModified(true, false);
}

}  // namespace vorlix::app
