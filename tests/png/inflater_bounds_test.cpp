// Both inflaters keep to what they are offered: on broken streams, fed in
// the fuzz target's slices into buffers followed by a guard zone, no call
// writes past its buffer, and every count and pointer it hands back lies
// within what it was given. The fast inflater's own library may leave its
// counters wrapped after an error; none of that may reach the caller.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "fuzz/stream_slicer.h"
#include "png/inflate.h"
#include "test_pictures.h"

namespace vemora::png::test {
namespace {

Bytes Hex(const char* hex) {
  Bytes b;
  for (const char* p = hex; p[0] && p[1]; p += 2) b.push_back(static_cast<std::uint8_t>(std::stoi(std::string(p, 2), nullptr, 16)));
  return b;
}

struct Stream {
  std::string name;
  Bytes data;
  std::uint32_t seed = 0;  // the slicing it was found with, for replayed finds
};

// A zlib stream of 300 KB that mixes literals, short and long matches and
// far distances, so that corrupting it breaks every kind of code.
Bytes Compressed() {
  Bytes raw(300000);
  std::uint32_t x = 12345;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    x = x * 1103515245u + 12345u;
    raw[i] = (i / 4096) % 3 == 0 ? static_cast<std::uint8_t>(x >> 24) : static_cast<std::uint8_t>(raw[i - (i % 997) / 2] + (i % 7));
  }
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes out(size);
  EXPECT_EQ(compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 6), Z_OK);
  out.resize(size);
  return out;
}

std::vector<Stream> BrokenStreams() {
  std::vector<Stream> s = {
      {"reserved block type", Hex("789c07")},
      {"stored block with a wrong length check", Hex("780101050000006162636465")},
      {"incomplete literal code", Hex("789c05c001090000008020ffaf4e0200020001")},
      {"window size beyond 32K", Hex("881c030000000001")},
  };
  const Bytes good = Compressed();
  for (std::size_t cut : {std::size_t{3}, std::size_t{100}, good.size() / 2, good.size() - 3})
    s.push_back({"cut after " + std::to_string(cut) + " bytes", Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut))});
  // Flipped bits in block headers, code tables and the data itself.
  for (std::size_t at : {std::size_t{2}, std::size_t{3}, std::size_t{7}, std::size_t{40}, std::size_t{200}, good.size() / 3, good.size() - 6}) {
    for (std::uint8_t mask : {std::uint8_t{0x01}, std::uint8_t{0x10}, std::uint8_t{0xFF}}) {
      Bytes b = good;
      b[at] ^= mask;
      s.push_back({"byte " + std::to_string(at) + " xor " + std::to_string(mask), b});
    }
  }
  Bytes tail = good;
  tail.insert(tail.end(), {0xDE, 0xAD, 0xBE, 0xEF, 0x00});
  s.push_back({"bytes after the trailer", tail});
  // Finds of the fuzz target, in its own form: 4 bytes of seed, the stream.
  for (const auto& e : std::filesystem::directory_iterator(DataDir() + "/crashes/inflate")) {
    const Bytes file = ReadFileBytes(e.path().string());
    if (file.size() < 4) continue;
    Stream find{e.path().filename().string(), Bytes(file.begin() + 4, file.end())};
    std::memcpy(&find.seed, file.data(), 4);
    s.push_back(find);
  }
  return s;
}

constexpr std::size_t kGuard = 4096;
constexpr std::uint8_t kGuardByte = 0xA5;

// Feeds `stream` as the fuzz target does, checking every call's bounds.
// Returns how the inflater ended.
InflateStatus FeedChecked(Inflater& inf, const Bytes& stream, std::uint32_t seed) {
  fuzz::StreamSlicer slicer(seed);
  std::size_t pos = 0;
  InflateIo io;
  std::vector<std::uint8_t> buffer;
  bool out_full = false;
  for (int call = 0; call < 200000; ++call) {
    if (io.avail_in == 0) {
      // A full buffer may hold back output that needs no more input.
      if (pos == stream.size() && !out_full) return InflateStatus::kStuck;  // out of input
      const std::size_t k = std::min(stream.size() - pos, slicer.InputSlice());
      io.next_in = stream.data() + pos;
      io.avail_in = k;
      pos += k;
    }
    const std::size_t room = slicer.OutputBuffer();
    buffer.assign(room + kGuard, kGuardByte);
    io.next_out = buffer.data();
    io.avail_out = room;
    const std::uint8_t* const in_start = io.next_in;
    const std::size_t in_offered = io.avail_in;

    const InflateStatus status = inf.Inflate(io);

    EXPECT_LE(io.avail_out, room) << "call " << call;
    EXPECT_LE(io.avail_in, in_offered) << "call " << call;
    if (io.avail_out > room || io.avail_in > in_offered) return InflateStatus::kFailed;
    EXPECT_EQ(io.next_out, buffer.data() + (room - io.avail_out)) << "call " << call;
    EXPECT_EQ(io.next_in, in_start + (in_offered - io.avail_in)) << "call " << call;
    const bool guard_intact = std::all_of(buffer.begin() + static_cast<std::ptrdiff_t>(room), buffer.end(),
                                          [](std::uint8_t b) { return b == kGuardByte; });
    EXPECT_TRUE(guard_intact) << "written past the buffer in call " << call;
    if (!guard_intact) return InflateStatus::kFailed;
    out_full = io.avail_out == 0;
    if (status != InflateStatus::kProgress && status != InflateStatus::kStuck) return status;
  }
  ADD_FAILURE() << "the inflater never ended";
  return InflateStatus::kFailed;
}

struct Maker {
  const char* name;
  std::unique_ptr<Inflater> (*make)();
};

std::unique_ptr<Inflater> Zlib() {
  int code = 0;
  return MakeZlibInflater(&code);
}

class InflaterBounds : public ::testing::TestWithParam<Maker> {};

TEST_P(InflaterBounds, BrokenStreamsStayWithinTheirBuffers) {
  if (!GetParam().make()) GTEST_SKIP() << "built without the fast inflater";
  for (const Stream& s : BrokenStreams()) {
    SCOPED_TRACE(s.name);
    // The find's own slicing first, then slicings of every kind.
    std::vector<std::uint32_t> seeds = {s.seed};
    for (std::uint32_t seed = 1; seed <= 24; ++seed) seeds.push_back(seed * 2654435761u);
    for (std::uint32_t seed : seeds) {
      SCOPED_TRACE(seed);
      std::unique_ptr<Inflater> inf = GetParam().make();
      FeedChecked(*inf, s.data, seed);
      if (HasFailure()) return;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Both, InflaterBounds,
                         ::testing::Values(Maker{"zlib", Zlib}, Maker{"fast", MakeFastInflater}),
                         [](const ::testing::TestParamInfo<Maker>& i) { return std::string(i.param.name); });

// The find that wrapped ISA-L's counters: its stream has an incomplete
// distance code that zlib refuses at once and ISA-L decodes for 57 KB before
// it meets a symbol it cannot decode. Nothing of that may be decided fast.
TEST(InflaterBounds, TheWrappedCountersFindIsLeftToZlib) {
  std::unique_ptr<Inflater> fast = MakeFastInflater();
  if (!fast) GTEST_SKIP() << "built without the fast inflater";
  const Bytes file = ReadFileBytes(DataDir() + "/crashes/inflate/isal-error-counters.bin");
  ASSERT_GT(file.size(), 4u);
  std::uint32_t seed;
  std::memcpy(&seed, file.data(), 4);
  EXPECT_EQ(FeedChecked(*fast, Bytes(file.begin() + 4, file.end()), seed), InflateStatus::kUndecided);
  std::unique_ptr<Inflater> zlib = Zlib();
  EXPECT_EQ(FeedChecked(*zlib, Bytes(file.begin() + 4, file.end()), seed), InflateStatus::kFailed);
  EXPECT_EQ(zlib->zlib_code(), Z_DATA_ERROR);
}

}  // namespace
}  // namespace vemora::png::test
