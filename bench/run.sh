#!/usr/bin/env bash
# Builds the benchmarks (Release) and runs them: the side-by-side load-and-draw
# table, then fresh-process timings and peak memory of vemora-render against
# an ordinary libpng program.
#   bench/run.sh [benchmark flags...]   e.g. --benchmark_filter=rgb8/
# Environment: BENCH_PROCESSES (default 3), REPS and REPS_BIG (repetitions a
# process, default 7 and 2), COLD_RUNS (default 21), COLD_RUNS_BIG (default 7).
# The huge pictures (34 GB and 4.3 GB of image data; zlib alone takes minutes
# on the first) run once, in the first process only; BENCH_HUGE=0 leaves them out.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/bench"
maps="$build/maps"

cmake -G Ninja -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release \
  -DVEMORA_BUILD_APP=OFF -DVEMORA_BUILD_TESTS=OFF -DVEMORA_BUILD_BENCH=ON >/dev/null
ninja -C "$build" -j2 vemora-bench libpng-render cold-run core-round-trip vemora-render >/dev/null

echo "== machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "== $(date -u '+%Y-%m-%d %H:%M UTC')"

# The floor is one thread and runs at the speed of whichever processor it
# lands on; ours uses two. On a virtual machine the processors can differ
# (here, at times, one ran single-threaded code 10 to 25 % slower than the
# other), so each one's speed is shown once, as the palette map's floor
# pinned to it.
"$build/bench/vemora-bench" --maps="$maps" --map-path=rgb8 >/dev/null  # makes the maps first, if need be
speeds=""
for cpu in $(python3 -c 'import os; print(*sorted(os.sched_getaffinity(0))[:8])'); do
  ms=$(taskset -c "$cpu" "$build/bench/vemora-bench" --maps="$maps" --no-check --no-huge --reps=5 \
         --benchmark_filter='^palette_trns/floor/' 2>/dev/null | awk '/_median/ { print $2; exit }')
  speeds+=" cpu$cpu ${ms:-?} ms;"
done
echo "== palette_trns floor pinned to each processor:${speeds%;}"

# Several processes, pooled: one process's memory layout can favour or hinder
# a decoder for all of its repetitions.
processes=${BENCH_PROCESSES:-3}
outs=()
for i in $(seq 1 "$processes"); do
  echo "== benchmark process $i of $processes (log: $build/bench-run-$i.log); cross-core round trip $("$build/bench/core-round-trip")"
  "$build/bench/vemora-bench" --maps="$maps" --reps="${REPS:-7}" --reps-big="${REPS_BIG:-2}" \
    $([ "$i" -gt 1 ] && echo --no-check --no-huge) $([ "${BENCH_HUGE:-1}" = 0 ] && echo --no-huge) \
    --benchmark_enable_random_interleaving=true \
    --benchmark_out="$build/bench-run-$i.json" --benchmark_out_format=json "$@" >"$build/bench-run-$i.log" 2>&1 \
    || { tail -20 "$build/bench-run-$i.log"; exit 1; }
  grep '^check' "$build/bench-run-$i.log" || true
  outs+=("$build/bench-run-$i.json")
done
python3 "$root/bench/ratios.py" "${outs[@]}"

small=$("$build/bench/vemora-bench" --maps="$maps" --map-path=rgb8)
big=$("$build/bench/vemora-bench" --maps="$maps" --map-path=rgb8_16000)
render="$build/tools/vemora-render"
libpng="$build/bench/libpng-render"

echo
echo "== fresh processes (median wall time over interleaved runs; peak RSS)"
cold() {  # runs map programs...
  local runs=$1 map=$2
  shift 2
  "$build/bench/cold-run" "$runs" "$map" "$@"
}
small_out=$(cold "${COLD_RUNS:-21}" "$small" "$render" "$libpng")
big_out=$(cold "${COLD_RUNS_BIG:-7}" "$big" "$render" "$libpng")
echo "3000 x 3000 RGB8:";   echo "$small_out" | sed 's|^.*/||; s/^/  /'
echo "16000 x 16000 RGB8:"; echo "$big_out"   | sed 's|^.*/||; s/^/  /'
huge_rss=()
if [ "${BENCH_HUGE:-1}" != 0 ]; then
  for name in zero_65535 rows_4g; do
    out=$(cold 1 "$("$build/bench/vemora-bench" --maps="$maps" --map-path=$name)" "$render")
    echo "$name (vemora-render alone):"; echo "$out" | sed 's|^.*/||; s/^/  /'
    huge_rss+=("$(echo "$out" | awk '{ for (i = 2; i < NF; i += 2) if ($i == "max_rss_kb") print $(i + 1) }')")
  done
fi

field() { echo "$1" | awk -v p="$2" -v f="$3" '$1 ~ p"$" { for (i = 2; i < NF; i += 2) if ($i == f) print $(i + 1) }'; }
largest=$(field "$big_out" vemora-render max_rss_kb)
for r in "${huge_rss[@]}"; do [ "$r" -gt "$largest" ] && largest=$r; done
awk -v a="$(field "$small_out" vemora-render median_ms)" -v b="$(field "$small_out" libpng-render median_ms)" \
    -v c="$(field "$big_out" vemora-render median_ms)" -v d="$(field "$big_out" libpng-render median_ms)" \
    -v r1="$(field "$small_out" vemora-render max_rss_kb)" -v r2="$largest" '
  function verdict(ok) { return ok ? "holds" : "MISSED" }
  BEGIN {
    printf "vemora-render / libpng-render, 3000 x 3000 RGB8:   %.3f (target <= 0.28: %s)\n", a / b, verdict(a <= 0.28 * b)
    printf "vemora-render / libpng-render, 16000 x 16000 RGB8: %.3f (target <= 0.3: %s)\n", c / d, verdict(c <= 0.3 * d)
    printf "vemora-render peak RSS: %.1f MB (3000) vs %.1f MB (largest of the others): %+.1f MB (target <= 8 MB more: %s)\n",
           r1 / 1024, r2 / 1024, (r2 - r1) / 1024, verdict(r2 - r1 <= 8 * 1024)
  }'
