// The image data's Adler-32 on every instruction level, against zlib's.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <vector>

#include "instruction_levels.h"
#include "png/checksum.h"

namespace vemora::png {
namespace {

class Checksums : public test::OnEveryInstructionLevel {};

INSTANTIATE_TEST_SUITE_P(Isa, Checksums, test::kEveryInstructionLevel, test::InstructionLevelName);

std::uint32_t ZlibAdler(std::uint32_t start, const std::vector<std::uint8_t>& bytes, std::size_t from,
                        std::size_t n) {
  return static_cast<std::uint32_t>(adler32(start, bytes.data() + from, static_cast<uInt>(n)));
}

// Lengths around the 64-byte blocks and zlib's 5552-byte bound on the sums
// (all 0xFF bytes and sums just below the modulus are the largest they get),
// from starting values small and largest, in one call and split in two.
TEST_P(Checksums, Adler32MatchesZlib) {
  std::mt19937 rng(11);
  std::vector<std::uint8_t> random(3 * 5552 + 300), ones(random.size(), 0xFF);
  for (auto& b : random) b = static_cast<std::uint8_t>(rng());
  std::vector<std::size_t> lengths;
  for (std::size_t n = 0; n <= 200; ++n) lengths.push_back(n);
  for (std::size_t around : {5504u, 5552u, 2 * 5552u, 3 * 5552u})
    for (std::size_t n = around - 70; n <= around + 70; ++n) lengths.push_back(n);
  for (const std::vector<std::uint8_t>* bytes : {&random, &ones})
    for (std::uint32_t start : {1u, 65520u, (65520u << 16) | 65520u, 0x12345678u}) {
      for (std::size_t n : lengths) {
        const std::uint32_t want = ZlibAdler(start, *bytes, 0, n);
        ASSERT_EQ(Adler32(start, bytes->data(), n), want) << "length " << n << " start " << start;
        const std::size_t cut = n / 3;
        ASSERT_EQ(Adler32(Adler32(start, bytes->data(), cut), bytes->data() + cut, n - cut), want)
            << "length " << n << " cut at " << cut;
        // Not aligned to anything.
        if (n + 1 <= bytes->size()) {
          ASSERT_EQ(Adler32(start, bytes->data() + 1, n), ZlibAdler(start, *bytes, 1, n)) << "length " << n;
        }
      }
    }
}

}  // namespace
}  // namespace vemora::png
