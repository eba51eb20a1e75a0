// Filters a raw float32 signal through the effect's processReplacing and prints the processing time.
#include "plugin/eq/CZbVSTEq.h"
#include "plugin/eq/FilterFunction.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Reads the whole file as raw bytes and keeps only whole floats: a 10-byte file gives 2 values,
// and the 2 trailing bytes are dropped.
std::vector<float> ReadFloats(const char* file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> values(bytes.size() / sizeof(float));
    std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(values.size() * sizeof(float)),
              reinterpret_cast<char*>(values.data()));
    return values;
}

// Minimal host callback: reports 2400 for audioMasterVersion and 0 for every other opcode.
intptr_t Host(AEffect*, int32_t op, int32_t, intptr_t, void*, float) { return op == audioMasterVersion ? 2400 : 0; }

}  // namespace

/// Usage: bench_plugin_throughput FFTLEN BLOCK INPUT.f32 GAINS.f32 OUTPUT.f32; prints the seconds spent in
/// processReplacing.
int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s FFTLEN BLOCK INPUT.f32 GAINS.f32 OUTPUT.f32\n", argv[0]);
        return 2;
    }
    const unsigned fftlen = static_cast<unsigned>(std::stoul(argv[1]));
    const int32_t block = static_cast<int32_t>(std::stol(argv[2]));
    std::vector<float> input = ReadFloats(argv[3]);
    std::vector<float> gains = ReadFloats(argv[4]);

    vorlix::plugin::CZbVSTEq eq(&Host, {false, true});
    eq.Effect()->dispatcher(eq.Effect(), effSetSampleRate, 0, 0, nullptr, 44100.0f);
    eq.Effect()->dispatcher(eq.Effect(), effSetBlockSize, 0, block, nullptr, 0.0f);
    // Maps the FFT length onto parameter 0 as (log2(fftlen) - 8) / 8, so 256 gives 0, 2048 gives
    // 0.375 and 65536 gives 1.
    eq.setParameter(0, (std::log2(static_cast<float>(fftlen)) - 8.0f) / 8.0f);
    std::size_t len = gains.size();
    // A return other than 1 ends the run with exit code 1 before any audio is processed.
    if (vorlix::plugin::FilterFunction(0, gains.data(), gains.size(), &len, nullptr) != 1) {
        std::fprintf(stderr, "gains refused\n");
        return 1;
    }
    eq.resume();

    std::vector<float> output(input.size());
    const auto start = std::chrono::steady_clock::now();
    // Steps through the input one block at a time. With 1000 samples and block 256, the calls get
    // 256, 256, 256 and 232 frames.
    for (std::size_t position = 0; position < input.size(); position += static_cast<std::size_t>(block)) {
        const auto count = std::min<std::size_t>(static_cast<std::size_t>(block), input.size() - position);
        // One channel: each call gets pointers offset to the current block in both buffers.
        float* inputs[] = {input.data() + position};
        float* outputs[] = {output.data() + position};
        eq.processReplacing(inputs, outputs, static_cast<int32_t>(count));
    }
    // Only the processing loop is timed. Reading the inputs and writing the output stay outside
    // the measurement.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::ofstream(argv[5], std::ios::binary)
        .write(reinterpret_cast<const char*>(output.data()), static_cast<std::streamsize>(output.size() * sizeof(float)));
    std::printf("%.9f\n", seconds);
    return 0;
}
