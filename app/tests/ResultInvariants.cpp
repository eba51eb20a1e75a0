// What holds for a measurement whatever the user did before: spikes stored once, inside the recorded epochs
// at the document's rate, an epoch file of whole epochs, and a saved result that reads back as it was.
#include "ResultInvariants.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <sstream>
#include <tuple>

#include "common/model/MeasurementSettings.h"
#include "common/model/ResultEpoches.h"

namespace vorlix::app::test {

namespace {

// Fields are joined by single spaces, so channel 0, epoch 3, position 120 and cluster -1 give "0 3
// 120 -1"; the keys then sort as strings, not numerically ("10 ..." before "2 ..."), which is
// enough because every key list here is sorted the same way.
std::string Key(int channel, int epoch, int position, int cluster) {
    return std::to_string(channel) + " " + std::to_string(epoch) + " " + std::to_string(position) + " " +
           std::to_string(cluster);
}

// Counts every direct child node that pugixml iterates, not only elements of one name.
int ChildCount(const pugi::xml_node& node) {
    return static_cast<int>(std::distance(node.children().begin(), node.children().end()));
}

}  // namespace

std::vector<std::string> SpikeKeys(const common::TQDSpikes& spikes) {
    std::vector<std::string> keys;
    for (int c = 0; c < spikes.GetChannelCount(); ++c) {
        for (const common::TQDSpike& s : spikes.GetChannelSpikes(c)) {
            keys.push_back(Key(s.Channel, s.EpocheIndex, s.SpikePosition, s.Cluster));
        }
    }
    // Sorted so that two key lists can be compared with == and fed to std::set_difference in
    // Differences, which needs sorted ranges.
    std::sort(keys.begin(), keys.end());
    return keys;
}

std::vector<std::string> DuplicateSpikes(const common::TQDSpikes& spikes) {
    std::vector<std::string> lines;
    for (int c = 0; c < spikes.GetChannelCount(); ++c) {
        // The seen set is fresh for each channel, so equal epoch and position on two channels are
        // no duplicate; the cluster is not part of the identity, so one spike stored in two
        // clusters counts as stored twice, and each further copy adds another line.
        std::set<std::tuple<int, int>> seen;
        for (const common::TQDSpike& s : spikes.GetChannelSpikes(c)) {
            if (!seen.emplace(s.EpocheIndex, s.SpikePosition).second) {
                lines.push_back("channel " + std::to_string(c) + " epoch " + std::to_string(s.EpocheIndex) +
                                " position " + std::to_string(s.SpikePosition) + " stored twice");
            }
        }
    }
    return lines;
}

std::vector<std::string> SpikesOutsideEpochs(const common::TQDSpikes& spikes, int epochs, int samples) {
    std::vector<std::string> lines;
    for (int c = 0; c < spikes.GetChannelCount(); ++c) {
        for (const common::TQDSpike& s : spikes.GetChannelSpikes(c)) {
            // The ranges are half-open: with 10 epochs of 500 samples, epoch 10 or position 500 is
            // reported, while epoch 9 at position 499 passes.
            if (s.EpocheIndex < 0 || s.EpocheIndex >= epochs || s.SpikePosition < 0 || s.SpikePosition >= samples) {
                lines.push_back("channel " + std::to_string(c) + " epoch " + std::to_string(s.EpocheIndex) +
                                " position " + std::to_string(s.SpikePosition) + " outside " + std::to_string(epochs) +
                                " epochs of " + std::to_string(samples) + " samples");
            }
        }
    }
    return lines;
}

std::string RateMismatch(const common::TQDSpikes& spikes, const pugi::xml_node& root) {
    const pugi::xml_node node = root.child("Settings");
    // A document without Settings reports no mismatch.
    if (!node) {
        return {};
    }
    common::MeasurementSettings settings;
    try {
        // A settings read that throws becomes the returned text instead of leaving the check.
        settings = common::ReadMeasurementSettings(node, false, spikes.GetDivider());
    } catch (const std::exception& error) {
        return std::string("the document's settings do not read: ") + error.what();
    }
    // The tolerance is relative to the document's rate: at 20000 Hz, only a difference above
    // 0.00002 Hz counts.
    if (std::abs(spikes.GetSampleRate() - settings.SpikeSampleRate()) > 1e-9 * settings.SpikeSampleRate()) {
        std::ostringstream out;
        out << "spikes detected at " << spikes.GetSampleRate() << " Hz in a document of " << settings.SpikeSampleRate()
            << " Hz";
        return out.str();
    }
    return {};
}

std::string EpochFileMismatch(const std::string& path, int done, std::uint64_t epochBytes, bool partAllowed) {
    std::error_code error;
    // The error_code overload keeps a missing file from throwing; it is judged below instead.
    const std::uintmax_t bytes = std::filesystem::file_size(path, error);
    if (error) {
        // A missing file passes only when no epoch is done.
        return done == 0 ? std::string() : "no epoch file, " + std::to_string(done) + " epochs done";
    }
    // With epochBytes 0 there are no whole epochs and every byte is the remainder, so only done 0
    // passes, with an empty file or with partAllowed.
    const std::uint64_t whole = epochBytes == 0 ? 0 : bytes / epochBytes;
    const std::uint64_t part = epochBytes == 0 ? bytes : bytes % epochBytes;
    // With 1000-byte epochs and 3500 bytes, whole is 3 and part is 500: done 3 passes only with
    // partAllowed, and done 4 fails either way.
    if (whole == static_cast<std::uint64_t>(done) && (part == 0 || partAllowed)) {
        return {};
    }
    return "epoch file of " + std::to_string(bytes) + " bytes (" + std::to_string(whole) + " epochs of " +
           std::to_string(epochBytes) + " bytes and " + std::to_string(part) + " bytes more), " +
           std::to_string(done) + " epochs done";
}

ResultContent ContentOf(common::MeasurementDocument& doc, const common::TQDSpikes& spikes, const std::vector<int>& sequence) {
    ResultContent content;
    // Settings are keyed by element name with their text only, so a later child of the same name
    // overwrites an earlier one and attributes are not compared.
    for (pugi::xml_node child : doc.Root().child("Settings").children()) {
        content.settings[child.name()] = child.text().get();
    }
    content.sequence = sequence;
    // The done epochs are counted with the same call as in ReadSavedResult, so the two contents
    // compare alike.
    content.done = common::CountXMLEpoches(doc, true);
    content.spikes = SpikeKeys(spikes);
    return content;
}

ResultContent ReadSavedResult(const std::string& file) {
    common::MeasurementDocument doc;
    doc.Load(file);
    const pugi::xml_node root = doc.Root();
    ResultContent content;
    for (pugi::xml_node child : root.child("Settings").children()) {
        content.settings[child.name()] = child.text().get();
    }
    // The stored sequence is read with its length taken from the number of AllStimuli children.
    content.sequence = common::ReadStimulusSequence(root, ChildCount(root.child("AllStimuli")));
    content.done = common::CountXMLEpoches(doc, true);
    // Spikes from both lists go into one key list, so a spike that moved between the lists still
    // compares equal.
    for (const char* list : {"Spikes", "NonSelectedSpikes"}) {
        for (pugi::xml_node spike : root.child("Result").child(list).children("Spike")) {
            const pugi::xml_node group = spike.child("SpikeGroup");
            // Saved numbers are 1-based and are shifted to the 0-based keys of SpikeKeys: Channel
            // 1 and EpocheIndex 4 become "0 3 ..."; a spike without SpikeGroup gets cluster -1.
            content.spikes.push_back(Key(spike.child("Channel").text().as_int() - 1,
                                         spike.child("EpocheIndex").text().as_int() - 1,
                                         spike.child("SpikePosition").text().as_int() - 1,
                                         group ? group.text().as_int() - 1 : -1));
        }
    }
    // Sorted for the same reason as SpikeKeys, so Differences can compare the lists.
    std::sort(content.spikes.begin(), content.spikes.end());
    return content;
}

std::vector<std::string> Differences(const ResultContent& expected, const ResultContent& actual,
                                     const std::vector<std::string>& ignored) {
    std::vector<std::string> lines;
    // Only the settings of expected are checked, so a setting found only in actual is never
    // reported.
    for (const auto& [name, value] : expected.settings) {
        if (std::find(ignored.begin(), ignored.end(), name) != ignored.end()) {
            continue;
        }
        const auto found = actual.settings.find(name);
        const std::string other = found == actual.settings.end() ? "(none)" : found->second;
        if (other != value) {
            lines.push_back("setting " + name + ": " + value + " became " + other);
        }
    }
    // The sequence is compared as a whole; the line gives both lengths but not where the order
    // first differs.
    if (expected.sequence != actual.sequence) {
        lines.push_back("the sequence of " + std::to_string(expected.sequence.size()) + " presentations became one of " +
                        std::to_string(actual.sequence.size()) + " or changed order");
    }
    if (expected.done != actual.done) {
        lines.push_back(std::to_string(expected.done) + " epochs done became " + std::to_string(actual.done));
    }
    if (expected.spikes != actual.spikes) {
        std::vector<std::string> lost;
        std::vector<std::string> gained;
        // Both key lists are sorted, as set_difference needs; duplicates count by multiplicity,
        // and only the first lost and first new key are shown.
        std::set_difference(expected.spikes.begin(), expected.spikes.end(), actual.spikes.begin(), actual.spikes.end(),
                            std::back_inserter(lost));
        std::set_difference(actual.spikes.begin(), actual.spikes.end(), expected.spikes.begin(), expected.spikes.end(),
                            std::back_inserter(gained));
        lines.push_back(std::to_string(expected.spikes.size()) + " spikes became " + std::to_string(actual.spikes.size()) +
                        " (" + std::to_string(lost.size()) + " lost" + (lost.empty() ? "" : ", first " + lost.front()) +
                        "; " + std::to_string(gained.size()) + " new" + (gained.empty() ? "" : ", first " + gained.front()) +
                        "; channel epoch position cluster)");
    }
    return lines;
}

}  // namespace vorlix::app::test
