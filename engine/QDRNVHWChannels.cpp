// Channel set with roles: look-ups, role changes and sorting by hardware index.
#include "engine/QDRNVHWChannels.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

#include "platform/core/VxError.h"

namespace vorlix::engine {

using platform::VxError;

namespace {

// True when column lies inside a row of size, comparing unsigned so negative columns fail too.
bool InRow(int column, std::size_t size) {
    // For example, column -1 becomes 4294967295 with a 32-bit unsigned, which is never below a row
    // size.
    return static_cast<unsigned>(column) < size;
}

}  // namespace

QDRNVHWChannels::QDRNVHWChannels() {
    // Clear also sets the reference microphone to -1, as the member initializer does.
    Clear();
}

void QDRNVHWChannels::Clear() {
    rows_[0].clear();
    rows_[1].clear();
    referenceMic_ = -1;
}

std::vector<QDRNVHWChannel>& QDRNVHWChannels::Row(int row) {
    // at() throws std::out_of_range, not VxError, for a row other than 0 or 1.
    return rows_.at(static_cast<std::size_t>(row));
}

const std::vector<QDRNVHWChannel>& QDRNVHWChannels::Row(int row) const {
    return rows_.at(static_cast<std::size_t>(row));
}

void QDRNVHWChannels::AddChannelName(const std::string& name, int row) {
    auto& r = Row(row);
    // The hardware index is the position at append time. The third name added to an empty row gets
    // 2.
    r.push_back(QDRNVHWChannel{name, static_cast<int>(r.size()), ctNone, false});
}

void QDRNVHWChannels::AddChannel(const QDRNVHWChannel& channel, int row) {
    // No duplicate check is made: the same channel can be appended twice, which CheckDuplicates in
    // Init looks for.
    Row(row).push_back(channel);
}

int QDRNVHWChannels::GetCount(int row) const {
    return static_cast<int>(Row(row).size());
}

std::string QDRNVHWChannels::GetChannelName(int column, int row) const {
    const auto& r = Row(row);
    if (!InRow(column, r.size())) {
        throw VxError("invalid index passed to QDRNVHWChannels::GetChannelName");
    }
    return r[static_cast<std::size_t>(column)].Name;
}

const QDRNVHWChannel& QDRNVHWChannels::GetChannel(int column, int row) const {
    const auto& r = Row(row);
    if (!InRow(column, r.size())) {
        throw VxError("invalid index passed to QDRNVHWChannels::GetChannel");
    }
    return r[static_cast<std::size_t>(column)];
}

int QDRNVHWChannels::FindChannel(const std::string& name, int row) const {
    const auto& r = Row(row);
    // Linear search that stops at the first exact match.
    for (std::size_t i = 0; i < r.size(); ++i) {
        if (r[i].Name == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// A stable sort over positions keeps channels with equal hardware indices in their old order. For
// the inputs, the reference microphone column is remapped. For example, inputs with hardware
// indices [5,2,7] and the reference at 0 give order [1,0,2], so the reference moves to column 1.
void QDRNVHWChannels::SortByHardwareIndex(int row) {
    auto& r = Row(row);
    std::vector<std::size_t> order(r.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&r](std::size_t a, std::size_t b) { return r[a].HWIndex < r[b].HWIndex; });
    std::vector<QDRNVHWChannel> sorted;
    sorted.reserve(r.size());
    int newReference = referenceMic_;
    for (std::size_t i = 0; i < order.size(); ++i) {
        sorted.push_back(r[order[i]]);
        if (row == RowInputs && referenceMic_ >= 0 && order[i] == static_cast<std::size_t>(referenceMic_)) {
            newReference = static_cast<int>(i);
        }
    }
    r = std::move(sorted);
    if (row == RowInputs) {
        referenceMic_ = newReference;
    }
}

int QDRNVHWChannels::GetChannelType(int column, int row) const {
    const auto& r = Row(row);
    if (!InRow(column, r.size())) {
        char text[128];
        // The column is printed as unsigned, so -1 shows as 4294967295.
        std::snprintf(text, sizeof text, "invalid index passed to %s (%u:%u)", "QDRNVHWChannels::GetChannelType",
                      static_cast<unsigned>(column), static_cast<unsigned>(r.size()));
        throw VxError(text);
    }
    return r[static_cast<std::size_t>(column)].Type;
}

bool QDRNVHWChannels::IsChannelType(int column, int type, int row) const {
    return GetChannelType(column, row) == type;
}

int QDRNVHWChannels::FindChannelType(int type, int row) const {
    const auto& r = Row(row);
    for (std::size_t i = 0; i < r.size(); ++i) {
        if (r[i].Type == type) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool QDRNVHWChannels::SetChannelType(int column, int type, int row) {
    auto& r = Row(row);
    // Only the upper bound is checked. A negative column is allowed and means clear the type
    // rather than set it.
    if (column >= static_cast<int>(r.size())) {
        throw VxError("invalid index passed to QDRNVHWChannels::SetChannelType");
    }
    // Monitor and trigger stay unique per row by dropping their current holder first. A negative
    // column drops the first holder of any type. For example, SetChannelType(-1, ctTrigger, 1)
    // leaves no output trigger.
    if (type == ctMonitorOutput || type == ctTrigger || column < 0) {
        const int holder = FindChannelType(type, row);
        if (holder >= 0) {
            r[static_cast<std::size_t>(holder)].Type = ctNone;
        }
    }
    if (column >= 0) {
        r[static_cast<std::size_t>(column)].Type = type;
    }
    return true;
}

// An out-of-range column is ignored silently.
void QDRNVHWChannels::SetRaw(int column, bool value) {
    auto& r = Row(RowOutputs);
    if (InRow(column, r.size())) {
        r[static_cast<std::size_t>(column)].Raw = value;
    }
}

bool QDRNVHWChannels::IsRaw(int column) const {
    const auto& r = Row(RowOutputs);
    return InRow(column, r.size()) && r[static_cast<std::size_t>(column)].Raw;
}

// Only stimulus outputs lose the raw flag; other types keep theirs. The listed columns become raw
// whatever their type, and out-of-range entries are skipped by SetRaw.
void QDRNVHWChannels::SetRawOutputs(const std::vector<int>& columns) {
    for (auto& channel : Row(RowOutputs)) {
        if (channel.Type == ctStimulusOutput) {
            channel.Raw = false;
        }
    }
    for (int column : columns) {
        SetRaw(column, true);
    }
}

// A column at or beyond the row size changes nothing, yet true is still returned.
bool QDRNVHWChannels::SetReferenceMicChannel(int column) {
    auto& r = Row(RowInputs);
    if (column < static_cast<int>(r.size())) {
        if (column >= 0) {
            // The type drops to ctNone so the reference microphone never also counts as an
            // electrode or probe microphone.
            r[static_cast<std::size_t>(column)].Type = ctNone;
        }
        // Any negative column clears the reference microphone.
        referenceMic_ = column >= 0 ? column : -1;
    }
    return true;
}

int QDRNVHWChannels::GetReferenceMicChannel() const {
    return referenceMic_;
}

bool QDRNVHWChannels::IsOutput(int column) const {
    return IsChannelType(column, ctStimulusOutput, RowOutputs);
}

bool QDRNVHWChannels::IsElectrode(int column) const {
    return IsChannelType(column, ctElectrode, RowInputs);
}

bool QDRNVHWChannels::IsProbeMic(int column) const {
    return IsChannelType(column, ctProbeMic, RowInputs);
}

// Columns gives positions in the row, while HWIndices gives the channels' hardware indices for the
// same type.
std::vector<int> QDRNVHWChannels::Columns(int type, int row) const {
    std::vector<int> result;
    const auto& r = Row(row);
    for (std::size_t i = 0; i < r.size(); ++i) {
        if (r[i].Type == type) {
            result.push_back(static_cast<int>(i));
        }
    }
    return result;
}

std::vector<int> QDRNVHWChannels::HWIndices(int type, int row) const {
    std::vector<int> result;
    for (const auto& channel : Row(row)) {
        if (channel.Type == type) {
            result.push_back(channel.HWIndex);
        }
    }
    return result;
}

// Each column goes through SetChannelType. A column beyond the row throws part-way, leaving the
// earlier columns already set.
void QDRNVHWChannels::SetTypes(const std::vector<int>& columns, int type, int row) {
    for (int column : columns) {
        SetChannelType(column, type, row);
    }
}

std::vector<int> QDRNVHWChannels::GetOutputIndices() const { return Columns(ctStimulusOutput, RowOutputs); }
std::vector<int> QDRNVHWChannels::GetOutputHWIndices() const { return HWIndices(ctStimulusOutput, RowOutputs); }
std::vector<int> QDRNVHWChannels::GetElectrodeIndices() const { return Columns(ctElectrode, RowInputs); }
std::vector<int> QDRNVHWChannels::GetElectrodeHWIndices() const { return HWIndices(ctElectrode, RowInputs); }
std::vector<int> QDRNVHWChannels::GetProbeMicIndices() const { return Columns(ctProbeMic, RowInputs); }
std::vector<int> QDRNVHWChannels::GetProbeMicHWIndices() const { return HWIndices(ctProbeMic, RowInputs); }

void QDRNVHWChannels::SetOutputs(const std::vector<int>& columns) { SetTypes(columns, ctStimulusOutput, RowOutputs); }
void QDRNVHWChannels::SetElectrodes(const std::vector<int>& columns) { SetTypes(columns, ctElectrode, RowInputs); }
void QDRNVHWChannels::SetProbeMics(const std::vector<int>& columns) { SetTypes(columns, ctProbeMic, RowInputs); }

int QDRNVHWChannels::GetMonitorChannel() const {
    return FindChannelType(ctMonitorOutput, RowOutputs);
}

// Passing -1 clears the monitor output.
void QDRNVHWChannels::SetMonitorChannel(int column) {
    SetChannelType(column, ctMonitorOutput, RowOutputs);
}

int QDRNVHWChannels::GetTriggerChannel(int row) const {
    return FindChannelType(ctTrigger, row);
}

void QDRNVHWChannels::SetTriggerChannel(int column, int row) {
    SetChannelType(column, ctTrigger, row);
}

}  // namespace vorlix::engine
