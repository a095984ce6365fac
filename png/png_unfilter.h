// Undoing the five PNG row filters.
#pragma once

#include <cstddef>
#include <cstdint>

#include "instructions.h"  // the limit the tests set

namespace vemora::png {

// Undoes filter `type` (0 to 4) of one row in place. `row` and `prev` hold n
// bytes; `prev` is the previous row of the same pass, already unfiltered
// (all zeros for a pass's first row). `bpp` is the filter's byte distance:
// bytes per pixel, at least 1. Unfiltering may stop at any whole pixel: a
// byte never depends on bytes to its right.
void Unfilter(int type, std::uint8_t* row, const std::uint8_t* prev, std::size_t n, unsigned bpp);

// Undoes the Paeth filter of two consecutive rows of the same pass at once
// (`second` lies under `first`), which runs faster than one row after the
// other. n must be a whole number of pixels.
void UnfilterPaethPair(std::uint8_t* first, std::uint8_t* second, const std::uint8_t* prev, std::size_t n,
                       unsigned bpp);

// Bytes past the n of a row that UnfilterRows may read and write back
// unchanged: the buffers that hold rows need this much room after the last.
inline constexpr std::size_t kUnfilterPadding = 16;

// Undoes the filters of `count` consecutive rows of one pass, in place.
// rows[k] points at row k's filter type (0 to 4, already checked), which its
// bytes follow; of these the first n are unfiltered. The rows may lie
// anywhere. `prev` is the unfiltered row above the first (zeros for a pass's
// first row). n must be a whole number of pixels.
void UnfilterRows(std::uint8_t* const* rows, std::size_t count, const std::uint8_t* prev, std::size_t n,
                  unsigned bpp);

// How many rows UnfilterRows undoes at once at its fastest: calls with a
// multiple of this many rows run best.
std::size_t UnfilterRowsAtOnce(unsigned bpp);

}  // namespace vemora::png
