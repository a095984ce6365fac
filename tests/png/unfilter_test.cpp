// The vectorised row filters against the plain definition, for every pixel
// size and for row lengths around the vector widths.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "instruction_levels.h"
#include "png/png_unfilter.h"
#include "pngwrite/png_write.h"

namespace vemora::png {
namespace {

using Row = std::vector<std::uint8_t>;

// Straight from the definition of the five filters (the test pictures' writer).
void Reference(int type, Row& row, const Row& prev, unsigned bpp) {
  for (std::size_t i = 0; i < row.size(); ++i) {
    const int a = i >= bpp ? row[i - bpp] : 0, b = prev[i], c = i >= bpp ? prev[i - bpp] : 0;
    row[i] = static_cast<std::uint8_t>(row[i] + pngwrite::Predict(type, a, b, c));
  }
}

Row Random(std::mt19937& rng, std::size_t n, bool extremes) {
  Row r(n);
  // Values near 0 and 255 reach the predictor's ties and wrap-arounds.
  for (auto& v : r) v = static_cast<std::uint8_t>(extremes ? (rng() % 4 < 2 ? rng() % 3 : 253 + rng() % 3) : rng());
  return r;
}

// Runs each test with whatever the processor offers, then up to SSE4.1, then
// with the baseline instruction set only.
class UnfilterRows : public test::OnEveryInstructionLevel {};

INSTANTIATE_TEST_SUITE_P(Isa, UnfilterRows, test::kEveryInstructionLevel, test::InstructionLevelName);

TEST_P(UnfilterRows, EveryFilterAndPixelSizeMatchesTheDefinition) {
  std::mt19937 rng(7);
  for (unsigned bpp : {1u, 2u, 3u, 4u, 6u, 8u})
    for (std::size_t pixels : {1u, 2u, 3u, 5u, 16u, 33u, 200u})
      for (int type = 0; type <= 4; ++type)
        for (bool extremes : {false, true}) {
          const std::size_t n = pixels * bpp;
          const Row prev = Random(rng, n, extremes), raw = Random(rng, n, extremes);
          Row want = raw, got = raw;
          Reference(type, want, prev, bpp);
          Unfilter(type, got.data(), prev.data(), n, bpp);
          ASSERT_EQ(got, want) << "bpp " << bpp << " pixels " << pixels << " filter " << type;
        }
}

TEST_P(UnfilterRows, PaethPairMatchesTwoSingleRows) {
  std::mt19937 rng(11);
  for (unsigned bpp : {1u, 2u, 3u, 4u, 6u, 8u})
    for (std::size_t pixels : {1u, 2u, 3u, 7u, 64u, 301u})
      for (bool extremes : {false, true}) {
        const std::size_t n = pixels * bpp;
        const Row prev = Random(rng, n, extremes), raw1 = Random(rng, n, extremes), raw2 = Random(rng, n, extremes);
        Row want1 = raw1, want2 = raw2;
        Reference(4, want1, prev, bpp);
        Reference(4, want2, want1, bpp);
        Row got1 = raw1, got2 = raw2;
        UnfilterPaethPair(got1.data(), got2.data(), prev.data(), n, bpp);
        ASSERT_EQ(got1, want1) << "bpp " << bpp << " pixels " << pixels;
        ASSERT_EQ(got2, want2) << "bpp " << bpp << " pixels " << pixels;
      }
}

TEST_P(UnfilterRows, StoppingAtAClipLeavesTheRestUntouched) {
  std::mt19937 rng(3);
  const Row prev = Random(rng, 60, false), raw = Random(rng, 60, false);
  for (int type = 1; type <= 4; ++type) {
    Row full = raw, part = raw;
    Reference(type, full, prev, 3);
    Unfilter(type, part.data(), prev.data(), 30, 3);
    EXPECT_TRUE(std::equal(part.begin(), part.begin() + 30, full.begin())) << type;
    EXPECT_TRUE(std::equal(part.begin() + 30, part.end(), raw.begin() + 30)) << type;
  }
}

// Consecutive rows undone together, laid out as the reader's: each row's
// filter type, then its bytes; only the first n bytes of each row (the part
// that lands on the canvas) unfiltered. The rows lie one after another in one
// buffer, or (scattered) each in a place of its own, as when the rows of two
// buffers are undone together.
TEST_P(UnfilterRows, RowsTogetherMatchTheDefinitionRowByRow) {
  std::mt19937 rng(5);
  for (bool scattered : {false, true})
  for (unsigned bpp : {1u, 2u, 3u, 4u, 6u, 8u})
    for (std::size_t pixels : {1u, 2u, 5u, 15u, 17u, 31u, 33u, 70u, 130u, 300u})
      for (std::size_t count : {1u, 2u, 3u, 4u, 7u, 8u, 15u, 16u, 17u, 32u, 33u, 40u, 64u, 65u, 127u, 128u, 129u})
        for (int mix = 0; mix < 4; ++mix) {
          const std::size_t width = pixels * bpp + (mix == 2 ? 2 * bpp : 0);  // mix 2: clipped rows
          const std::size_t n = pixels * bpp, stride = width + 1;
          const bool extremes = mix == 1;
          Row prev = Random(rng, width, extremes);
          prev.resize(width + kUnfilterPadding);  // the row above may be read past its end too
          // One buffer, or one buffer a row; each with the padding after it.
          std::vector<Row> buffers(scattered ? count : 1);
          for (Row& b : buffers) b.resize((scattered ? 1 : count) * stride + kUnfilterPadding);
          std::vector<std::uint8_t*> rows(count);
          std::vector<int> types(count);
          for (std::size_t k = 0; k < count; ++k) {
            rows[k] = scattered ? buffers[k].data() : buffers[0].data() + k * stride;
            // Any filter, (mix 1) waves of Paeth only, or (mix 3) any but Avg.
            constexpr int kNoAvg[] = {0, 1, 2, 4};
            types[k] = mix == 1 ? 4 : mix == 3 ? kNoAvg[rng() % 4] : static_cast<int>(rng() % 5);
            rows[k][0] = static_cast<std::uint8_t>(types[k]);
            const Row raw = Random(rng, width, extremes);
            std::copy(raw.begin(), raw.end(), rows[k] + 1);
          }
          const std::vector<Row> original = buffers;
          std::vector<const std::uint8_t*> before(count);
          for (std::size_t k = 0; k < count; ++k)
            before[k] = scattered ? original[k].data() : original[0].data() + k * stride;
          ::vemora::png::UnfilterRows(rows.data(), count, prev.data(), n, bpp);
          Row above(prev.begin(), prev.begin() + static_cast<std::ptrdiff_t>(n));
          for (std::size_t k = 0; k < count; ++k) {
            Row want(before[k] + 1, before[k] + 1 + n);
            Reference(types[k], want, above, bpp);
            ASSERT_TRUE(std::equal(want.begin(), want.end(), rows[k] + 1))
                << "bpp " << bpp << " pixels " << pixels << " rows " << count << " row " << k << " mix " << mix
                << (scattered ? " scattered" : "");
            // The filter type and the bytes past n are as they were.
            ASSERT_EQ(rows[k][0], before[k][0]);
            ASSERT_TRUE(std::equal(rows[k] + 1 + n, rows[k] + 1 + width, before[k] + 1 + n));
            above = want;
          }
          for (std::size_t i = 0; i < buffers.size(); ++i)
            ASSERT_TRUE(std::equal(buffers[i].end() - kUnfilterPadding, buffers[i].end(),
                                   original[i].end() - kUnfilterPadding));
        }
}

// Every pair of consecutive bytes once (a de Bruijn sequence), the first
// byte repeated at the end: 65537 bytes.
Row EveryPair() {
  // Lyndon words of length 1 and 2 in order, as the usual construction.
  Row out;
  for (int x = 0; x < 256; ++x) {
    out.push_back(static_cast<std::uint8_t>(x));
    for (int y = x + 1; y < 256; ++y) {
      out.push_back(static_cast<std::uint8_t>(x));
      out.push_back(static_cast<std::uint8_t>(y));
    }
  }
  out.push_back(out[0]);
  return out;
}

// Paeth's choice for every one of the 2^24 neighbourhoods (a, b, c) of a
// byte, in waves beside rows of the other filters. Under every row holding
// all pairs (c, b) lies a Paeth row whose bytes before them (a) differ from
// those of the other 255 such rows. The rows between take (depending on the
// case) Paeth, each of the other filters but Avg, or all of them. One-byte
// pixels run in the widest registers; three-byte pixels (each byte of a
// pixel the same) in the next.
TEST_P(UnfilterRows, PaethDecidesAsTheDefinitionForEveryNeighbourhood) {
  const Row pairs = EveryPair();
  ASSERT_EQ(pairs.size(), 65537u);
  std::vector<bool> seen(1 << 16);
  for (std::size_t x = 1; x < pairs.size(); ++x) seen[pairs[x - 1] << 8 | pairs[x]] = true;
  ASSERT_EQ(std::count(seen.begin(), seen.end(), true), 1 << 16);

  struct Case {
    unsigned bpp;
    int mix;
  };
  for (const Case k : {Case{1, 0}, Case{1, 1}, Case{1, 2}, Case{3, 2}}) {
    const std::size_t n = pairs.size() * k.bpp, stride = n + 1, rows = 512;
    Row want(rows * n), buffer(rows * stride + kUnfilterPadding);
    std::vector<std::uint8_t*> row(rows);
    Row filtered;
    for (std::size_t r = 0; r < rows; ++r) {
      std::uint8_t* const decoded = &want[r * n];
      for (std::size_t x = 0; x < n; ++x) {
        const std::size_t pixel = x / k.bpp;
        decoded[x] = r % 2 == 0 ? pairs[pixel] : static_cast<std::uint8_t>(r / 2 + pixel);
      }
      // Between the Paeth rows: None, Sub, Up (mix 1) or those and Avg (mix 2) in turn.
      const int type = r % 2 == 1 || k.mix == 0 ? 4 : static_cast<int>(r / 2 % (k.mix == 1 ? 3 : 4));
      // Filtered as the test pictures' writer filters.
      row[r] = &buffer[r * stride];
      filtered.assign(1, static_cast<std::uint8_t>(type));
      pngwrite::FilterRow(decoded, r > 0 ? decoded - n : nullptr, n, k.bpp, type, filtered);
      std::copy(filtered.begin(), filtered.end(), row[r]);
    }
    const Row zeros(n + kUnfilterPadding, 0);
    ::vemora::png::UnfilterRows(row.data(), rows, zeros.data(), n, k.bpp);
    for (std::size_t r = 0; r < rows; ++r)
      ASSERT_TRUE(std::equal(row[r] + 1, row[r] + 1 + n, &want[r * n]))
          << "bpp " << k.bpp << " mix " << k.mix << " row " << r;
  }
}

}  // namespace
}  // namespace vemora::png
