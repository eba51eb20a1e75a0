// Fuzz target: filter-section lines through parsing and interpolation; only VxError may come out.
#include "plugin/eq/FilterSection.h"

#include "platform/core/VxError.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The input is split on '\n', starting from one empty line: an input without a newline gives
    // one line and a trailing newline adds an empty last line.
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') {
            lines.emplace_back();
        } else {
            lines.back().push_back(static_cast<char>(data[i]));
        }
    }
    try {
        const auto points = vorlix::plugin::ParseFilterSection(lines, [](bool, float) {});
        // The points are interpolated for a 512-point FFT at 44100 Hz; any exception other than
        // VxError escapes and is reported by the fuzzer.
        vorlix::plugin::InterpolateGains(points, 44100.0f, 512);
    } catch (const vorlix::platform::VxError&) {
    }
    return 0;
}
