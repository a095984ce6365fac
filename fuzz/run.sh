#!/bin/sh
# Builds the reader's fuzz target with clang and runs it for SECONDS (default 60),
# seeded with the conformance suite and the past crash files. Exits non-zero on
# any crash, leak, timeout or sanitizer report.
set -eu
seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/fuzz"

CC=clang-14 CXX=clang++-14 cmake -G Ninja -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVEMORA_BUILD_APP=OFF -DVEMORA_BUILD_TESTS=OFF -DVEMORA_BUILD_FUZZ=ON >/dev/null
cmake --build "$build" --target png_reader_fuzz -- -j2

work=$(mktemp -d "${TMPDIR:-/tmp}/vemora-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
mkdir -p "$work/corpus" "$work/artifacts"
cp "$root"/tests/data/pngsuite/*.png "$work/corpus/"
for f in "$root"/tests/data/crashes/*; do
  case "$f" in *README*) ;; *) [ -f "$f" ] && cp "$f" "$work/corpus/" ;; esac
done

status=0
"$build/fuzz/png_reader_fuzz" "$work/corpus" \
  -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 -timeout=10 \
  -artifact_prefix="$work/artifacts/" -print_final_stats=1 || status=$?

if [ "$status" -ne 0 ] || [ -n "$(ls -A "$work/artifacts")" ]; then
  mkdir -p "$build/artifacts"
  cp "$work"/artifacts/* "$build/artifacts/" 2>/dev/null || true
  echo "fuzz/run.sh: the fuzzer found a problem; inputs kept in $build/artifacts" >&2
  exit 1
fi
echo "fuzz/run.sh: ${seconds}s without findings"
