# Vector strength and Rayleigh p of phase sets computed with numpy: one set per input line, "R p" per output line.
import sys

import numpy as np

with open(sys.argv[1]) as sets, open(sys.argv[2], "w") as out:
    for line in sets:
        phases = np.array([float(v) for v in line.split()])
        n = phases.size
        r = abs(np.mean(np.exp(2j * np.pi * phases)))
        p = np.exp(np.sqrt(1 + 4 * n + 4 * (n * n - (n * r) ** 2)) - (1 + 2 * n))
        out.write("%.17g %.17g\n" % (r, p))
