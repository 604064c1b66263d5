#!/usr/bin/env python3
"""One-separation calls of the Python module on one thread and on every CPU.

A process keeps one pool of workers, so a call with threads=0 should cost
no more than twice the call with threads=1, however often it is made. The
calls are timed in rounds, the two thread counts in turn, so that a change
of the machine's load reaches both; the best round of each is reported.

    PYTHONPATH=build/python python3 bench/pool_bench.py [--rounds N]
"""

import argparse
import time

import numpy as np

import mutual_coupling as mc

ONE_METRE = np.array([1.0])
TEN_CM = np.array([0.1])

# The calls of api_bench: two discs at 61 points, two rectangles at 41
# points 10 cm apart, two half-wave dipoles with 50 points per arm.
CALLS = {
    "disc": lambda t: mc.disc(radius_m=0.0242, frequency_ghz=2.45, points=61,
                              separations_m=ONE_METRE, threads=t),
    "rect": lambda t: mc.rect(length_m=0.0306, width_m=0.04, frequency_ghz=4.8, points=41,
                              separations_m=TEN_CM, threads=t),
    "vee": lambda t: mc.vee(length_m=0.5, diameter_m=0.001, frequency_ghz=0.2997925,
                            self_points=50, mutual_points=50, separations_m=ONE_METRE, threads=t),
}


def per_call(call, threads, n):
    t0 = time.perf_counter()
    for _ in range(n):
        call(threads)
    return (time.perf_counter() - t0) / n


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=30)
    parser.add_argument("--calls", type=int, default=20, help="calls per round")
    args = parser.parse_args()
    print(f"{'call':6} {'threads=1 (us)':>15} {'threads=0 (us)':>15} {'ratio':>7}")
    for name, call in CALLS.items():
        call(0)  # the pool's workers start here, once per process
        best = {1: float("inf"), 0: float("inf")}
        for _ in range(args.rounds):
            for threads in (1, 0):
                best[threads] = min(best[threads], per_call(call, threads, args.calls))
        print(f"{name:6} {best[1] * 1e6:15.1f} {best[0] * 1e6:15.1f} {best[0] / best[1]:7.2f}")


if __name__ == "__main__":
    main()
