#!/bin/sh
# Builds the fuzz targets with clang and runs each for SECONDS (default 60):
#   png_reader_fuzz    the map reader, seeded with the conformance suite and
#                      the past crash files;
#   inflate_diff_fuzz  the fast inflater against zlib, seeded with the suite's
#                      image data streams and its own past finds (only when built
#                      with the fast inflater).
# Exits non-zero on any crash, leak, timeout, sanitizer report or difference.
set -eu
seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/fuzz"

CC=clang-14 CXX=clang++-14 cmake -G Ninja -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVEMORA_BUILD_APP=OFF -DVEMORA_BUILD_TESTS=OFF -DVEMORA_BUILD_FUZZ=ON >/dev/null
cmake --build "$build" -- -j2

work=$(mktemp -d "${TMPDIR:-/tmp}/vemora-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

# fuzz TARGET SEED_DIR
fuzz() {
  mkdir -p "$work/$1/corpus" "$work/$1/artifacts"
  status=0
  "$build/fuzz/$1" "$work/$1/corpus" "$2" \
    -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 -timeout=10 \
    -artifact_prefix="$work/$1/artifacts/" -print_final_stats=1 || status=$?
  if [ "$status" -ne 0 ] || [ -n "$(ls -A "$work/$1/artifacts")" ]; then
    mkdir -p "$build/artifacts"
    cp "$work/$1"/artifacts/* "$build/artifacts/" 2>/dev/null || true
    echo "fuzz/run.sh: $1 found a problem; inputs kept in $build/artifacts" >&2
    exit 1
  fi
  echo "fuzz/run.sh: $1 ran ${seconds}s without findings"
}

mkdir -p "$work/reader-seeds"
cp "$root"/tests/data/pngsuite/*.png "$work/reader-seeds/"
for f in "$root"/tests/data/crashes/*; do
  case "$f" in *README*) ;; *) [ -f "$f" ] && cp "$f" "$work/reader-seeds/" ;; esac
done
fuzz png_reader_fuzz "$work/reader-seeds"

if [ -x "$build/fuzz/inflate_diff_fuzz" ]; then
  python3 "$root/fuzz/idat_seeds.py" "$work/inflate-seeds" "$root"/tests/data/pngsuite/*.png
  cp "$root"/tests/data/crashes/inflate/* "$work/inflate-seeds/"
  fuzz inflate_diff_fuzz "$work/inflate-seeds"
fi
