// A set of sound-device channels with their roles: row 0 inputs, row 1 outputs, reference microphone.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "engine/QDRNVHWChannel.h"

namespace vorlix::engine {

/// Channels of one driver or of one engine set-up, addressed by column (position in its row) and row.
///
/// Types 2 (monitor) and 3 (trigger) occur at most once per row; the reference microphone is an input
/// of type 0. The set has no lock: engine threads read the used set only while no one changes it.
class QDRNVHWChannels {
public:
    /// Makes an empty set.
    QDRNVHWChannels();

    /// Empties both rows and clears the reference microphone.
    void Clear();
    /// Appends a channel with this name, hardware index = the row's size before, type 0, not raw.
    void AddChannelName(const std::string& name, int row);
    /// Appends a copy of the channel.
    void AddChannel(const QDRNVHWChannel& channel, int row);
    /// Number of channels in the row.
    int GetCount(int row) const;
    /// Name of the channel; throws VxError for a column beyond the row.
    std::string GetChannelName(int column, int row) const;
    /// First column whose name equals name exactly (with case), -1 when none.
    int FindChannel(const std::string& name, int row) const;
    /// The channel record; throws VxError for a column beyond the row.
    const QDRNVHWChannel& GetChannel(int column, int row) const;
    /// Sorts the row by hardware index; the reference microphone stays on its physical channel.
    void SortByHardwareIndex(int row);

    /// Type of the channel; throws VxError "invalid index passed to ... (column:size)" beyond the row.
    int GetChannelType(int column, int row) const;
    /// True when the channel has that type (throws like GetChannelType).
    bool IsChannelType(int column, int type, int row) const;
    /// First column of that type, -1 when none.
    int FindChannelType(int type, int row) const;
    /// Sets the type; types 2 and 3 and a negative column first drop the row's holder of the type to 0.
    bool SetChannelType(int column, int type, int row);

    /// Sets the raw flag of an output column; nothing out of range.
    void SetRaw(int column, bool value);
    /// Raw flag of an output column; false out of range.
    bool IsRaw(int column) const;
    /// Clears the raw flag of every stimulus output, then sets it for the listed output columns.
    void SetRawOutputs(const std::vector<int>& columns);

    /// Makes an input the reference microphone (its type drops to 0); -1 clears; beyond the row: nothing.
    bool SetReferenceMicChannel(int column);
    /// Column of the reference microphone, -1 none.
    int GetReferenceMicChannel() const;

    /// True when the output column is a stimulus output.
    bool IsOutput(int column) const;
    /// True when the input column is an electrode.
    bool IsElectrode(int column) const;
    /// True when the input column is a probe microphone.
    bool IsProbeMic(int column) const;

    /// Columns of the stimulus outputs.
    std::vector<int> GetOutputIndices() const;
    /// Hardware indices of the stimulus outputs.
    std::vector<int> GetOutputHWIndices() const;
    /// Columns of the electrode inputs.
    std::vector<int> GetElectrodeIndices() const;
    /// Hardware indices of the electrode inputs.
    std::vector<int> GetElectrodeHWIndices() const;
    /// Columns of the probe-microphone inputs.
    std::vector<int> GetProbeMicIndices() const;
    /// Hardware indices of the probe-microphone inputs.
    std::vector<int> GetProbeMicHWIndices() const;

    /// Makes each listed output column a stimulus output.
    void SetOutputs(const std::vector<int>& columns);
    /// Makes each listed input column an electrode.
    void SetElectrodes(const std::vector<int>& columns);
    /// Makes each listed input column a probe microphone.
    void SetProbeMics(const std::vector<int>& columns);

    /// Column of the monitor output, -1 none.
    int GetMonitorChannel() const;
    /// Makes the output column the monitor output (-1 clears it).
    void SetMonitorChannel(int column);
    /// Column of the row's trigger channel, -1 none.
    int GetTriggerChannel(int row) const;
    /// Makes the column the row's trigger channel (-1 clears it).
    void SetTriggerChannel(int column, int row);

private:
    std::vector<QDRNVHWChannel>& Row(int row);
    const std::vector<QDRNVHWChannel>& Row(int row) const;
    std::vector<int> Columns(int type, int row) const;
    std::vector<int> HWIndices(int type, int row) const;
    void SetTypes(const std::vector<int>& columns, int type, int row);

    std::array<std::vector<QDRNVHWChannel>, 2> rows_;
    int referenceMic_ = -1;
};

}  // namespace vorlix::engine
