#!/usr/bin/python3
# Throughput of the effect's processReplacing against scipy.signal.oaconvolve with the equivalent FIR.
"""Run with Debian's python3 (numpy, scipy): compare_oaconvolve.py BUILD_DIR [SECONDS] [ROUNDS].

For each FFT length the effect filters the same noise with a smooth random gain curve; scipy convolves the
noise with the FIR of that curve (N taps, the frame's zero-phase response made causal). The two run in turn,
ROUNDS times each, and the fastest run of each counts, so that load on the machine hits both alike. Both
throughputs are printed in samples per second with their ratio.
"""
import os
import subprocess
import sys
import tempfile
import time

import numpy as np
from scipy.signal import oaconvolve

RATE = 44100
BLOCK = 512


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build/plugin"
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 60.0
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    runner = os.path.join(build, "bench", "bench_plugin_throughput")
    rng = np.random.default_rng(1)
    signal = rng.uniform(-1, 1, int(seconds * RATE)).astype(np.float32)
    print(f"{'fftlen':>7} {'plug-in Msamples/s':>19} {'oaconvolve Msamples/s':>22} {'ratio':>6} {'rel. error':>10}")
    with tempfile.TemporaryDirectory() as folder:
        source = os.path.join(folder, "in.f32")
        gains_file = os.path.join(folder, "gains.f32")
        result = os.path.join(folder, "out.f32")
        signal.tofile(source)
        for n in (512, 1024, 2048, 4096, 8192, 16384, 32768, 65536):
            gains = (0.5 + 0.4 * np.sin(np.linspace(0, 6, n // 2))).astype(np.float32)
            gains.tofile(gains_file)
            bins = np.concatenate(([0.0], gains.astype(np.float64)))
            fir = np.roll(np.fft.irfft(bins, n), n // 2).astype(np.float32)
            plugin_seconds = float("inf")
            best = float("inf")
            for _ in range(rounds):
                command = [runner, str(n), str(BLOCK), source, gains_file, result]
                plugin_seconds = min(plugin_seconds, float(subprocess.check_output(command)))
                start = time.perf_counter()
                reference = oaconvolve(signal, fir)
                best = min(best, time.perf_counter() - start)
            plugin = np.fromfile(result, dtype=np.float32)
            # The effect delays by N; the FIR's centre lies at N/2.
            a = plugin[2 * n:]
            b = reference[2 * n - n // 2: 2 * n - n // 2 + len(a)]
            error = np.sqrt(np.mean((a - b) ** 2) / np.mean(b ** 2))
            rate_plugin = len(signal) / plugin_seconds / 1e6
            rate_scipy = len(signal) / best / 1e6
            print(f"{n:>7} {rate_plugin:>19.1f} {rate_scipy:>22.1f} {rate_plugin / rate_scipy:>6.2f} {error:>10.2e}")


if __name__ == "__main__":
    main()
