// Peak memory of reading matrix texts of 20 million values in three shapes, against the text's size.
#include <cmath>
#include <cstddef>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/common/PeakMemory.h"
#include "bench/common/SmokeRun.h"
#include "common/text/Lists.h"

namespace {

constexpr std::size_t kValues = 20000000;

// A bracketed matrix text of rows x columns values, each value the given text.
std::string MatrixText(std::size_t rows, std::size_t columns, const std::string& value) {
    std::string text;
    text.reserve(rows * columns * (value.size() + 1) + 2);
    text += '[';
    for (std::size_t r = 0; r < rows; ++r) {
        if (r > 0) text += ';';
        for (std::size_t c = 0; c < columns; ++c) {
            if (c > 0) text += ' ';
            text += value;
        }
    }
    return text + ']';
}

// Counters: peak memory of the parse over the text's size, the result's own share of it, and the
// rest (memory the parse needs beyond its result). Goal: peak at most 3 x the text wherever the
// doubles themselves fit in that (values of two or more characters); the rest near 0 for any shape.
void ParseShape(benchmark::State& state, std::size_t rows, const std::string& value) {
    const std::size_t columns = kValues / rows;
    const std::string text = MatrixText(rows, columns, value);
    std::size_t parsed = 0;
    for (auto _ : state) {
        parsed = vorlix::common::ParseMatrixValues(text, "Level").values.size();
    }
    const double textMiB = static_cast<double>(text.size()) / (1 << 20);
    const double resultMiB = static_cast<double>(parsed * sizeof(double)) / (1 << 20);
    const double peakMiB = vorlix::bench::PeakMiB([&] {
        benchmark::DoNotOptimize(vorlix::common::ParseMatrixValues(text, "Level"));
    });
    state.counters["text_MiB"] = textMiB;
    state.counters["peak_to_text"] = peakMiB / textMiB;
    state.counters["result_to_text"] = resultMiB / textMiB;
    state.counters["rest_to_text"] = (peakMiB - resultMiB) / textMiB;
}

void BM_OneRowOfDigits(benchmark::State& state) { ParseShape(state, 1, "7"); }
void BM_OneColumnOfDigits(benchmark::State& state) { ParseShape(state, kValues, "7"); }
void BM_SquareOfDigits(benchmark::State& state) {
    ParseShape(state, static_cast<std::size_t>(std::sqrt(static_cast<double>(kValues))), "7");
}
void BM_OneRowOfLevels(benchmark::State& state) { ParseShape(state, 1, "62.5"); }

BENCHMARK(BM_OneRowOfDigits)->Unit(benchmark::kMillisecond)->Iterations(vorlix::bench::Repeat(1));
BENCHMARK(BM_OneColumnOfDigits)->Unit(benchmark::kMillisecond)->Iterations(vorlix::bench::Repeat(1));
BENCHMARK(BM_SquareOfDigits)->Unit(benchmark::kMillisecond)->Iterations(vorlix::bench::Repeat(1));
BENCHMARK(BM_OneRowOfLevels)->Unit(benchmark::kMillisecond)->Iterations(vorlix::bench::Repeat(1));

}  // namespace

BENCHMARK_MAIN();
