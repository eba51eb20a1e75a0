// The stimulus set: parameters, all stimuli at all level rows, and the loaded sound files.
#include "common/model/TQDStimuli.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

#include "common/model/DocumentXml.h"
#include "common/model/SampleCount.h"
#include "common/model/SoundFiles.h"
#include "common/text/Lists.h"
#include "common/text/Numbers.h"
#include "common/text/XmlChildIndex.h"
#include "common/text/XmlTools.h"
#include "platform/core/Paths.h"
#include "platform/core/VxError.h"

namespace vorlix::common {

namespace {

using platform::VxError;

// Refuses a sound file holding a sample that is no finite number: its level and gain would be none.
void CheckSamplesFinite(const TQDAudioData& audio, const std::string& stimulus) {
    // FindNonFiniteSample reports the 0-based channel and frame of the offending sample; the
    // message shows both 1-based, so channel 0, frame 0 reads as "channel 1, frame 1".
    std::size_t channel = 0;
    std::size_t frame = 0;
    if (FindNonFiniteSample(audio, channel, frame)) {
        throw VxError("Sound file '" + audio.FileName + "' of stimulus '" + stimulus +
                      "' holds a sample that is not a finite number (channel " + std::to_string(channel + 1) +
                      ", frame " + std::to_string(frame + 1) + ")");
    }
}

// The one parameter name that ReadParameters splits into level columns instead of registering as
// given.
constexpr const char* kLevelName = "Level";

// Column 0 gives "Level_1", column 1 gives "Level_2"; ReadParameters registers level columns under
// these names, and expansion writes entry children under the same names.
std::string LevelParameterName(std::size_t column) { return "Level_" + std::to_string(column + 1); }

// Throws "<name> missing" when the node has no such child, so callers get a usable node or an
// exception.
pugi::xml_node RequireChild(const pugi::xml_node& node, const char* name) {
    pugi::xml_node child = FindChild(node, name);
    if (!child) throw VxError(std::string(name) + " missing");
    return child;
}

// The Stimuli element of the root, which must hold at least one element.
pugi::xml_node RequireStimuli(const pugi::xml_node& root) {
    // Fails with "Stimuli missing" when the element is absent, and with "no Stimulus nodes found"
    // when it is empty.
    pugi::xml_node stimuli = RequireChild(root, "Stimuli");
    if (ElementChildCount(stimuli) == 0) throw VxError("no Stimulus nodes found");
    return stimuli;
}

// Any element name other than Stimulus is refused, and the name is added to the message.
void RequireStimulusName(const pugi::xml_node& element) {
    if (std::string_view(element.name()) != "Stimulus") {
        throw VxError(std::string("Invalid subnode name in Stimuli ") + element.name());
    }
}

// True for a name that becomes a valid element name and is not reserved for the level columns.
bool IsUsableParameterName(const std::string& name) {
    // "Level" itself passes. Any name starting with "Level_" (rfind at 0 is a prefix test) is
    // refused, so a user parameter cannot collide with the generated level columns.
    if (name == kLevelName) return true;
    return name.rfind("Level_", 0) != 0 && IsValidXmlName(ParameterElementName(name));
}

// The error_code overload makes a missing or unreadable path give false instead of throwing, and a
// folder counts as no file.
bool FileExists(const std::string& path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    return std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

// The absolute form of a stored sound-file name against the working folder; Windows names of old
// documents stay as they are.
std::string AbsoluteSoundFileName(const std::string& name, const std::string& workingFolder) {
    // Names that the platform treats as Windows paths are returned unchanged; all others are
    // resolved against the working folder.
    if (platform::IsWindowsPath(name)) return name;
    return platform::ResolveDocumentName(name, workingFolder);
}

// Positions of the distinct entries of one parameter's list, found by hash: an open-addressed table of
// positions into the list itself, so that no value or text is copied.
template <class T>
class DistinctIndex {
public:
    // Returned by Find for a value that is not indexed; no list position can equal it.
    static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

    // Indexes the first of each run of equal entries of the list, which must outlive the index.
    explicit DistinctIndex(const std::vector<T>& list) : list_(list) {
        // The table is sized to at least twice the entries: 10 entries give 32 slots (16 < 20, so
        // it doubles once).
        Grow(list.size());
        for (std::size_t i = 0; i < list.size(); ++i) {
            // Only the first of equal entries is put, so Find returns the earliest position of a
            // value even when the list holds it twice.
            if (Find(list[i]) == kNone) Put(i);
        }
    }

    // The position of the first indexed entry equal to the value, or kNone.
    std::size_t Find(const T& value) const {
        // Linear probing with a power-of-two mask. The loop always reaches a free slot because
        // Grow and Add keep the table at most half full.
        for (std::size_t slot = Hash(value) & mask_;; slot = (slot + 1) & mask_) {
            const std::uint32_t entry = slots_[slot];
            // Slots hold position + 1, so 0 marks an empty slot and ends the probe with no match.
            if (entry == 0) return kNone;
            if (list_[entry - 1] == value) return entry - 1;
        }
    }

    // Indexes the entry that was just appended to the list at that position.
    void Add(std::size_t position) {
        // Add does not check for duplicates; callers Find first. The table grows once it would
        // pass half full: with 16 slots, the 9th entry makes 18 > 16 and it rebuilds at 32.
        if (2 * (count_ + 1) > slots_.size()) Grow(count_ + 1);
        Put(position);
    }

private:
    // 0 and -0 are one value, as they compare equal.
    static std::size_t Hash(double value) { return std::hash<double>{}(value == 0 ? 0.0 : value); }
    // Equal texts hash alike, so a probe for a text meets every stored equal text before the first
    // free slot.
    static std::size_t Hash(const std::string& text) { return std::hash<std::string>{}(text); }

    // Put takes the first free slot after the hash slot without comparing values; deduplication is
    // left to the callers.
    void Put(std::size_t position) {
        std::size_t slot = Hash(list_[position]) & mask_;
        while (slots_[slot] != 0) slot = (slot + 1) & mask_;
        slots_[slot] = static_cast<std::uint32_t>(position + 1);
        ++count_;
    }

    // Rebuilds from the old slots' positions. count_ is reset first because each Put counts again.
    void Grow(std::size_t entries) {
        std::size_t size = 16;
        while (size < 2 * entries) size *= 2;
        // The new table starts all free and the old one is kept for the rehash below.
        std::vector<std::uint32_t> old = std::exchange(slots_, std::vector<std::uint32_t>(size, 0));
        mask_ = size - 1;
        count_ = 0;
        for (const std::uint32_t entry : old) {
            if (entry != 0) Put(entry - 1);
        }
    }

    // The indexed list is read through this reference only; entries appended later become visible
    // when Add is called with their position.
    const std::vector<T>& list_;
    std::vector<std::uint32_t> slots_;  // position + 1, 0 for a free slot
    std::size_t mask_ = 0;
    std::size_t count_ = 0;
};

}  // namespace

// One entry per parameter, filled by BeginReading: texts for a text parameter, numbers otherwise.
// The other member stays empty.
struct TQDStimuli::DistinctValues {
    std::optional<DistinctIndex<double>> numbers;
    std::optional<DistinctIndex<std::string>> texts;
};

// Resetting audioIndexed_ with the map makes the next FindAudioData index the new AudioData from
// its start.
void TQDStimuli::Clear() {
    Parameters.Clear();
    Stimuli.clear();
    AudioData.clear();
    audioIndex_.clear();
    audioIndexed_ = 0;
}

std::string TQDStimuli::GetAllStimuliNodeName() { return "AllStimuli"; }

// UsedOutputs must be set before ReadParameters, which checks the level column count against it.
// In template mode the AllStimuli element is rebuilt from Stimuli and the level rows before it is
// read; in other modes it must already exist.
void TQDStimuli::LoadFromXML(pugi::xml_node root, double maxSeconds, int usedOutputs, int mode) {
    Clear();
    const pugi::xml_node parameters = RequireChild(root, "Parameters");
    RequireChild(root, "Stimuli");
    UsedOutputs = usedOutputs;
    ReadParameters(parameters);
    if (mode == kModeTemplate) ExpandStimuliByLevels(root, pugi::xml_node());
    ReadAllStimuli(RequireChild(root, "AllStimuli"), maxSeconds, mode);
}

void TQDStimuli::ReadParameters(const pugi::xml_node& parameters) {
    // The first pass checks every element name before any parameter is registered, so a bad name
    // leaves no partial parameter set.
    if (ElementChildCount(parameters) == 0) throw VxError("no Parameter nodes found");
    ForEachElement(parameters, [](const pugi::xml_node& element) {
        if (std::string_view(element.name()) != "Parameter") throw VxError("Invalid subnode name in Parameters");
    });
    // A 1-based count used only to name a parameter whose Name is empty.
    int position = 0;
    ForEachElement(parameters, [&](const pugi::xml_node& element) {
        ++position;
        const std::string name = GetXMLChildValue(element, "Name");
        const std::string unit = GetXMLChildValue(element, "Unit");
        const bool log = IsFlagSet(GetXMLChildValue(element, "Log"));
        const bool isText = IsFlagSet(GetXMLChildValue(element, "String"));
        if (name.empty()) throw VxError("Name of parameter " + std::to_string(position) + " missing");
        if (!IsUsableParameterName(name)) throw VxError("Invalid parameter name '" + name + "'");
        // A name already registered is refused, including a second "Level", whose Level_1 would be
        // found by IndexOf.
        if (Parameters.IndexOf(name) >= 0) throw VxError("Parameter doublette detected: " + name);
        if (name != kLevelName) {
            Parameters.RegisterParameter(name, unit, log, isText);
            return;
        }
        // The level values are a matrix in which each column is one output's level list. Each
        // column becomes its own parameter.
        const std::string text = GetXMLChildValue(element, kLevelName);
        if (text.empty()) throw VxError("'Level' values missing in 'Level' parameter");
        const vved columns = ParseMatrix(text, kLevelName);
        if (columns.empty()) throw VxError("'Level' does not contain valid lavels in 'Level' parameter");
        // With UsedOutputs 2, one or two columns pass and three are refused; one column serves all
        // outputs.
        if (columns.size() != 1 && static_cast<int>(columns.size()) != UsedOutputs) {
            throw VxError("'Level' must contain either exactly one column or one column for each used output channel");
        }
        LevelColumns = static_cast<int32_t>(columns.size());
        for (std::size_t k = 0; k < columns.size(); ++k) {
            Parameters.RegisterParameter(LevelParameterName(k), unit, log, false);
            // The column becomes the parameter's value list directly, not filtered for duplicates.
            // TextValues gets one empty text per value, so both lists stay the same length.
            Parameters.Values.back() = columns[k];
            Parameters.TextValues.back().assign(columns[k].size(), std::string());
        }
    });
    // Required because PlanExpansion and the level rows rely on at least Level_1 being registered.
    if (Parameters.IndexOf(LevelParameterName(0)) < 0) throw VxError("Parameter 'Level' missing");
}

void TQDStimuli::AppendExpandedStimulus(pugi::xml_node allStimuli, const pugi::xml_node& stimulus,
                                        const std::vector<std::string>& levelTexts) {
    // Every child of the stimulus is copied by name and text into a new entry. Then Level_1 to
    // Level_n are set from the row's texts.
    RequireStimulusName(stimulus);
    pugi::xml_node entry = allStimuli.append_child("Stimulus");
    ForEachElement(stimulus,
                   [&](const pugi::xml_node& child) { AppendXMLChild(entry, child.name(), ElementTextView(child)); });
    for (std::size_t k = 0; k < levelTexts.size(); ++k) SetXMLChildValue(entry, LevelParameterName(k), levelTexts[k]);
}

struct TQDStimuli::Expansion {
    pugi::xml_node allStimuli;
    std::vector<pugi::xml_node> stimuli;
    std::vector<std::size_t> levelIndices;
    // One text per level column for every level row.
    std::vector<std::vector<std::string>> levelRows;
};

// Without a second document, AllStimuli is removed and rebuilt from the root's Stimuli. With one,
// its Stimuli are validated, copied into the root's Stimuli, and only those copies are expanded
// and appended to the existing AllStimuli.
TQDStimuli::Expansion TQDStimuli::PlanExpansion(pugi::xml_node root, const pugi::xml_node& second) {
    Expansion plan;
    if (!second) {
        RemoveChildren(root, GetAllStimuliNodeName());
        plan.allStimuli = root.append_child(GetAllStimuliNodeName().c_str());
    } else {
        plan.allStimuli = RequireChild(root, "AllStimuli");
    }
    pugi::xml_node stimuli = RequireStimuli(root);
    const pugi::xml_node added = second ? FindChild(second, "Stimuli") : pugi::xml_node();
    if (second) {
        if (ElementChildCount(added) == 0) throw VxError("no new Stimulus nodes found");
        ForEachElement(added, [&](const pugi::xml_node& element) {
            if (std::string_view(element.name()) != "Stimulus") {
                throw VxError(std::string("Invalid subnode name in new Stimuli ") + element.name());
            }
        });
    }
    const int first = Parameters.IndexOf(LevelParameterName(0));
    if (first < 0) throw VxError("Parameter 'Level' missing");
    if (Parameters.Values[static_cast<std::size_t>(first)].empty())
        throw VxError("Parameter values for 'Level' empty!");
    // Rows are limited by the shortest level column: Level_1 with 5 values and Level_2 with 4 give
    // 4 rows.
    std::size_t rows = std::numeric_limits<std::size_t>::max();
    // When LevelColumns is 0, Level_1 is still required and used.
    for (int k = 0; k < std::max(LevelColumns, 1); ++k) {
        const int index = Parameters.IndexOf(LevelParameterName(static_cast<std::size_t>(k)));
        if (index < 0) throw VxError("Parameter 'Level' missing");
        plan.levelIndices.push_back(static_cast<std::size_t>(index));
        rows = std::min(rows, Parameters.Values[static_cast<std::size_t>(index)].size());
    }
    // Refused before the document grows: every entry is presented StimulusRepetition times.
    const int64_t existing = second ? ElementChildCount(plan.allStimuli) : 0;
    const int64_t expanded = static_cast<int64_t>(ElementChildCount(second ? added : stimuli));
    // Rows are capped at kMaxPresentations + 1, so an oversized row count still fails the check
    // while the product stays small enough for int64. Example: 10 existing entries, 3 rows and 4
    // stimuli give 22.
    CheckPresentations(existing + static_cast<int64_t>(std::min<std::size_t>(rows, kMaxPresentations + 1)) * expanded);
    if (second) {
        ForEachElement(added, [&](const pugi::xml_node& element) {
            pugi::xml_node copy = stimuli.append_child("Stimulus");
            ForEachElement(element, [&](const pugi::xml_node& child) {
                AppendXMLChild(copy, child.name(), ElementTextView(child));
            });
            plan.stimuli.push_back(copy);
        });
    } else {
        ForEachElement(stimuli, [&](const pugi::xml_node& element) { plan.stimuli.push_back(element); });
    }
    // Level values are turned into text once per row, so each appended entry reuses the same
    // strings.
    plan.levelRows.assign(rows, std::vector<std::string>(plan.levelIndices.size()));
    for (std::size_t i = 0; i < rows; ++i) {
        for (std::size_t k = 0; k < plan.levelIndices.size(); ++k) {
            plan.levelRows[i][k] = DoubleToStr(Parameters.Values[plan.levelIndices[k]][i]);
        }
    }
    return plan;
}

// Rows form the outer loop: all stimuli at level row 0 come first, then all at row 1. LoadTemplate
// numbers its stimuli in this same order.
void TQDStimuli::AppendEntries(const Expansion& plan, const std::string* workingFolder) {
    for (const std::vector<std::string>& levelTexts : plan.levelRows) {
        for (const pugi::xml_node& stimulus : plan.stimuli) {
            AppendExpandedStimulus(plan.allStimuli, stimulus, levelTexts);
            if (workingFolder == nullptr) continue;
            // The sound file's name as reading the entry makes it.
            pugi::xml_node entry = plan.allStimuli.last_child();
            // Rewrites the copied FileName with the absolute name ReadStimulus used, so entry and
            // stimulus agree.
            SetXMLChildValue(entry, "FileName",
                             AbsoluteSoundFileName(GetXMLChildValue(entry, "FileName"), *workingFolder));
        }
    }
}

void TQDStimuli::ExpandStimuliByLevels(pugi::xml_node root, const pugi::xml_node& second) {
    AppendEntries(PlanExpansion(root, second), nullptr);
}

// Reads the stimuli straight from the template's Stimulus elements, taking the level texts from
// each row, and registers no AllStimuli entries yet. The returned closure appends those entries
// later, in the same order as index j here. It holds the plan, so it writes into this root's
// document and must run while that document lives.
std::function<void()> TQDStimuli::LoadTemplate(pugi::xml_node root, double maxSeconds, int usedOutputs) {
    Clear();
    const pugi::xml_node parameters = RequireChild(root, "Parameters");
    RequireChild(root, "Stimuli");
    UsedOutputs = usedOutputs;
    ReadParameters(parameters);
    auto plan = std::make_shared<Expansion>(PlanExpansion(root, pugi::xml_node()));
    for (const pugi::xml_node& stimulus : plan->stimuli) RequireStimulusName(stimulus);
    const std::size_t count = plan->levelRows.size() * plan->stimuli.size();
    std::vector<DistinctValues> distinct = BeginReading(static_cast<int>(count));
    const std::string workingFolder = platform::AbsoluteFolder("");
    // Indexed by parameter: null for ordinary parameters. For each level column it points at the
    // current row's text, which ReadStimulus uses instead of a child element.
    std::vector<const std::string*> levels(static_cast<std::size_t>(Parameters.Count()), nullptr);
    int j = 0;
    for (const std::vector<std::string>& levelTexts : plan->levelRows) {
        for (std::size_t k = 0; k < plan->levelIndices.size(); ++k) levels[plan->levelIndices[k]] = &levelTexts[k];
        for (const pugi::xml_node& stimulus : plan->stimuli) {
            ReadStimulus(stimulus, &levels, j++, maxSeconds, kModeTemplate, distinct, workingFolder);
        }
    }
    return [plan, workingFolder] { AppendEntries(*plan, &workingFolder); };
}

// Appends entries for extra level rows from the root's Stimuli. Parameters and Stimuli are left
// unchanged.
void TQDStimuli::AddLevels(pugi::xml_node root, const vved& columns) {
    const pugi::xml_node stimuli = RequireStimuli(root);
    pugi::xml_node allStimuli = RequireChild(root, "AllStimuli");
    if (columns.size() != 1 && static_cast<int>(columns.size()) != LevelColumns) {
        throw VxError("levels to add must have either one channel or number of channels of result (" +
                      std::to_string(LevelColumns) + ")");
    }
    // Only the first column's length sets the number of new rows.
    if (columns[0].empty()) throw VxError("No levels to add: nothing to do!");
    CheckPresentations(ElementChildCount(allStimuli) +
                       static_cast<int64_t>(columns[0].size()) * ElementChildCount(stimuli));
    // A single column is the level of every used output, so the entries stay complete rows.
    const std::size_t width =
        columns.size() == 1 ? static_cast<std::size_t>(std::max(LevelColumns, 1)) : columns.size();
    std::vector<std::string> levelTexts(width);
    for (std::size_t i = 0; i < columns[0].size(); ++i) {
        for (std::size_t k = 0; k < width; ++k) {
            // at() throws std::out_of_range when another column is shorter than the first.
            levelTexts[k] = DoubleToStr(columns[columns.size() == 1 ? 0 : k].at(i));
        }
        ForEachElement(
            stimuli, [&](const pugi::xml_node& stimulus) { AppendExpandedStimulus(allStimuli, stimulus, levelTexts); });
    }
}

// Divides instead of multiplying, so entries × repetitions cannot overflow. A repetition count
// below 1 counts as 1, and with 3 repetitions the limit is kMaxPresentations / 3 entries, rounded
// down.
void TQDStimuli::CheckPresentations(int64_t entries) const {
    const int64_t repetitions = std::max<int64_t>(StimulusRepetition, 1);
    if (entries <= kMaxPresentations / repetitions) return;
    throw VxError("Too many presentations: " + std::to_string(entries) + " stimuli x " + std::to_string(repetitions) +
                  " repetitions (at most " + std::to_string(kMaxPresentations) + " presentations per measurement)");
}

// Indexes each parameter's existing values, such as the level columns from ReadParameters, so
// stimuli reuse them instead of adding duplicates. Reserving count entries keeps Stimuli from
// reallocating while reading.
std::vector<TQDStimuli::DistinctValues> TQDStimuli::BeginReading(int count) {
    RMSMissing = false;
    Stimuli.clear();
    if (count == 0) throw VxError("no Stimulus nodes found");
    if (Parameters.Count() == 0) throw VxError("cannot add stimuli: no parameters available");
    CheckPresentations(count);
    // Distinct values are looked up in hash tables, so that reading stays linear in the stimuli.
    std::vector<DistinctValues> distinct(static_cast<std::size_t>(Parameters.Count()));
    for (std::size_t p = 0; p < distinct.size(); ++p) {
        if (Parameters.IsText[p]) {
            distinct[p].texts.emplace(Parameters.TextValues[p]);
        } else {
            distinct[p].numbers.emplace(Parameters.Values[p]);
        }
    }
    Stimuli.reserve(static_cast<std::size_t>(count));
    return distinct;
}

void TQDStimuli::ReadAllStimuli(pugi::xml_node allStimuli, double maxSeconds, int mode) {
    // levels is null here, so each entry must carry its own Level_n children and file name.
    std::vector<DistinctValues> distinct = BeginReading(ElementChildCount(allStimuli));
    const std::string workingFolder = platform::AbsoluteFolder("");
    int j = 0;
    ForEachElement(allStimuli, [&](const pugi::xml_node& element) {
        ReadStimulus(element, nullptr, j++, maxSeconds, mode, distinct, workingFolder);
    });
}

void TQDStimuli::ReadStimulus(pugi::xml_node element, const std::vector<const std::string*>* levels, int j,
                              double maxSeconds, int mode, std::vector<DistinctValues>& distinctValues,
                              const std::string& workingFolder) {
    RequireStimulusName(element);
    // A 1-based entry number, used in messages and as the name when Name is empty.
    const std::string subnode = std::to_string(j + 1);
    std::string name = GetXMLChildValue(element, "Name");
    if (name.empty()) name = subnode;
    std::string fileName = GetXMLChildValue(element, "FileName");
    // ".", ".." or a trailing '/' is taken as a folder, which gets its own message.
    const bool folder = fileName == "." || fileName == ".." || (!fileName.empty() && fileName.back() == '/');
    // Names shorter than two characters count as missing, for example "" or "a".
    if (fileName.size() < 2 && !folder) {
        throw VxError("FileName missing in stimulus '" + name + "', subnode " + subnode);
    }
    if (folder) {
        throw VxError("FileName '" + fileName + "' in stimulus '" + name + "', subnode " + subnode +
                      " names a folder, not a sound file");
    }
    fileName = AbsoluteSoundFileName(fileName, workingFolder);
    int64_t frames = 0;
    // In review mode the sound file is not opened, frames stay 0 and no audio is loaded.
    if (mode != kModeReview) {
        const std::string prefix = "Sound file '" + fileName + "' ";
        if (!FileExists(fileName)) {
            throw VxError(prefix + "not found specified in Stimulus '" + name + "', subnode " + subnode);
        }
        // Only AllStimuli entries get the absolute name written back; template stimuli keep
        // theirs, and AppendEntries writes it later.
        if (levels == nullptr) SetXMLChildValue(element, "FileName", fileName);
        int channels = 0;
        double rate = 0;
        const TQDAudioData* loaded = FindAudioData(fileName);
        if (loaded != nullptr && !loaded->Samples.empty()) {
            // A file loaded for an earlier stimulus passed these checks at this sample rate.
            channels = static_cast<int>(loaded->Samples.size());
            frames = static_cast<int64_t>(loaded->Samples[0].size());
            // Taking SampleRate here makes the rate check below pass for a file already loaded.
            rate = SampleRate;
        } else {
            GetSoundFileInfo(fileName, channels, frames, rate);
        }
        if (rate != SampleRate) {
            throw VxError(prefix + "has SampleRate " + DoubleToStr(rate) +
                          " (expected SampleRate: " + DoubleToStr(SampleRate) + ")");
        }
        if (channels != 1 && channels != UsedOutputs) {
            throw VxError(prefix + "has " + std::to_string(channels) +
                          " channels (expected channels: " + std::to_string(UsedOutputs) + ")");
        }
        // Compared in frames, so that a file exactly as long as the allowed time passes.
        if (frames > SecondsToSamples(maxSeconds, SampleRate)) {
            throw VxError(prefix + "too long: " + DoubleToStr(static_cast<double>(frames) / SampleRate) +
                          " seconds (maximum allowed seconds: " + DoubleToStr(maxSeconds) +
                          " ( == EpocheLength - PreStimulus))");
        }
        const std::string rmsText = GetXMLChildValue(element, "RMS");
        vved rms;
        if (!rmsText.empty()) {
            rms = ParseMatrix(rmsText, "RMS");
            // There must be one RMS column per file channel. A missing RMS text is allowed but
            // sets RMSMissing.
            if (static_cast<int>(rms.size()) != channels) throw VxError("invalid number of RMS found in for stimulus");
        } else {
            RMSMissing = true;
        }
        // Each file is read and checked for non-finite samples only once. Later stimuli naming it
        // reuse AudioData.
        if (loaded == nullptr) {
            LoadAudioData(fileName, rms);
            CheckSamplesFinite(AudioData.back(), name);
        }
    }
    const auto count = static_cast<std::size_t>(Parameters.Count());
    std::vector<double> values(count, 0.0);
    std::vector<std::string> texts(count);
    // Values are read under the element names that writing gives the parameters (blank -> '_').
    const XmlChildIndex children(element);
    for (std::size_t p = 0; p < count; ++p) {
        const std::string element = ParameterElementName(Parameters.Names[p]);
        // Read from a stimulus instead of its entry: the entry's level and file name stand in.
        std::string text;
        // Priority: the row's level text, then, for a template stimulus outside review mode, the
        // resolved file name, then the child element.
        if (levels != nullptr && (*levels)[p] != nullptr) {
            text = *(*levels)[p];
        } else if (levels != nullptr && mode != kModeReview && element == "FileName") {
            text = fileName;
        } else {
            text = children.Value(element);
        }
        auto& distinct = Parameters.Values[p];
        auto& distinctTexts = Parameters.TextValues[p];
        DistinctValues& lookup = distinctValues[p];
        // A text parameter's numeric value is its position in TextValues: a third distinct text
        // gets 2.0, pushed into Values as well, so both lists grow together.
        if (Parameters.IsText[p]) {
            std::size_t at = lookup.texts->Find(text);
            if (at == DistinctIndex<std::string>::kNone) {
                at = distinctTexts.size();
                distinct.push_back(static_cast<double>(at));
                distinctTexts.push_back(text);
                lookup.texts->Add(at);
            }
            values[p] = static_cast<double>(at);
            texts[p] = text;
            continue;
        }
        if (!TryStrToDouble(text, values[p])) {
            throw VxError("Parameter " + Parameters.Names[p] + " missing or not a float for stimulus " + name);
        }
        // A new number is appended to Values, with an empty text in TextValues to keep the lists
        // the same length.
        if (lookup.numbers->Find(values[p]) == DistinctIndex<double>::kNone) {
            distinct.push_back(values[p]);
            distinctTexts.emplace_back();
            lookup.numbers->Add(distinct.size() - 1);
        }
    }
    Stimuli.emplace_back(name, fileName, frames, std::move(values), std::move(texts));
    // Index records the entry position j, which in template mode matches the order AppendEntries
    // later writes.
    Stimuli.back().Index = j;
}

const TQDAudioData* TQDStimuli::FindAudioData(const std::string& path) const {
    // The list may have been refilled without Clear: the index is then made anew.
    if (audioIndexed_ > AudioData.size()) {
        audioIndex_.clear();
        audioIndexed_ = 0;
    }
    // Only entries appended since the last call are indexed. emplace keeps the first position of a
    // repeated file name.
    for (; audioIndexed_ < AudioData.size(); ++audioIndexed_) {
        audioIndex_.emplace(AudioData[audioIndexed_].FileName, audioIndexed_);
    }
    const auto found = audioIndex_.find(path);
    if (found == audioIndex_.end()) return nullptr;
    const TQDAudioData& audio = AudioData[found->second];
    // A position whose entry now holds another name means the list was replaced at the same or a
    // greater length. The index is rebuilt and the lookup repeats once, after which names and
    // positions match.
    if (audio.FileName == path) return &audio;
    audioIndex_.clear();
    audioIndexed_ = 0;
    return FindAudioData(path);
}

void TQDStimuli::LoadAudioData(const std::string& path, const vved& rmsColumns) {
    TQDAudioData audio;
    // ReadSoundFile fills the audio with the RMS columns, and it is appended for FindAudioData to
    // index on its next call.
    ReadSoundFile(path, rmsColumns, audio);
    AudioData.push_back(std::move(audio));
}

// Resolves every Stimulus FileName against baseFolder and writes it back. Names of zero or one
// character are written back unchanged.
void ExpandStimulusFileNames(pugi::xml_node root, const std::string& baseFolder) {
    ForEachElement(FindChild(root, "Stimuli"), [&](pugi::xml_node element) {
        if (std::string_view(element.name()) != "Stimulus") {
            throw VxError(std::string("Invalid subnode name in Stimuli: ") + element.name());
        }
        std::string fileName = GetXMLChildValue(element, "FileName");
        if (fileName.size() > 1) fileName = platform::ResolveDocumentName(fileName, baseFolder);
        SetXMLChildValue(element, "FileName", fileName);
    });
}

}  // namespace vorlix::common
