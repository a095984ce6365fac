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

VARIANTS = ["ours", "ours_premade", "floor", "zlib_floor", "libpng", "libspng"]
ORDER = ["rgb8", "rgba8", "palette_trns", "grey8", "rgb16", "rgb8_adam7", "rgb8_16000", "zero_65535", "rows_4g"]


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

    # Ours draws on a second thread beside the inflating, so its CPU time
    # counts both threads: wall time is what the targets are about.
    for kind in ("real", "cpu"):
        print(f"\nPooled medians over {len(paths)} processes ({'CPU' if kind == 'cpu' else 'wall'} time, ms); "
              "ours = fresh surface + load-and-draw; floor = ISA-L inflate + CRCs, zlib_floor = zlib's")
        print(f"{'map':<14}" + "".join(f"{v:>13}" for v in VARIANTS) +
              f" | {'ours/png':>9} {'ours/spng':>9} {'ours/floor':>10} {'ours/zfl':>9} | targets")
        for m in order:
            ours, pre, floor, zfloor, png, spng = (med(m, v, kind) for v in VARIANTS)
            n = len(times.get((m, "ours"), {"cpu": []})["cpu"])
            holds = lambda ok: "holds" if ok else "MISSED"
            if ours != ours:
                verdict = "ours not measured"
            elif m == "zero_65535":
                verdict = "<=0.2x zlib_floor: " + holds(ours <= 0.2 * zfloor)
            elif m == "rows_4g":
                verdict = "(see the check line: fast path, pixels)"
            elif "16000" in m:
                verdict = "<=1.15x floor: " + holds(ours <= 1.15 * floor)
            else:
                verdict = ("<=0.5x libpng: " + holds(ours <= 0.5 * png) +
                           ", <=1.3x floor: " + holds(ours <= 1.3 * floor))
            print(f"{m:<14}" + "".join(f"{x:>13.2f}" for x in (ours, pre, floor, zfloor, png, spng)) +
                  f" | {ours / png:>9.3f} {ours / spng:>9.3f} {ours / floor:>10.3f} {ours / zfloor:>9.3f}"
                  f" | {verdict} (n={n})")


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("usage: ratios.py OUT.json...")
    main(sys.argv[1:])
