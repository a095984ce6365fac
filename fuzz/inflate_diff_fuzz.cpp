// libFuzzer target: the fast inflater against zlib on arbitrary streams, fed
// in slices of varying size into output buffers of varying size, the way the
// reader feeds them. The fast inflater may leave any stream to zlib
// (kUndecided); whatever it does decide must be what zlib decides, bytes
// included. One class of streams is exempt, and only after checking that a
// stream belongs to it (accepted_difference.h).
//
// Input: 4 bytes that seed the slicing, then the zlib stream.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "accepted_difference.h"
#include "stream_slicer.h"
#include "png/inflate.h"

namespace {

using vemora::png::Inflater;
using vemora::png::InflateIo;
using vemora::png::InflateStatus;

enum class End { kEnd, kFailed, kUndecided, kOutOfInput };

struct Run {
  End end = End::kOutOfInput;
  int zlib_code = 0;
  std::vector<std::uint8_t> out;
  std::size_t end_offset = 0;  // input consumed when the stream ended (kEnd)
};

Run Feed(Inflater& inf, const std::uint8_t* data, std::size_t size, std::uint32_t seed) {
  vemora::fuzz::StreamSlicer slicer(seed);
  Run run;
  std::vector<std::uint8_t> buffer;
  std::size_t pos = 0;
  bool out_full = false;
  InflateIo io;
  for (int steps = 0; steps < 1000000; ++steps) {
    if (io.avail_in == 0) {
      if (pos == size && !out_full) return run;  // the data ends before the stream does
      const std::size_t k = std::min(size - pos, slicer.InputSlice());
      io.next_in = data + pos;
      io.avail_in = k;
      pos += k;
    }
    buffer.assign(slicer.OutputBuffer(), 0);
    io.next_out = buffer.data();
    io.avail_out = buffer.size();
    const InflateStatus s = inf.Inflate(io);
    const std::size_t produced = buffer.size() - io.avail_out;
    run.out.insert(run.out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(produced));
    out_full = io.avail_out == 0;
    switch (s) {
      case InflateStatus::kEnd:
        run.end = End::kEnd;
        run.end_offset = pos - io.avail_in;
        return run;
      case InflateStatus::kFailed:
        run.end = End::kFailed;
        run.zlib_code = inf.zlib_code();
        return run;
      case InflateStatus::kUndecided:
        run.end = End::kUndecided;
        return run;
      case InflateStatus::kStuck:
        if (io.avail_in > 0 && !out_full) std::abort();  // stuck with input and room
        out_full = false;
        break;
      case InflateStatus::kProgress: break;
    }
  }
  std::abort();  // an inflater that never ends
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  std::uint32_t seed;
  std::memcpy(&seed, data, 4);
  data += 4;
  size -= 4;

  int code = 0;
  std::unique_ptr<Inflater> zlib = vemora::png::MakeZlibInflater(&code);
  std::unique_ptr<Inflater> fast = vemora::png::MakeFastInflater();
  if (!zlib || !fast) std::abort();
  const Run z = Feed(*zlib, data, size, seed);
  const Run f = Feed(*fast, data, size, seed);

  if (f.end == End::kFailed) std::abort();  // the fast inflater never gives a verdict of failure
  const std::size_t common = std::min(z.out.size(), f.out.size());
  const bool same_prefix = common == 0 || std::memcmp(z.out.data(), f.out.data(), common) == 0;
  bool agree = same_prefix;
  if (f.end == End::kEnd)
    agree = agree && z.end == End::kEnd && z.out.size() == f.out.size() && z.end_offset == f.end_offset;
  if (!agree && !vemora::fuzz::InAcceptedClass(data, size)) std::abort();
  return 0;
}
