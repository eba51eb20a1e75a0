// The stimulus set: parameters, all stimuli at all level rows, and the loaded sound files.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include <pugixml.hpp>

#include "common/model/TQDAudioData.h"
#include "common/model/TQDStimulus.h"
#include "common/stimparams/QDStimParameters.h"
#include "common/text/Types.h"

namespace vorlix::common {

/// The stimulus side of a measurement, read from the Parameters, Stimuli and AllStimuli elements of a
/// template or result. GUI thread only; every failure throws VxError and keeps what was read before.
class TQDStimuli {
public:
    /// Load mode: a template; AllStimuli is rebuilt from Stimuli and the level matrix.
    static constexpr int kModeTemplate = 0;
    /// Load mode: a result opened for review; sound files are neither checked nor loaded.
    static constexpr int kModeReview = 1;
    /// Most presentations (AllStimuli entries x StimulusRepetition) one measurement may plan: about seven
    /// hours at four presentations a second. Every presentation gets an Epoche entry in the document.
    static constexpr int64_t kMaxPresentations = 100000;

    /// Sample rate of the measurement in Hz; every sound file must have it (set by the loader).
    double SampleRate = 0;
    /// Number of used stimulus outputs.
    int32_t UsedOutputs = 0;
    /// Columns of the level matrix (1 or UsedOutputs).
    int32_t LevelColumns = 0;
    /// Repetitions of the stimulus list (set by the loader).
    int32_t StimulusRepetition = 1;
    /// Non-zero: random presentation order (set by the loader).
    int32_t RandomMode = 0;
    /// The stimulus parameters and their distinct values.
    QDStimParameters Parameters;
    /// One entry per AllStimuli element, in document order.
    std::vector<TQDStimulus> Stimuli;
    /// The loaded sound files, each once.
    std::vector<TQDAudioData> AudioData;
    /// Some stimulus of the last read has no RMS.
    bool RMSMissing = false;

    /// Empties the registry, the stimulus list and the loaded sound files.
    void Clear();
    /// "AllStimuli".
    static std::string GetAllStimuliNodeName();

    /// Reads a document (mode 0 template, 1 result for review, any other a result); maxSeconds is the
    /// longest allowed sound (EpocheLength - PreStimulus).
    void LoadFromXML(pugi::xml_node root, double maxSeconds, int usedOutputs, int mode);
    /// Fills the registry from the Parameters element.
    void ReadParameters(const pugi::xml_node& parameters);
    /// Rebuilds AllStimuli of a template (second empty), or appends the stimuli of a second document
    /// to Stimuli and their entries for every level row to AllStimuli.
    void ExpandStimuliByLevels(pugi::xml_node root, const pugi::xml_node& second);
    /// Reads a template as LoadFromXML does in template mode, but leaves the (emptied) AllStimuli element
    /// without entries: the stimulus list is read from Stimuli and the level matrix. Returns what appends
    /// the entries the full read would have left; it needs the document's Stimuli element unchanged.
    std::function<void()> LoadTemplate(pugi::xml_node root, double maxSeconds, int usedOutputs);
    /// Appends entries for further level rows (matrix by columns: one column, or LevelColumns) to
    /// AllStimuli; a single column gives its value to every level column.
    void AddLevels(pugi::xml_node root, const vved& columns);
    /// Builds the stimulus list from AllStimuli and loads the sound files.
    void ReadAllStimuli(pugi::xml_node allStimuli, double maxSeconds, int mode);
    /// The loaded file of exactly that name (the first one), or null.
    const TQDAudioData* FindAudioData(const std::string& path) const;
    /// Loads a sound file with the RMS columns of its stimulus (or an empty matrix) and appends it.
    void LoadAudioData(const std::string& path, const vved& rmsColumns);

private:
    // The distinct values of one parameter for look-ups while stimuli are read.
    struct DistinctValues;
    // The stimuli to expand by the level rows and the element that takes their entries.
    struct Expansion;

    Expansion PlanExpansion(pugi::xml_node root, const pugi::xml_node& second);
    // Appends the planned entries; with a working folder, each entry's FileName as reading it makes it.
    static void AppendEntries(const Expansion& plan, const std::string* workingFolder);
    std::vector<DistinctValues> BeginReading(int count);

    static void AppendExpandedStimulus(pugi::xml_node allStimuli, const pugi::xml_node& stimulus,
                                       const std::vector<std::string>& levelTexts);
    void CheckPresentations(int64_t entries) const;
    // Reads one entry; levels, when given, holds per parameter the text that stands in for the element's.
    void ReadStimulus(pugi::xml_node element, const std::vector<const std::string*>* levels, int j,
                      double maxSeconds, int mode, std::vector<DistinctValues>& distinct,
                      const std::string& workingFolder);

    // Position of each loaded file's name in AudioData, for the entries indexed so far.
    mutable std::unordered_map<std::string, std::size_t> audioIndex_;
    mutable std::size_t audioIndexed_ = 0;
};

/// Makes the FileName of every Stimulus of the root's Stimuli absolute against the base folder;
/// absolute and Windows names stay. Throws VxError "Invalid subnode name in Stimuli: <name>".
void ExpandStimulusFileNames(pugi::xml_node root, const std::string& baseFolder);

}  // namespace vorlix::common
