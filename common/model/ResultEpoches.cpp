// Epoch bookkeeping in a result: one Epoche entry per presentation, marked done with its thresholds.
#include "common/model/ResultEpoches.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "common/model/DocumentXml.h"
#include "common/text/Lists.h"
#include "common/text/Numbers.h"
#include "common/text/XmlTools.h"
#include "platform/core/DebugOutput.h"
#include "platform/core/VxError.h"

namespace vorlix::common {

namespace {

using platform::VxError;

// The text without leading and trailing characters at or below a blank.
std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
    // The view refers to the argument's characters, so callers copy it into a std::string before a
    // temporary argument goes away, as the constructions further down do.
    return text;
}

// The Epoche at the position, or an empty node after reporting "<what> error 1/2/3".
pugi::xml_node EpocheAt(MeasurementDocument& doc, int epoch, const char* what) {
    // Error 1 means no Result, error 2 no Epoches, and error 3 a position outside the cached
    // Epoche list, including a negative one.
    const pugi::xml_node result = FindChild(doc.Root(), "Result");
    const char* code = nullptr;
    if (!result) {
        code = " error 1";
    } else if (!FindChild(result, "Epoches")) {
        code = " error 2";
    } else {
        // The position is looked up in the document's cached Epoche list rather than found by
        // walking the tree.
        const std::vector<pugi::xml_node>& nodes = doc.EpocheNodes();
        if (epoch >= 0 && static_cast<std::size_t>(epoch) < nodes.size()) return nodes[static_cast<std::size_t>(epoch)];
        code = " error 3";
    }
    // Failures are only reported; the empty node tells the caller to do nothing.
    platform::DebugOutput(std::string(what) + code);
    return {};
}

// Rebuilds the document's Epoche list when it goes out of scope, also after a failure.
class CacheRebuild {
public:
    // The destructor keeps the cached Epoche list in step with the tree when AddXMLEpoches leaves
    // early by an exception, with some entries already appended.
    explicit CacheRebuild(MeasurementDocument& doc) : doc_(doc) {}
    ~CacheRebuild() { doc_.RebuildEpocheCache(); }
    CacheRebuild(const CacheRebuild&) = delete;
    CacheRebuild& operator=(const CacheRebuild&) = delete;

private:
    MeasurementDocument& doc_;
};

}  // namespace

void AddXMLEpoches(MeasurementDocument& doc, const std::vector<int>& stimSequence, const std::vector<int>* repetitions,
                   std::vector<int>& repetitionSequence) {
    const bool appending = repetitions != nullptr;
    // AllStimuli entries deferred by a template load must exist before they are copied below.
    doc.CompleteDeferred();
    pugi::xml_node root = doc.Root();
    pugi::xml_node result = FindChild(root, "Result");
    // The guard is created before the first change to the tree, so every exit after it rebuilds
    // the cache.
    CacheRebuild rebuild(doc);
    pugi::xml_node epoches;
    if (appending) {
        if (!result) throw VxError("Result node cannot be found");
        epoches = FindChild(result, "Epoches");
    } else {
        // A new run discards the whole previous Result, including its Epoches and
        // StimulusSequence.
        if (result) root.remove_child(result);
        result = root.append_child("Result");
        epoches = result.append_child("Epoches");
    }
    if (!epoches) throw VxError("Epoches node cannot be created/found");
    const pugi::xml_node allStimuli = FindChild(root, "AllStimuli");
    if (!allStimuli) throw VxError("AllStimuli node cannot be found");

    // Presentations below this count already have an entry. Example: 10 entries and a sequence of
    // 15 give 5 added, and repetitions must then hold exactly 5 values.
    const std::size_t existing = appending ? static_cast<std::size_t>(ElementChildCount(epoches)) : 0;
    if (stimSequence.size() <= existing) throw VxError("no new epoches found");
    const std::size_t added = stimSequence.size() - existing;
    if (appending && repetitions->size() != added) throw VxError("invalid number of repetition indices passed");

    std::vector<pugi::xml_node> entries;
    for (pugi::xml_node child = allStimuli.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element) entries.push_back(child);
    }
    const long long entryCount = static_cast<long long>(entries.size());
    std::string sequenceText = "[";
    // For a new run, existing is 0, so sequenceText lists the whole sequence; an append builds the
    // text but does not write it.
    for (std::size_t i = existing; i < stimSequence.size(); ++i) {
        const int s = stimSequence[i];
        sequenceText += std::to_string(static_cast<long long>(s) + 1) + " ";
        pugi::xml_node epoche = epoches.append_child("Epoche");
        if (s < 0 || s >= entryCount) {
            throw VxError("invalid stimulus index found in stimulus sequence: " + std::to_string(s) + "/" +
                          std::to_string(entryCount));
        }
        std::string levels;
        // Each element child of the chosen AllStimuli entry is copied into the Epoche, and the
        // texts of the level elements are gathered with blanks between them.
        for (pugi::xml_node child = entries[static_cast<std::size_t>(s)].first_child(); child;
             child = child.next_sibling()) {
            if (child.type() != pugi::node_element) continue;
            const std::string_view text = ElementTextView(child);
            AppendXMLChild(epoche, child.name(), text);
            if (IsLevelElementName(child.name())) levels.append(text).push_back(' ');
        }
        // Example: level texts "60" and "70" give "[60 70]"; an entry without level elements gives
        // "[]".
        std::string level(1, '[');
        level.append(Trimmed(levels)).push_back(']');
        AppendXMLChild(epoche, "Level", level);
        AppendXMLChild(epoche, "StimIndex", std::to_string(static_cast<long long>(s) + 1));
        // In a new run, the repetition comes from the position: with 4 AllStimuli entries,
        // presentation 9 (0-based) gets 9 / 4 + 1 = 3. An append stores the given 0-based value
        // plus one.
        const long long repetition =
            appending ? static_cast<long long>((*repetitions)[i - existing]) + 1 : static_cast<long long>(i) / entryCount + 1;
        AppendXMLChild(epoche, "RepetitionIndex", std::to_string(repetition));
        AppendXMLChild(epoche, "Done", "0");
    }
    // This rebuild is needed now because ReadRepetitionSequence reads the cached list; the guard's
    // rebuild would only come at return.
    doc.RebuildEpocheCache();
    // The whole list is read, so after an append its length is checked against the full sequence.
    repetitionSequence = ReadRepetitionSequence(doc, stimSequence.size());
    // Only a new run writes the sequence, for example "[1 3 2]"; appends extend it through
    // AppendStimulusSequence.
    if (!appending) SetXMLChildValue(result, "StimulusSequence", std::string(Trimmed(sequenceText)) + "]");
}

void AppendStimulusSequence(pugi::xml_node root, const std::vector<int>& added) {
    const pugi::xml_node result = FindChild(root, "Result");
    // Example: "[1 2]" becomes "[1 2", and adding index 2 gives "[1 2 3]". A missing or empty
    // value starts from "[", and the size check keeps a blank from following the bracket.
    std::string text(Trimmed(GetXMLChildValue(result, "StimulusSequence")));
    if (text.ends_with(']')) text.pop_back();
    if (text.empty()) text.assign(1, '[');
    for (const int index : added) {
        if (text.size() > 1) text += ' ';
        text += std::to_string(static_cast<long long>(index) + 1);
    }
    SetXMLChildValue(result, "StimulusSequence", text + "]");
}

std::vector<int> ReadRepetitionSequence(MeasurementDocument& doc, std::size_t sequenceLength) {
    std::vector<int> sequence;
    const std::vector<pugi::xml_node>& nodes = doc.EpocheNodes();
    sequence.reserve(nodes.size());
    for (const pugi::xml_node& epoche : nodes) {
        // RepetitionIndex is stored 1-based and returned 0-based, so 1 is the lowest allowed
        // value.
        int32_t repetition = 0;
        if (!TryStrToInt(GetXMLChildValue(epoche, "RepetitionIndex"), repetition)) {
            throw VxError("RepetitionIndex unexpectedly not an int");
        }
        if (repetition < 1) throw VxError("'RepetitionIndex' out of range in result");
        sequence.push_back(repetition - 1);
    }
    if (sequence.size() != sequenceLength) {
        throw VxError("RepetitionSequence and StimSequence unexpectedly have different size");
    }
    return sequence;
}

std::vector<int> ReadStimulusSequence(const pugi::xml_node& root, int allStimuliCount) {
    std::vector<int32_t> values;
    ParseIndexList(values, GetXMLChildValue(FindChild(root, "Result"), "StimulusSequence"), "StimulusSequence", ' ',
                   false, true);
    std::vector<int> sequence;
    sequence.reserve(values.size());
    for (const int32_t value : values) {
        // Stored indices are 1-based and must each name an existing AllStimuli entry.
        if (value < 1 || value > allStimuliCount) throw VxError("'StimulusSequence' out of range in result");
        sequence.push_back(value - 1);
    }
    return sequence;
}

void SetXMLEpocheDone(MeasurementDocument& doc, int epoch, bool done, const std::vector<double>& thresholds) {
    const pugi::xml_node epoche = EpocheAt(doc, epoch, "SetXMLEpocheDone");
    if (!epoche) return;
    // The thresholds are written whether the entry is marked done or not.
    SetXMLEpocheThreshold(epoche, thresholds);
    SetXMLChildValue(epoche, "Done", FormatFlag(done));
    // Unmarking lowers the known-done count to this position, so the next CountXMLEpoches rescans
    // from here: known 8 and unmarking 5 gives 5. Marking done leaves the count alone, and the
    // next count picks the entry up.
    if (!done) doc.SetKnownDoneEpoches(std::min(doc.KnownDoneEpoches(), static_cast<std::size_t>(epoch)));
}

void SetXMLEpocheThreshold(MeasurementDocument& doc, int epoch, const std::vector<double>& thresholds) {
    const pugi::xml_node epoche = EpocheAt(doc, epoch, "SetXMLEpocheThreshold");
    if (epoche) SetXMLEpocheThreshold(epoche, thresholds);
}

void SetXMLEpocheThreshold(pugi::xml_node epoche, const std::vector<double>& thresholds) {
    if (!epoche) throw VxError("invalid node passed to TformQuandor::SetXMLEpocheThreshold");
    // The Thresholds child is set to the formatted list, replacing any earlier value.
    SetXMLChildValue(epoche, "Thresholds", FormatDoubleList(thresholds));
}

std::vector<double> GetXMLEpocheThresholds(const pugi::xml_node& epoche, int channelCount) {
    if (!epoche) throw VxError("invalid node passed to TformQuandor::GetXMLEpocheThresholds");
    const std::string text(Trimmed(GetXMLChildValue(epoche, "Thresholds")));
    if (text.empty()) throw VxError("epoche threshold missing");
    // Channels are matrix columns and rows are separated by ';', so "[1.5 2.5]" with channelCount
    // 2 gives {1.5, 2.5}; extra rows are ignored.
    const vved columns = ParseMatrix(text, "Thresholds");
    if (static_cast<int>(columns.size()) != channelCount) throw VxError("invalid number of Thresholds found in epoche");
    std::vector<double> thresholds;
    thresholds.reserve(columns.size());
    for (const std::vector<double>& column : columns) {
        if (column.empty()) throw VxError("invalid number of Thresholds found in epoche");
        thresholds.push_back(column.front());
    }
    return thresholds;
}

void CheckXMLEpoches(MeasurementDocument& doc, const std::vector<double>& thresholds) {
    const pugi::xml_node result = FindChild(doc.Root(), "Result");
    if (!result) throw VxError("Result node missing");
    if (!FindChild(result, "Epoches")) throw VxError("Epoches node missing");
    // All names are checked before any entry changes, so a bad name throws with nothing modified.
    for (const pugi::xml_node& epoche : doc.EpocheNodes()) {
        if (std::string_view(epoche.name()) != "Epoche") throw VxError("Invalid subnode name detected in Epoches");
    }
    for (const pugi::xml_node& epoche : doc.EpocheNodes()) {
        // Only done entries with blank Thresholds are filled; entries that are not done, or
        // already have values, keep them.
        if (IsFlagSet(ElementTextView(FindChild(epoche, "Done"))) &&
            Trimmed(ElementTextView(FindChild(epoche, "Thresholds"))).empty()) {
            SetXMLEpocheThreshold(epoche, thresholds);
        }
    }
}

int CountXMLEpoches(MeasurementDocument& doc, bool doneOnly) {
    const std::vector<pugi::xml_node>& nodes = doc.EpocheNodes();
    if (!doneOnly) return static_cast<int>(nodes.size());
    // A run marks its entries done in order: the count goes on from the entries known to be done, so
    // that asking after every epoch does not walk the whole list each time.
    std::size_t done = std::min(doc.KnownDoneEpoches(), nodes.size());
    for (; done < nodes.size(); ++done) {
        const pugi::xml_node& epoche = nodes[done];
        if (std::string_view(epoche.name()) != "Epoche") throw VxError("Invalid subnode name detected in Epoches");
        // Counting stops at the first entry not done, so later done entries are not counted.
        if (!IsFlagSet(ElementTextView(FindChild(epoche, "Done")))) break;
    }
    doc.SetKnownDoneEpoches(done);
    return static_cast<int>(done);
}

std::int64_t EpochsInFile(std::uint64_t fileBytes, int channels, int samples) {
    // Non-positive channels or samples give 0 instead of dividing by zero.
    if (channels <= 0 || samples <= 0) return 0;
    // Each value takes 4 bytes: 1,000,000 bytes with 2 channels of 1000 samples gives 250,000
    // values, then 250, then 125 epochs, with integer division dropping a partial epoch.
    return static_cast<std::int64_t>(fileBytes / 4 / static_cast<std::uint64_t>(samples) /
                                     static_cast<std::uint64_t>(channels));
}

void CheckEpochFileCount(int done, std::uint64_t fileBytes, int channels, int samples) {
    const std::int64_t stored = EpochsInFile(fileBytes, channels, samples);
    // Only too few stored epochs throw; a file with more epochs than done entries passes.
    if (stored < done) {
        throw VxError("result XML contains " + std::to_string(done) + " epoches, but audio data " +
                      std::to_string(stored));
    }
}

}  // namespace vorlix::common
