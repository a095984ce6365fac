// libFuzzer target: any input, onto a small canvas and onto a full-size map
// surface, must end in a clean success or failure with a message; and the
// reader with its fast inflater must end exactly as the reader with zlib
// alone (outcome, zlib code and pixels), but for the one accepted difference.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <zlib.h>

#include "accepted_difference.h"
#include "png/png_reader.h"
#include "png/reader_internal.h"

namespace {

struct Surface {
  Surface(int w, int h) : pixels(static_cast<std::size_t>(w) * h * 3, 255) {
    canvas = {pixels.data(), static_cast<std::size_t>(w) * 3, w, h};
  }
  std::vector<std::uint8_t> pixels;
  vemora::png::Canvas canvas;
};

void Run(const std::uint8_t* data, std::size_t size, const vemora::png::Canvas* canvas) {
  const vemora::png::Outcome out = vemora::png::LoadAndDrawMemory(data, size, canvas);
  if (!out.ok() && vemora::png::Message(out).empty()) std::abort();  // every failure has its text
}

// The concatenated IDAT data of a file (chunk lengths trusted as far as they go).
std::vector<std::uint8_t> ImageData(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> out;
  std::size_t at = 8;
  while (at + 12 <= size) {
    const std::size_t length = (std::size_t{data[at]} << 24) | (data[at + 1] << 16) | (data[at + 2] << 8) | data[at + 3];
    if (length > size - at - 12) break;
    if (std::memcmp(data + at + 4, "IDAT", 4) == 0) out.insert(out.end(), data + at + 8, data + at + 8 + length);
    at += 12 + length;
  }
  return out;
}

// With a small canvas of a given fill, the fast path and zlib alone, drawing
// on a second thread and on the first.
void Compare(const std::uint8_t* data, std::size_t size) {
  Surface fast(29, 17), zlib(29, 17);
  for (Surface* s : {&fast, &zlib}) std::fill(s->pixels.begin(), s->pixels.end(), 0x55);
  // The fast path, for one input in eight on the drawing thread whatever its
  // size (a thread for every input would slow fuzzing several times); zlib
  // alone inline.
  vemora::png::ReaderOptions fast_path, zlib_only;
  if (size % 8 == 0) fast_path.threaded_bytes = 0;
  zlib_only.fast = nullptr;
  const vemora::png::Outcome a = vemora::png::LoadAndDrawMemoryWith(data, size, &fast.canvas, nullptr, fast_path);
  const vemora::png::Outcome b = vemora::png::LoadAndDrawMemoryWith(data, size, &zlib.canvas, nullptr, zlib_only);
  const bool same = a.load == b.load && a.draw == b.draw && a.zlib_code == b.zlib_code &&
                    vemora::png::Message(a) == vemora::png::Message(b) && (!a.ok() || fast.pixels == zlib.pixels);
  if (same) return;
  const std::vector<std::uint8_t> stream = ImageData(data, size);
  if (!vemora::fuzz::InAcceptedClass(stream.data(), stream.size())) std::abort();
}

// Random mutations almost never keep a chunk's CRC right, so most inputs
// would stop at the first changed chunk. A copy with every CRC recomputed
// lets the fuzzer reach the image data and the drawing.
std::vector<std::uint8_t> WithGoodCrcs(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> v(data, data + size);
  std::size_t at = 8;
  while (at + 12 <= v.size()) {
    const std::size_t length = (std::size_t{v[at]} << 24) | (v[at + 1] << 16) | (v[at + 2] << 8) | v[at + 3];
    if (length > v.size() - at - 12) break;
    const uLong crc = crc32(0L, v.data() + at + 4, static_cast<uInt>(length + 4));
    std::uint8_t* c = v.data() + at + 8 + length;
    c[0] = static_cast<std::uint8_t>(crc >> 24);
    c[1] = static_cast<std::uint8_t>(crc >> 16);
    c[2] = static_cast<std::uint8_t>(crc >> 8);
    c[3] = static_cast<std::uint8_t>(crc);
    at += 12 + length;
  }
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Surface small(37, 23);
  static Surface map(3000, 3000);  // made once: the map surface's size
  Run(data, size, &small.canvas);
  const std::vector<std::uint8_t> fixed = WithGoodCrcs(data, size);
  Run(fixed.data(), fixed.size(), nullptr);
  Run(fixed.data(), fixed.size(), &small.canvas);
  Run(fixed.data(), fixed.size(), &map.canvas);
  Compare(fixed.data(), fixed.size());
  return 0;
}
