// Clip flags of the recorded inputs, mapped to electrodes and kept pending until the display takes them.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/QDRNVHWChannels.h"
#include "platform/abi/engine_abi.h"

namespace vorlix::app {

/// The clip flags of one engine set-up. The recorded buffers follow the used input row; only electrode
/// inputs (by channel type) have a strip, so the trigger input or a probe microphone never lights one.
/// Flags of later blocks are OR-ed into the pending flags until the GUI takes them, so none is lost.
class ClipFlags {
public:
    /// No electrode.
    ClipFlags() = default;
    ClipFlags(const ClipFlags&) = delete;
    ClipFlags& operator=(const ClipFlags&) = delete;

    /// Maps the used input row's columns to electrode numbers (the k-th electrode column is electrode
    /// k) and clears the pending flags. GUI thread, while no engine callback runs.
    void SetChannels(const engine::QDRNVHWChannels& used);
    /// Number of electrodes of the set-up.
    int ElectrodeCount() const;

    /// Engine thread: tests every recorded buffer (clipped when its largest sample is 1 or more or its
    /// smallest -1 or less) and adds the flags of clipped electrodes to the pending ones. Never blocks.
    void Record(const RNVBuffers& buffers) noexcept;
    /// GUI thread: the pending flag of every electrode, cleared in the same step.
    std::vector<bool> Take();
    /// True when some electrode's flag is pending.
    bool IsPending() const;
    /// GUI thread: true when a block was recorded since the last call (its flags are then to be shown,
    /// clipped or not); cleared in the same step.
    bool TakeRecorded();

private:
    std::vector<int> electrodeOfTrack_;
    int electrodes_ = 0;
    std::unique_ptr<std::atomic<std::uint64_t>[]> pending_;
    std::size_t words_ = 0;
    std::atomic<bool> recorded_{false};
};

}  // namespace vorlix::app
