// The engine's under-runs since "start", split by where they came from.
#pragma once

#include <string>

namespace vorlix::engine {

/// Under-runs of a run: the audio server's own xruns and the blocks the engine was late with.
struct XRunCounts {
    int total = 0;   // all under-runs (key "xrunproc")
    int server = 0;  // the server's or device's own xruns, which no lateness of the engine caused
    int late = 0;    // blocks the engine had not ready when the device needed them

    /// The message that stops a run after too many under-runs, with their split.
    std::string StopMessage() const {
        return "A buffer underrun error occurred. The measurement was stopped! Check your hardware! (xruns of the "
               "audio server: " +
               std::to_string(server) + ", blocks late from the engine: " + std::to_string(late) + ")";
    }
};

}  // namespace vorlix::engine
