/*
 * Turns raw pixel rows into the bytes of a PNG file in memory and writes finished bytes to disk.
 * Encode runs the whole path: the rows are filtered, straight through or as Adam7 passes, joined
 * into one buffer, compressed as one stream and cut into IDAT chunks between the header chunks and
 * IEND. The chunk and filter helpers append to the caller's buffer, so the order of calls is the
 * order in the file. Nothing checks that the rows fit the header, so the caller must keep the two
 * in step.
 */
#include "png_write.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace vemora::pngwrite {

void PutU32(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 24));
  out.push_back(static_cast<std::uint8_t>(v >> 16));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

// The length counts the data alone but the CRC also covers the type, so start is taken after the
// length is written. An empty IEND comes to 12 bytes: length 0, four of type, four of CRC.
static void AppendChunkWithCrc(Bytes& out, std::string_view type, const Bytes& data, bool good) {
  PutU32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  uLong crc = crc32(0L, out.data() + start, static_cast<uInt>(out.size() - start));
  // Flipping all 32 bits can never give the right CRC again, and length, type and data stay
  // intact.
  if (!good) crc ^= 0xFFFFFFFFu;
  PutU32(out, static_cast<std::uint32_t>(crc));
}

void AppendChunk(Bytes& out, std::string_view type, const Bytes& data) {
  AppendChunkWithCrc(out, type, data, true);
}

void AppendChunkBadCrc(Bytes& out, std::string_view type, const Bytes& data) {
  AppendChunkWithCrc(out, type, data, false);
}

Bytes IhdrData(const Header& h) {
  Bytes d;
  PutU32(d, h.width);
  PutU32(d, h.height);
  d.push_back(h.bit_depth);
  d.push_back(h.colour_type);
  d.push_back(h.compression);
  d.push_back(h.filter);
  d.push_back(h.interlace);
  return d;
}

static int Channels(const Header& h) {
  switch (h.colour_type) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 1;
  }
}

// This is the distance back to the left neighbour in filtering. 16-bit RGB gives 48 / 8 = 6; 1-bit
// grey gives 1, so there the neighbour is the previous byte, not the previous pixel.
std::size_t BytesPerPixel(const Header& h) {
  const std::size_t bits = static_cast<std::size_t>(Channels(h)) * h.bit_depth;
  return bits < 8 ? 1 : bits / 8;
}

// Part-filled bytes count whole: 10 pixels of 1 bit take (10 + 7) / 8 = 2 bytes. The width is
// passed separately because Adam7 passes are narrower than the picture.
std::size_t RowBytes(const Header& h, std::uint32_t width) {
  return (static_cast<std::size_t>(width) * Channels(h) * h.bit_depth + 7) / 8;
}

int Predict(int type, int a, int b, int c) {
  switch (type) {
    case 1: return a;
    case 2: return b;
    case 3: return (a + b) / 2;
    case 4: {
      // With a = 10, b = 20, c = 12, p is 18 and the distances are 8, 2 and 6, so b is chosen.
      // Ties go to a, then b, then c; a decoder repeats this choice, so the order must stay.
      const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
      return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
    }
    default: return 0;
  }
}

// Byte i of `row` filtered with `type`; no row above (null) is all zeros.
static std::uint8_t Filtered(const std::uint8_t* row, const std::uint8_t* prev, std::size_t i, std::size_t bpp,
                             int type) {
  const int a = i >= bpp ? row[i - bpp] : 0;
  const int b = prev ? prev[i] : 0;
  const int c = (i >= bpp && prev) ? prev[i - bpp] : 0;
  // The difference wraps modulo 256: 5 predicted as 10 gives 251, and a decoder's addition wraps
  // back to 5.
  return static_cast<std::uint8_t>(row[i] - Predict(type, a, b, c));
}

void FilterRow(const std::uint8_t* row, const std::uint8_t* prev, std::size_t n, std::size_t bpp, int type,
               Bytes& out) {
  for (std::size_t i = 0; i < n; ++i) out.push_back(Filtered(row, prev, i, bpp, type));
}

void FilterRowAdaptive(const std::uint8_t* row, const std::uint8_t* prev, std::size_t n, std::size_t bpp,
                       Bytes& out) {
  int best = 0;
  long best_sum = -1;
  for (int t = 0; t <= 4; ++t) {
    long sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint8_t v = Filtered(row, prev, i, bpp, t);
      // Bytes count as signed distances from zero, so 251 adds 5, not 251.
      sum += v < 128 ? v : 256 - v;
    }
    if (best_sum < 0 || sum < best_sum) {
      best_sum = sum;
      best = t;
    }
  }
  out.push_back(static_cast<std::uint8_t>(best));
  FilterRow(row, prev, n, bpp, best, out);
}

static void FilterPicture(const std::vector<Bytes>& rows, std::size_t bpp, int filter, Bytes& out) {
  // Starts at null on each call, so every Adam7 pass begins without a row above.
  const Bytes* prev = nullptr;
  for (const Bytes& row : rows) {
    const std::uint8_t* above = prev ? prev->data() : nullptr;
    if (filter == 5) {
      FilterRowAdaptive(row.data(), above, row.size(), bpp, out);
    } else {
      out.push_back(static_cast<std::uint8_t>(filter));
      FilterRow(row.data(), above, row.size(), bpp, filter, out);
    }
    // The next row is predicted from this unfiltered row, not from the bytes just appended.
    prev = &row;
  }
}

Bytes FilterRows(const Header& h, const std::vector<Bytes>& rows, int filter) {
  Bytes out;
  FilterPicture(rows, BytesPerPixel(h), filter, out);
  return out;
}

static std::uint32_t GetBits(const Bytes& row, std::size_t bit, int n) {
  std::uint32_t v = 0;
  for (int k = 0; k < n; ++k, ++bit) v = (v << 1) | ((row[bit / 8] >> (7 - bit % 8)) & 1u);
  return v;
}

// Only sets bits and never clears them, so the target bits must start at zero, as in the zeroed
// rows of FilterAdam7.
static void PutBits(Bytes& row, std::size_t bit, int n, std::uint32_t v) {
  for (int k = n - 1; k >= 0; --k, ++bit)
    if ((v >> k) & 1u) row[bit / 8] |= static_cast<std::uint8_t>(0x80u >> (bit % 8));
}

Bytes FilterAdam7(const Header& h, const std::vector<Bytes>& rows, int filter) {
  static const int kX0[7] = {0, 4, 0, 2, 0, 1, 0}, kY0[7] = {0, 0, 4, 0, 2, 0, 1};
  static const int kDX[7] = {8, 8, 4, 4, 2, 2, 1}, kDY[7] = {8, 8, 8, 4, 4, 2, 2};
  const int pixel_bits = Channels(h) * h.bit_depth;
  Bytes out;
  for (int p = 0; p < 7; ++p) {
    // A pass without pixels adds nothing, not even filter bytes: at width 4 the second pass,
    // starting at column 4, is skipped. This also keeps the unsigned subtraction below from
    // wrapping.
    if (h.width <= static_cast<std::uint32_t>(kX0[p]) || h.height <= static_cast<std::uint32_t>(kY0[p])) continue;
    // Rounds up: width 10 gives the first pass (10 + 7) / 8 = 2 pixels, from columns 0 and 8.
    const std::uint32_t pw = (h.width - kX0[p] + kDX[p] - 1) / kDX[p];
    std::vector<Bytes> pass;
    for (std::uint32_t y = kY0[p]; y < h.height; y += kDY[p]) {
      Bytes r(RowBytes(h, pw), 0);
      for (std::uint32_t i = 0; i < pw; ++i) {
        const std::size_t x = kX0[p] + static_cast<std::size_t>(i) * kDX[p];
        if (pixel_bits >= 8) {
          const std::size_t n = pixel_bits / 8;
          for (std::size_t k = 0; k < n; ++k) r[i * n + k] = rows[y][x * n + k];
        } else {
          PutBits(r, static_cast<std::size_t>(i) * pixel_bits, pixel_bits,
                  GetBits(rows[y], x * pixel_bits, pixel_bits));
        }
      }
      pass.push_back(std::move(r));
    }
    FilterPicture(pass, BytesPerPixel(h), filter, out);
  }
  return out;
}

Bytes Deflate(const Bytes& raw, int level) {
  // Holds the buffer's capacity going into compress2 and the real length coming out, hence the
  // resize afterwards.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes out(size);
  if (compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), level) != Z_OK)
    throw std::runtime_error("deflate failed");
  out.resize(size);
  return out;
}

Bytes Encode(const Header& h, const std::vector<Bytes>& rows, const Extras& extras, int filter,
             int level) {
  Bytes out(std::begin(kSignature), std::end(kSignature));
  AppendChunk(out, "IHDR", IhdrData(h));
  if (extras.gama) {
    Bytes g;
    PutU32(g, extras.gama);
    AppendChunk(out, "gAMA", g);
  }
  // The palette must precede tRNS, and both must precede the first IDAT.
  if (!extras.plte.empty()) AppendChunk(out, "PLTE", extras.plte);
  if (!extras.trns.empty()) AppendChunk(out, "tRNS", extras.trns);
  const Bytes z = Deflate(h.interlace ? FilterAdam7(h, rows, filter) : FilterRows(h, rows, filter), level);
  const std::size_t step = extras.idat_split ? extras.idat_split : z.size();
  // Cuts may fall anywhere in the stream: 10 bytes with a limit of 4 give chunks of 4, 4 and 2.
  // The test for at == 0 lets an empty stream still yield one chunk, and the break then stops a
  // loop whose step would be 0.
  for (std::size_t at = 0; at < z.size() || at == 0; at += step) {
    const std::size_t n = std::min(step, z.size() - at);
    AppendChunk(out, "IDAT", Bytes(z.begin() + static_cast<long>(at), z.begin() + static_cast<long>(at + n)));
    if (z.empty()) break;
  }
  AppendChunk(out, "IEND", {});
  return out;
}

bool WriteFile(const std::string& path, const Bytes& data) {
#ifdef _WIN32
  // The name is UTF-8, as the program's own names are there.
  std::FILE* f = nullptr;
  try {
    f = _wfopen(std::filesystem::path(std::u8string(path.begin(), path.end())).c_str(), L"wb");
  } catch (const std::exception&) {
    return false;  // no UTF-8
  }
#else
  std::FILE* f = std::fopen(path.c_str(), "wb");
#endif
  if (!f) return false;
  const bool ok = data.empty() || std::fwrite(data.data(), 1, data.size(), f) == data.size();
  // Closing comes first so that the file is closed even after a short write; it can fail itself
  // when buffered bytes are flushed. A failure may leave a partial file behind.
  return std::fclose(f) == 0 && ok;
}

}  // namespace vemora::pngwrite
