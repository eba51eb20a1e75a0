// What holds for a measurement whatever the user did before: spikes stored once, inside the recorded epochs
// at the document's rate, an epoch file of whole epochs, and a saved result that reads back as it was.
#pragma once

#include <pugixml.hpp>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/model/MeasurementDocument.h"
#include "common/model/TQDSpikes.h"

namespace vorlix::app::test {

/// Every spike of the store as "channel epoch position cluster", sorted.
std::vector<std::string> SpikeKeys(const common::TQDSpikes& spikes);

/// The spikes stored more than once (same channel, epoch and position), one line each.
std::vector<std::string> DuplicateSpikes(const common::TQDSpikes& spikes);

/// The spikes outside the epochs 0 .. epochs - 1 or outside an epoch's samples, one line each.
std::vector<std::string> SpikesOutsideEpochs(const common::TQDSpikes& spikes, int epochs, int samples);

/// Empty when the store detects at the rate of the document's Settings, else what differs.
std::string RateMismatch(const common::TQDSpikes& spikes, const pugi::xml_node& root);

/// Empty when the epoch file holds `done` whole epochs of epochBytes each; else what it holds. A file that
/// ends in part of an epoch passes when partAllowed, if its whole epochs are the done ones.
std::string EpochFileMismatch(const std::string& path, int done, std::uint64_t epochBytes, bool partAllowed);

/// What a result is made of: its settings, its presentation sequence, the epochs marked done, its spikes.
struct ResultContent {
    std::map<std::string, std::string> settings;
    std::vector<int> sequence;
    int done = 0;
    std::vector<std::string> spikes;
};

/// The content of the document in memory with the store's spikes and the sequence.
ResultContent ContentOf(common::MeasurementDocument& doc, const common::TQDSpikes& spikes, const std::vector<int>& sequence);

/// The content of a saved result file (its spikes as SpikeKeys gives them).
ResultContent ReadSavedResult(const std::string& file);

/// What differs between two contents, one line each; settings named in ignored are not compared.
std::vector<std::string> Differences(const ResultContent& expected, const ResultContent& actual,
                                     const std::vector<std::string>& ignored = {});

}  // namespace vorlix::app::test
