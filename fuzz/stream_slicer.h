// How the inflater tests cut a stream: input slices and output buffers of
// sizes drawn from a seed, mostly small, now and then large, the way the
// reader's chunks and buffers come. The fuzz target and the tests that
// replay its finds share it, so a find replays the same way everywhere.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vemora::fuzz {

struct StreamSlicer {
  explicit StreamSlicer(std::uint32_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
  std::uint64_t Next() {
    state += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Mostly up to `small`, one time in eight up to `large`; never 0.
  std::size_t Size(std::size_t small, std::size_t large) {
    const std::uint64_t r = Next();
    return (r & 7) == 0 ? 1 + (r >> 8) % large : 1 + (r >> 8) % small;
  }
  // The sizes of one input slice and of one output buffer.
  std::size_t InputSlice() { return Size(64, 4096); }
  std::size_t OutputBuffer() { return Size(300, 70000); }

  std::uint64_t state;
};

}  // namespace vemora::fuzz
