// What the effect leaves for its display window: layout, caption, visibility, gains and spectra with change flags.
#pragma once

#include <string>
#include <vector>

namespace vorlix::plugin {

/// Values the effect writes under its filter lock from any thread; the window's own thread takes them.
struct DisplayState {
    unsigned fftlen = 512;              ///< FFT length of the series layout
    float sampleRate = 44100.0f;        ///< sample rate of the series layout
    bool layoutChanged = false;         ///< the series must be laid out again
    std::string caption;                ///< window caption (the section name)
    bool captionChanged = false;        ///< the caption changed
    bool visible = true;                ///< the window is shown
    bool visibleChanged = false;        ///< visibility changed
    std::vector<float> gains;           ///< the filter gains, one per point
    bool gainsChanged = false;          ///< the gains changed
    std::vector<float> pre;             ///< scaled input magnitudes, one per point
    std::vector<float> post;            ///< scaled output magnitudes, one per point
    bool spectraChanged = false;        ///< new spectra arrived
};

}  // namespace vorlix::plugin
