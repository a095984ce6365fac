#!/usr/bin/env python3
"""Pools the repetitions of several vemora-bench processes (their
--benchmark_out JSON files) and prints medians, ratios and the targets.

Several processes, because one process's memory layout can make a decoder
some 10-30 % faster or slower for the whole of that process; the median over
processes and repetitions evens that out.
    bench/ratios.py OUT1.json OUT2.json ...
"""
import json
import statistics
import sys

VARIANTS = ["ours", "ours_premade", "floor", "libpng", "libspng"]
ORDER = ["rgb8", "rgba8", "palette_trns", "grey8", "rgb16", "rgb8_adam7", "rgb8_16000"]


def main(paths):
    times = {}  # (map, variant) -> {"cpu": [...], "real": [...]}
    order = []
    for path in paths:
        with open(path) as f:
            data = json.load(f)
        for b in data["benchmarks"]:
            if b.get("run_type") != "iteration" or b.get("error_occurred"):
                continue
            map_name, variant = b["run_name"].split("/")[:2]
            if map_name not in order:
                order.append(map_name)
            t = times.setdefault((map_name, variant), {"cpu": [], "real": []})
            t["cpu"].append(b["cpu_time"])
            t["real"].append(b["real_time"])

    order.sort(key=lambda m: ORDER.index(m) if m in ORDER else len(ORDER))

    def med(m, v, kind):
        t = times.get((m, v))
        return statistics.median(t[kind]) if t else float("nan")

    for kind in ("cpu", "real"):
        print(f"\nPooled medians over {len(paths)} processes ({'CPU' if kind == 'cpu' else 'wall'} time, ms); "
              "ours = fresh surface + load-and-draw")
        print(f"{'map':<14}" + "".join(f"{v:>13}" for v in VARIANTS) +
              f" | {'ours/png':>9} {'ours/spng':>9} {'ours/floor':>10} | targets")
        for m in order:
            ours, pre, floor, png, spng = (med(m, v, kind) for v in VARIANTS)
            n = len(times.get((m, "ours"), {"cpu": []})["cpu"])
            if ours != ours:
                verdict = "ours not measured"
            elif "16000" in m:
                verdict = "<=1.25x floor: " + ("holds" if ours <= 1.25 * floor else "MISSED")
            else:
                verdict = ("<=0.85x libpng: " + ("holds" if ours <= 0.85 * png else "MISSED") +
                           ", <libspng: " + ("holds" if ours < spng else "MISSED"))
            print(f"{m:<14}" + "".join(f"{x:>13.2f}" for x in (ours, pre, floor, png, spng)) +
                  f" | {ours / png:>9.3f} {ours / spng:>9.3f} {ours / floor:>10.3f} | {verdict} (n={n})")


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("usage: ratios.py OUT.json...")
    main(sys.argv[1:])
