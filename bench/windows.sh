#!/usr/bin/env bash
# The Windows build beside the Linux one: times vemora-render.exe under Wine
# and the Linux vemora-render as fresh processes, taking turns on the same
# map files in one run, and prints the Windows time over the Linux time.
#   bench/windows.sh
# Wine's own start is taken off: right after each run on a map, each program
# runs on a missing file (it starts, makes its surface untouched, fails to
# open the map and ends), and what the .exe takes there beyond the Linux
# program (medians over the same turns) is subtracted from its time on the
# map. First each map is read once by both with --crc: the same surface, and
# the same inflater deciding it.
# Environment: RUNS (the 3000 x 3000 maps, default 21), RUNS_BIG
# (16000 x 16000, default 7), RUNS_HUGE (65535 x 65535, default 3; 0 leaves
# it out).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/bench"
windows="$root/build/windows"
maps="$build/maps"

cmake -G Ninja -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release \
  -DVEMORA_BUILD_APP=OFF -DVEMORA_BUILD_TESTS=OFF -DVEMORA_BUILD_BENCH=ON >/dev/null
ninja -C "$build" -j2 vemora-bench cold-run vemora-render >/dev/null
# The build scripts/test-windows makes, with ISA-L as on Linux.
cmake -G Ninja -S "$root" -B "$windows" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DVEMORA_BUILD_APP=OFF -DVEMORA_WITH_ISAL=ON >/dev/null
ninja -C "$windows" -j2 vemora-render >/dev/null

linux="$build/tools/vemora-render"
# Wine's loader itself, not the shell script in front of it.
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine)
exe="$wine $windows/tools/vemora-render.exe"

prefix=$(mktemp -d "${TMPDIR:-/tmp}/vemora-bench-wine.XXXXXX")
export WINEPREFIX=$prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$prefix"
}
trap cleanup EXIT
trap 'exit 1' INT TERM
# One Wine server for the whole run, as a Windows session has its services
# running already: each .exe then starts as it would there, without them.
wineserver -p
timeout 300 wineboot --init </dev/null >/dev/null 2>&1

echo "== machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "== $(date -u '+%Y-%m-%d %H:%M UTC'); $($wine --version)"

"$build/bench/vemora-bench" --maps="$maps" --map-path=rgb8 >/dev/null  # makes the maps first, if need be
names=(rgb8 rgba8 palette_trns grey8 rgb16 rgb8_adam7 rgb8_16000)
[ "${RUNS_HUGE:-3}" != 0 ] && names+=(zero_65535)
# Both programs are given the file's name in the maps folder, the one name
# that means the same file to both.
declare -A path
for name in "${names[@]}"; do
  path[$name]=$(basename "$("$build/bench/vemora-bench" --maps="$maps" --map-path="$name")")
done
cd "$maps"

# The same surface from both, and the fast inflater deciding on both.
for name in "${names[@]}"; do
  l=$("$linux" --crc "${path[$name]}" | awk '{ print $2, $3 }')
  w=$($exe --crc "${path[$name]}" | awk '{ print $2, $3 }')
  if [ "$l" != "$w" ] || [ "${w#* }" != fast ]; then
    echo "$name: Linux '$l', Windows '$w' (surface CRC, deciding inflater)" >&2
    exit 1
  fi
done
echo "== every map: the same surface on both, read on the fast path (ISA-L) on both"

median_ms() {  # cold-run output, program -> its median
  echo "$1" | awk -v p="$2" 'index($0, p " median_ms ") == 1 { for (i = 1; i < NF; ++i) if ($i == "median_ms") print $(i + 1) }'
}
rows=()
for name in "${names[@]}"; do
  case $name in
    rgb8_16000) runs=${RUNS_BIG:-7} ;;
    zero_65535) runs=${RUNS_HUGE:-3} ;;
    *) runs=${RUNS:-21} ;;
  esac
  out=$("$build/bench/cold-run" --start=no-such-map.png "$runs" "${path[$name]}" "$linux" "$exe")
  rows+=("$name $runs $(median_ms "$out" "$linux") $(median_ms "$out" "$linux start")"`
        `" $(median_ms "$out" "$exe") $(median_ms "$out" "$exe start")")
done

printf '%-14s %5s %10s %12s %10s %12s %12s %10s\n' map runs "Linux ms" "its start" "Wine ms" "its start" \
  "Windows ms" "Win/Linux"
printf '%s\n' "${rows[@]}" | awk '{
  win = $5 - ($6 - $4)  # Wine start taken off: what the .exe takes beyond the Linux program without a map
  target = ($1 == "rgb8_16000" || $1 == "zero_65535") ? (win <= 1.2 * $3 ? "  (<= 1.2 holds)" : "  (<= 1.2 MISSED)") : ""
  printf "%-14s %5d %10.1f %12.1f %10.1f %12.1f %12.1f %10.3f%s\n", $1, $2, $3, $4, $5, $6, win, win / $3, target
}'
