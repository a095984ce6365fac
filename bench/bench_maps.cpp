/*
 * Draws synthetic map pictures and stores each as a PNG unless its file is already there. A
 * pixel's class comes from hashes and smooth noise of its coordinates alone, so rows can be made
 * one at a time and come out the same in every run. EnsureMaps chooses between three writers: one
 * streams rows through zlib, one hands a whole interlaced picture to the encoder, and one repeats
 * a single compressed row for the huge pictures. The order of the class enum ties pixels, colours,
 * alpha and the stored palette together.
 */
#include "bench_maps.h"

#include <sys/stat.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <algorithm>

#include "pngwrite/png_write.h"

namespace bench {

namespace {

using vemora::pngwrite::Bytes;

constexpr int kVersion = 2;
// Counted apart from kVersion, so a change to the drawn maps does not force the huge files to be
// made again.
constexpr int kHugeVersion = 1;
constexpr std::size_t kIdatSize = 8192;  // what common encoders write

const std::vector<MapSpec> kMaps = {
    {"rgb8", 3000, 2, 8, false},      {"rgba8", 3000, 6, 8, false}, {"palette_trns", 3000, 3, 8, false},
    {"grey8", 3000, 0, 8, false},     {"rgb16", 3000, 2, 16, false}, {"rgb8_adam7", 3000, 2, 8, true},
    {"rgb8_16000", 16000, 2, 8, false},
    // The largest picture the reader accepts, every row zero: about 33 MB
    // that inflate to 34 GB.
    {"zero_65535", 65535, 6, 16, false, MapSpec::Kind::kZero},
    // More than 4 GiB of image data (65535 x 8200 RGBA 16-bit) in ordinary
    // matches, past where a 32-bit output count wraps.
    {"rows_4g", 65535, 6, 16, false, MapSpec::Kind::kPattern, 8200},
};

// Mixes a coordinate pair and a seed into 32 well-scattered bits. The unsigned arithmetic wraps by
// definition, so the result is the same on every platform.
std::uint32_t Hash(std::uint32_t x, std::uint32_t y, std::uint32_t seed = 0) {
  std::uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u ^ seed * 0xC2B2AE3Du;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return h;
}

// Smooth value noise in [0, 1) with lattice spacing `cell` pixels.
float Noise(int x, int y, int cell, std::uint32_t seed) {
  const int ix = x / cell, iy = y / cell;
  float fx = static_cast<float>(x % cell) / cell, fy = static_cast<float>(y % cell) / cell;
  // Smoothstep: the slope is zero at both ends, so neighbouring cells join without a crease. A
  // quarter of the way in, 0.25 becomes 0.0625 * 2.5 = 0.156.
  fx = fx * fx * (3 - 2 * fx);
  fy = fy * fy * (3 - 2 * fy);
  // Only the top 24 bits are used because a float holds them exactly; rounding a full 32-bit value
  // could give 1.0 and break the half-open range.
  auto v = [&](int a, int b) { return static_cast<float>(Hash(a, b, seed) >> 8) / 16777216.0f; };
  const float top = v(ix, iy) + (v(ix + 1, iy) - v(ix, iy)) * fx;
  const float bottom = v(ix, iy + 1) + (v(ix + 1, iy + 1) - v(ix, iy + 1)) * fx;
  return top + (bottom - top) * fy;
}

// Map classes; for the palette map a class is the palette index.
enum Class : std::uint8_t {
  // The values index kColours and kAlpha and are written as palette indices, so a new class needs
  // an entry at the same place in both tables.
  kDeepWater, kShallowWater, kLowland, kGrass, kForest, kForestDark, kHills, kRock, kRockDark,
  kSnow, kContour, kRoad, kRoadEdge, kLabel, kOutside, kClassCount
};
constexpr std::uint8_t kColours[kClassCount][3] = {
    {110, 160, 210}, {150, 190, 230}, {200, 225, 170}, {170, 210, 140}, {110, 170, 100},
    {95, 155, 90},   {210, 190, 150}, {180, 165, 140}, {160, 150, 130}, {245, 245, 245},
    {150, 110, 70},  {230, 120, 40},  {120, 60, 20},   {20, 20, 20},    {255, 255, 255},
};
constexpr std::uint8_t kAlpha[kClassCount] = {170, 170, 255, 255, 255, 255, 255, 255,
                                              255, 255, 255, 255, 255, 255, 0};

bool Noisy(Class c) { return c == kForest || c == kForestDark || c == kRock || c == kRockDark; }

// The tests run in order of precedence and the first match wins: label, road, outside area,
// contour, then the height band.
Class Classify(int x, int y) {
  // Labels: small blocks of glyph-like dots in some cells.
  {
    const int cx = x / 180, cy = y / 180;
    const std::uint32_t h = Hash(cx, cy, 7);
    if (h % 5 == 0) {
      // The offsets are at most 99 and 149, so the 66 x 12 block ends inside its 180-pixel cell.
      // It has to, because a pixel looks only at its own cell's hash.
      const int lx = cx * 180 + static_cast<int>((h >> 8) % 100), ly = cy * 180 + static_cast<int>((h >> 16) % 150);
      if (x >= lx && x < lx + 66 && y >= ly && y < ly + 12) {
        return (Hash(x / 3, y / 3, 9) & 3) == 0 ? kLabel : kSnow;
      }
    }
  }
  // Roads: parts of a loose grid and a few diagonals, with darker edges.
  {
    const int gx = x % 613, gy = y % 541;
    // One hash bit per grid cell decides whether this stretch of road exists, which leaves gaps in
    // the grid.
    const bool vertical = gx < 7 && (Hash(x / 613, y / 541, 3) & 1);
    const bool horizontal = gy < 7 && (Hash(x / 613, y / 541, 4) & 1);
    // The remainder of a negative number is negative in C++, so the period is added before a
    // second remainder. For x = 0, y = 5 the difference is -3 and d becomes 1774.
    const int d = ((x - y * 3 / 5) % 1777 + 1777) % 1777;
    const bool diagonal = d < 8;
    if (vertical || horizontal || diagonal) {
      const bool edge = vertical ? (gx == 0 || gx == 6) : horizontal ? (gy == 0 || gy == 6) : (d == 0 || d == 7);
      return edge ? kRoadEdge : kRoad;
    }
  }
  if (Noise(x, y, 700, 11) > 0.80f) return kOutside;
  // The weights add up to 1, so the height stays in the noise's range and splits into ten bands. A
  // height of 0.652 scales to 6.52, band 6, forest.
  const float e = 0.6f * Noise(x, y, 400, 1) + 0.3f * Noise(x, y, 110, 2) + 0.1f * Noise(x, y, 29, 3);
  const float scaled = e * 10;
  const int band = static_cast<int>(scaled);
  // A contour is the lowest 4 % of a band: 5.03 is a line, 5.30 is grass. Bands 0 to 2 are all
  // deep water and get none.
  if (scaled - band < 0.04f && band >= 3) return kContour;
  const bool dark = (Hash(x / 2, y / 2, 5) & 3) == 0;
  switch (band) {
    case 0: case 1: case 2: return kDeepWater;
    case 3: return kShallowWater;
    case 4: return kLowland;
    case 5: return kGrass;
    case 6: return dark ? kForestDark : kForest;
    case 7: return kHills;
    case 8: return dark ? kRockDark : kRock;
    default: return kSnow;
  }
}

// One row of `m`, unfiltered, as the PNG stores it.
void MakeRow(const MapSpec& m, int y, std::uint8_t* out) {
  // The caller's buffer must hold a full row; nothing here checks its length.
  for (int x = 0; x < m.size; ++x) {
    const Class c = Classify(x, y);
    if (m.colour_type == 3) {
      out[x] = c;
      continue;
    }
    std::uint8_t rgb[3];
    const std::uint32_t h = Noisy(c) ? Hash(x, y, 13) : 0;
    for (int k = 0; k < 3; ++k) {
      // The jitter runs from -3 to +4. The noisy classes' components lie between 90 and 180, so
      // the sum cannot leave the byte range.
      const int v = kColours[c][k] + (Noisy(c) ? static_cast<int>((h >> (k * 4)) & 7) - 3 : 0);
      rgb[k] = static_cast<std::uint8_t>(v);
    }
    switch (m.colour_type) {
      case 0:
        // The weights add up to 256, so the shift by 8 keeps white at 255.
        out[x] = static_cast<std::uint8_t>((77 * rgb[0] + 150 * rgb[1] + 29 * rgb[2]) >> 8);
        break;
      case 2:
        if (m.bit_depth == 16) {
          for (int k = 0; k < 3; ++k) {
            // Scanner-like: the low byte is noise where the picture is noisy.
            const int low = Noisy(c) ? static_cast<int>((h >> (12 + k * 6)) & 0xFF) : rgb[k];
            // PNG stores the high byte first. On flat areas the low byte repeats it, so 210
            // becomes 0xD2D2, the same level on the 16-bit scale.
            out[x * 6 + k * 2] = rgb[k];
            out[x * 6 + k * 2 + 1] = static_cast<std::uint8_t>(low);
          }
        } else {
          std::memcpy(out + x * 3, rgb, 3);
        }
        break;
      // Writes 8-bit samples only. The 16-bit RGBA pictures in kMaps are huge ones, which
      // WriteRepeatedRow fills without calling MakeRow.
      case 6:
        std::memcpy(out + x * 4, rgb, 3);
        out[x * 4 + 3] = kAlpha[c];
        break;
    }
  }
}

vemora::pngwrite::Header HeaderOf(const MapSpec& m) {
  vemora::pngwrite::Header h;
  h.width = h.height = static_cast<std::uint32_t>(m.size);
  h.bit_depth = static_cast<std::uint8_t>(m.bit_depth);
  h.colour_type = static_cast<std::uint8_t>(m.colour_type);
  h.interlace = m.adam7 ? 1 : 0;
  return h;
}

vemora::pngwrite::Extras ExtrasOf(const MapSpec& m) {
  vemora::pngwrite::Extras e;
  e.idat_split = kIdatSize;
  if (m.colour_type == 3) {
    for (const auto& c : kColours) e.plte.insert(e.plte.end(), c, c + 3);
    e.trns.assign(kAlpha, kAlpha + kClassCount);
  }
  return e;
}

// Writes a non-interlaced map row by row, never holding the whole picture
// (the 16000 x 16000 map is 768 MB raw).
bool WriteStreaming(const std::string& path, const MapSpec& m) {
  const vemora::pngwrite::Header h = HeaderOf(m);
  const vemora::pngwrite::Extras extras = ExtrasOf(m);
  Bytes out(std::begin(vemora::pngwrite::kSignature), std::end(vemora::pngwrite::kSignature));
  // PNG fixes this order: IHDR first, then PLTE, then tRNS, all before the image data.
  vemora::pngwrite::AppendChunk(out, "IHDR", vemora::pngwrite::IhdrData(h));
  if (!extras.plte.empty()) vemora::pngwrite::AppendChunk(out, "PLTE", extras.plte);
  if (!extras.trns.empty()) vemora::pngwrite::AppendChunk(out, "tRNS", extras.trns);

  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();

  z_stream z{};
  deflateInit(&z, 6);
  const std::size_t n = vemora::pngwrite::RowBytes(h, h.width), bpp = vemora::pngwrite::BytesPerPixel(h);
  // The zeroed `prev` stands in for the row above the first one, which PNG filters take as zero.
  Bytes prev(n, 0), row(n), filtered;
  Bytes zbuf(kIdatSize);
  z.next_out = zbuf.data();
  z.avail_out = static_cast<uInt>(zbuf.size());
  auto flush_idat = [&](std::size_t len) {
    Bytes chunk;
    vemora::pngwrite::AppendChunk(chunk, "IDAT", Bytes(zbuf.begin(), zbuf.begin() + static_cast<long>(len)));
    ok = ok && std::fwrite(chunk.data(), 1, chunk.size(), f) == chunk.size();
    z.next_out = zbuf.data();
    z.avail_out = static_cast<uInt>(zbuf.size());
  };
  // The loop runs one turn past the last row; that turn adds no input and only finishes the
  // stream.
  for (int y = 0; y <= m.size; ++y) {
    const bool last = y == m.size;
    if (!last) {
      MakeRow(m, y, row.data());
      filtered.clear();
      vemora::pngwrite::FilterRowAdaptive(row.data(), prev.data(), n, bpp, filtered);
      // Filtering needs the unfiltered row above, so the swap comes after it and keeps this row as
      // `prev`.
      std::swap(prev, row);
      z.next_in = filtered.data();
      z.avail_in = static_cast<uInt>(filtered.size());
    }
    for (;;) {
      const int r = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      if (z.avail_out == 0) flush_idat(zbuf.size());
      // A row is done once zlib has taken all its input; output it still holds comes out in later
      // calls. The last turn goes on until the stream's end.
      if (last ? r == Z_STREAM_END : z.avail_in == 0 && z.avail_out != 0) break;
    }
  }
  if (z.avail_out != zbuf.size()) flush_idat(zbuf.size() - z.avail_out);
  deflateEnd(&z);
  out.clear();
  vemora::pngwrite::AppendChunk(out, "IEND", {});
  ok = ok && std::fwrite(out.data(), 1, out.size(), f) == out.size();
  // The file is closed even after a failed write, and fclose can itself report a failure of
  // buffered data.
  return std::fclose(f) == 0 && ok;
}

// One row, deflated and fully flushed, written `height` times: the inflater
// has to make every byte of every row, but the file is written in seconds.
bool WriteRepeatedRow(const std::string& path, const MapSpec& m) {
  vemora::pngwrite::Header h = HeaderOf(m);
  h.height = static_cast<std::uint32_t>(m.Height());
  const std::size_t n = vemora::pngwrite::RowBytes(h, h.width);
  // Filter 0 makes a row independent of the one above, so the same bytes are valid for every row.
  Bytes row(1 + n, 0);  // filter 0
  if (m.kind == MapSpec::Kind::kPattern) {
    const std::uint8_t px[8] = {kPatternRgb[0], 0x34, kPatternRgb[1], 0x78, kPatternRgb[2], 0xbc, 0xff, 0xff};
    for (std::size_t i = 0; i < n; ++i) row[1 + i] = px[i % 8];
  }
  z_stream z{};
  // Negative window bits give raw deflate without header or checksum, so copies can be joined;
  // both are added by hand below.
  if (deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  Bytes flushed(row.size() + 1024);
  z.next_in = row.data();
  z.avail_in = static_cast<uInt>(row.size());
  z.next_out = flushed.data();
  z.avail_out = static_cast<uInt>(flushed.size());
  // A full flush ends on a byte boundary and forgets earlier data, so no match reaches back beyond
  // the row and each copy decodes alike.
  const bool deflated = deflate(&z, Z_FULL_FLUSH) == Z_OK && z.avail_in == 0;
  flushed.resize(flushed.size() - z.avail_out);
  deflateEnd(&z);
  if (!deflated) return false;
  const uLong row_adler = adler32(adler32(0, nullptr, 0), row.data(), static_cast<uInt>(row.size()));
  uLong adler = adler32(0, nullptr, 0);

  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  Bytes out(std::begin(vemora::pngwrite::kSignature), std::end(vemora::pngwrite::kSignature));
  vemora::pngwrite::AppendChunk(out, "IHDR", vemora::pngwrite::IhdrData(h));
  bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  Bytes pending = {0x78, 0x9c};
  // Collects bytes and cuts them into chunks of kIdatSize regardless of row ends. The remainder
  // waits for the next call, or goes out when `last` is set.
  auto put = [&](const std::uint8_t* p, std::size_t len, bool last) {
    pending.insert(pending.end(), p, p + len);
    while (pending.size() >= kIdatSize || (last && !pending.empty())) {
      const std::size_t k = std::min(pending.size(), kIdatSize);
      Bytes chunk;
      vemora::pngwrite::AppendChunk(chunk, "IDAT", Bytes(pending.begin(), pending.begin() + static_cast<long>(k)));
      ok = ok && std::fwrite(chunk.data(), 1, chunk.size(), f) == chunk.size();
      pending.erase(pending.begin(), pending.begin() + static_cast<long>(k));
    }
  };
  for (int y = 0; y < m.Height() && ok; ++y) {
    put(flushed.data(), flushed.size(), false);
    // Derives the checksum of the joined data from the two checksums and the row's length, without
    // reading the bytes again. For rows_4g that covers 8200 * 524281 = 4299104200 bytes.
    adler = adler32_combine(adler, row_adler, static_cast<z_off_t>(row.size()));
  }
  // The repeated blocks are not marked as last, so the stream needs this closing block, followed
  // by the Adler-32 with its high byte first.
  const std::uint8_t tail[6] = {0x03, 0x00,  // an empty last block
                                static_cast<std::uint8_t>(adler >> 24), static_cast<std::uint8_t>(adler >> 16),
                                static_cast<std::uint8_t>(adler >> 8), static_cast<std::uint8_t>(adler)};
  put(tail, sizeof tail, true);
  out.clear();
  vemora::pngwrite::AppendChunk(out, "IEND", {});
  ok = ok && std::fwrite(out.data(), 1, out.size(), f) == out.size();
  return std::fclose(f) == 0 && ok;
}

// Adam7 takes pixels for its passes from all over the picture, so all rows are held at once: 27 MB
// for 3000 x 3000 RGB.
bool WriteWhole(const std::string& path, const MapSpec& m) {
  const vemora::pngwrite::Header h = HeaderOf(m);
  std::vector<Bytes> rows(static_cast<std::size_t>(m.size), Bytes(vemora::pngwrite::RowBytes(h, h.width)));
  for (int y = 0; y < m.size; ++y) MakeRow(m, y, rows[static_cast<std::size_t>(y)].data());
  return vemora::pngwrite::WriteFile(path, vemora::pngwrite::Encode(h, rows, ExtrasOf(m), 5, 6));
}

}  // namespace

const std::vector<MapSpec>& Maps() { return kMaps; }

// For example, "maps" and rgb8 give "maps/rgb8-v2.png", while zero_65535 ends in "-v1.png".
std::string MapPath(const std::string& dir, const MapSpec& m) {
  return dir + "/" + m.name + "-v" + std::to_string(m.Huge() ? kHugeVersion : kVersion) + ".png";
}

bool EnsureMaps(const std::string& dir) {
  // The result is ignored because the folder usually exists; if it could not be made, opening the
  // first file in it fails.
  mkdir(dir.c_str(), 0777);
  for (const MapSpec& m : kMaps) {
    const std::string path = MapPath(dir, m);
    struct stat st;
    // Only the file's presence is tested, so a file must never appear under its final name before
    // it is complete. Hence the ".part" name and the rename after a successful write.
    if (stat(path.c_str(), &st) == 0) continue;
    std::fprintf(stderr, "making %s ...\n", path.c_str());
    const std::string tmp = path + ".part";
    // Interlaced maps go through the writer's whole-picture path; the others
    // are written row by row.
    const bool ok = m.Huge() ? WriteRepeatedRow(tmp, m) : m.adam7 ? WriteWhole(tmp, m) : WriteStreaming(tmp, m);
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
      std::perror(tmp.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace bench
