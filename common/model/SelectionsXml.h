// The analysis windows' selections in a result: Clusters, ParameterWindows and PSTH, written and read.
#pragma once

#include <vector>

#include <pugixml.hpp>

#include "common/model/Selections.h"

namespace vorlix::common {

/// Replaces Clusters of the Result element: one Cluster per window with X, Y and Channels, each
/// Channel with Active and one Selection (X0, X1, Y0, Y1, Active) per slot.
void WriteClusters(pugi::xml_node result, const std::vector<ClusterWindowSelection>& windows);

/// Replaces ParameterWindows of the Result element: one ParameterWindow with X and Y per window.
void WriteParameterWindows(pugi::xml_node result, const std::vector<ParameterWindowSelection>& windows);

/// Replaces PSTH of the Result element: Channels with one Channel per channel holding the signal and
/// noise windows (Selection_X0 ... NoiseSelection_Active).
void WritePSTH(pugi::xml_node result, const std::vector<PSTHChannelSelection>& channels);

/// WriteClusters, WriteParameterWindows and WritePSTH in this order.
void WriteSelections(pugi::xml_node result, const ResultSelections& selections);

/// Most cluster windows, and most parameter windows, that a result may restore: far more than fit on
/// any screen, few enough that opening them all takes seconds.
inline constexpr int kMaxStoredWindows = 100;

/// Every child of Result/Clusters by position, whatever its name. More than kMaxStoredWindows throw
/// VxError "Result holds <n> cluster windows (at most 100 can be opened)".
std::vector<StoredClusterWindow> ReadClusters(const pugi::xml_node& result);

/// Every child of Result/ParameterWindows by position. More than kMaxStoredWindows throw VxError
/// "Result holds <n> parameter windows (at most 100 can be opened)".
std::vector<ParameterWindowSelection> ReadParameterWindows(const pugi::xml_node& result);

/// Every child of Result/PSTH/Channels by position.
std::vector<StoredPSTHChannel> ReadPSTH(const pugi::xml_node& result);

}  // namespace vorlix::common
