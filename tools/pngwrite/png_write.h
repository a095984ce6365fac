// A small PNG writer for making test pictures, benchmark maps and the sample
// map. It works at two levels: whole pictures from raw rows, and single
// chunks, so tests can build files that are broken in one precise way.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vemora::pngwrite {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

struct Header {
  std::uint32_t width = 0, height = 0;
  std::uint8_t bit_depth = 8;
  std::uint8_t colour_type = 2;  // 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
  std::uint8_t compression = 0, filter = 0, interlace = 0;
};

void PutU32(Bytes& out, std::uint32_t v);
// Appends length, type, data and the CRC over type and data.
void AppendChunk(Bytes& out, std::string_view type, const Bytes& data);
// Appends a chunk whose CRC is deliberately wrong.
void AppendChunkBadCrc(Bytes& out, std::string_view type, const Bytes& data);
Bytes IhdrData(const Header& h);

// Bytes per pixel (rounded up to 1) and bytes per row without the filter byte.
std::size_t BytesPerPixel(const Header& h);
std::size_t RowBytes(const Header& h, std::uint32_t width);

// The prediction of filter `type` (0..4) for a byte whose left, upper and
// upper-left neighbours are a, b and c: the five filters' definition.
int Predict(int type, int a, int b, int c);

// Appends the n bytes of `row` filtered with `type` (0..4); `prev` is the
// row above, or null for a picture's first row (all zeros).
void FilterRow(const std::uint8_t* row, const std::uint8_t* prev, std::size_t n, std::size_t bpp, int type,
               Bytes& out);
// Appends the filter type with the smallest sum of absolute values (the
// first of equal sums), as encoders commonly choose, then the row filtered
// with it.
void FilterRowAdaptive(const std::uint8_t* row, const std::uint8_t* prev, std::size_t n, std::size_t bpp,
                       Bytes& out);

// Filtered scanlines of a non-interlaced picture: each row gets `filter`
// (0..4, or 5 to choose per row the filter with the smallest sum of absolute
// values, as encoders commonly do).
Bytes FilterRows(const Header& h, const std::vector<Bytes>& rows, int filter);
// Same for Adam7: the seven reduced pictures' filtered rows, one after another.
Bytes FilterAdam7(const Header& h, const std::vector<Bytes>& rows, int filter);

// zlib stream of `raw`.
Bytes Deflate(const Bytes& raw, int level = 6);

struct Extras {
  Bytes plte;       // written when not empty
  Bytes trns;       // written when not empty
  std::uint32_t gama = 0;  // written when not 0
  std::size_t idat_split = 0;  // IDAT chunk size limit (0: one chunk)
};

// A whole file: signature, IHDR, optional gAMA/PLTE/tRNS, IDAT(s), IEND.
// `rows` are unfiltered rows of RowBytes(h, width) bytes each.
Bytes Encode(const Header& h, const std::vector<Bytes>& rows, const Extras& extras = {},
             int filter = 5, int level = 6);

// `path` is UTF-8 on Windows, bytes elsewhere.
bool WriteFile(const std::string& path, const Bytes& data);

}  // namespace vemora::pngwrite
