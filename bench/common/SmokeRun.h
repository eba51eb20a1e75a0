// The smoke run of the benchmarks: every benchmark once on its shortest setting (benchmarks only).
#pragma once

#include <cstdlib>

namespace vorlix::bench {

/// True when VORLIX_BENCH_SMOKE is set: the test script's run that only shows that every benchmark still
/// builds, runs and exits cleanly; its figures mean nothing.
inline bool SmokeRun() { return std::getenv("VORLIX_BENCH_SMOKE") != nullptr; }

/// The iterations a benchmark asks for, or one in the smoke run.
inline int Repeat(int iterations) { return SmokeRun() ? 1 : iterations; }

/// The least seconds a benchmark asks to run, or next to none in the smoke run.
inline double AtLeast(double seconds) { return SmokeRun() ? 1e-3 : seconds; }

}  // namespace vorlix::bench
