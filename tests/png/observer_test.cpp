// Following a load and stopping it: what the observer is told, and that a
// stop ends the load at once.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <vector>

#include "png/reader_internal.h"
#include "test_pictures.h"

namespace vemora::png::test {
namespace {

using pngwrite::Extras;
using pngwrite::Header;

// Records every call; says stop at call number `stop_at` (1-based, 0: never).
struct Recorder : LoadObserver {
  explicit Recorder(int stop_at = 0) : stop_at(stop_at) {}
  bool Continue(std::uint64_t done, std::uint64_t total) override {
    calls.push_back({done, total});
    return stop_at == 0 || static_cast<int>(calls.size()) < stop_at;
  }
  struct Call {
    std::uint64_t done, total;
  };
  std::vector<Call> calls;
  int stop_at;
};

// The inflated size of the image data, worked out from the Adam7 pass sizes.
std::uint64_t InflatedSize(const Header& h) {
  if (!h.interlace) return (pngwrite::RowBytes(h, h.width) + 1) * std::uint64_t{h.height};
  static const std::uint32_t x0[7] = {0, 4, 0, 2, 0, 1, 0}, y0[7] = {0, 0, 4, 0, 2, 0, 1};
  static const std::uint32_t dx[7] = {8, 8, 4, 4, 2, 2, 1}, dy[7] = {8, 8, 8, 4, 4, 2, 2};
  std::uint64_t total = 0;
  for (int p = 0; p < 7; ++p) {
    const std::uint32_t w = h.width > x0[p] ? (h.width - x0[p] + dx[p] - 1) / dx[p] : 0;
    const std::uint32_t rows = h.height > y0[p] ? (h.height - y0[p] + dy[p] - 1) / dy[p] : 0;
    if (w && rows) total += (pngwrite::RowBytes(h, w) + 1) * std::uint64_t{rows};
  }
  return total;
}

TEST(Observer, IsToldOfEveryByteOfImageDataInOrder) {
  const Header cases[] = {
      {5, 3, 8, 2, 0, 0, 0},        // one small buffer
      {5, 3, 8, 2, 0, 0, 1},        // Adam7, some passes empty
      {1200, 700, 8, 6, 0, 0, 0},   // many buffers
      {1200, 700, 16, 2, 0, 0, 1},  // many buffers in every pass
  };
  for (const Header& h : cases) {
    SCOPED_TRACE(testing::Message() << h.width << "x" << h.height << " interlace " << int{h.interlace});
    Recorder rec;
    TestCanvas c(100, 100);
    const Bytes file = PatternFile(h);
    const Outcome out = LoadAndDrawMemory(file.data(), file.size(), &c.canvas, &rec);
    ASSERT_TRUE(out.ok()) << Message(out);
    ASSERT_FALSE(rec.calls.empty());
    const std::uint64_t total = InflatedSize(h);
    std::uint64_t last = 0;
    for (const auto& call : rec.calls) {
      EXPECT_TRUE(call.total == 0 || call.total == total);
      EXPECT_GE(call.done, last);
      EXPECT_LE(call.done, total);
      last = call.done;
    }
    EXPECT_EQ(rec.calls.back().done, total);
    EXPECT_EQ(rec.calls.back().total, total);
    // At least once for every 1 MB inflated.
    EXPECT_GE(rec.calls.size(), total / (1024 * 1024));
  }
}

TEST(Observer, StopEndsTheLoadAtOnce) {
  const Header h{1200, 700, 8, 6};
  const Bytes file = PatternFile(h);
  Recorder all;
  ASSERT_TRUE(Check(file).ok());
  LoadAndDrawMemory(file.data(), file.size(), nullptr, &all);
  ASSERT_GT(all.calls.size(), 4u);
  ReaderOptions threaded;
  threaded.threaded_bytes = 0;
  for (const ReaderOptions& options : {ReaderOptions{}, threaded})
  for (int stop_at : {1, 2, static_cast<int>(all.calls.size()) / 2, static_cast<int>(all.calls.size())}) {
    SCOPED_TRACE(testing::Message() << "stop at call " << stop_at << (options.threaded_bytes ? "" : ", threaded"));
    Recorder rec(stop_at);
    TestCanvas c(100, 100);
    const Outcome out = LoadAndDrawMemoryWith(file.data(), file.size(), &c.canvas, &rec, options);
    EXPECT_EQ(out.load, Error::kStopped);
    EXPECT_FALSE(out.ok());
    EXPECT_EQ(rec.calls.size(), static_cast<std::size_t>(stop_at));
    EXPECT_EQ(Message(out), "");
  }
}

TEST(Observer, IsAskedWhileALargeChunkBeforeTheImageDataIsRead) {
  // 3 MB of an ancillary chunk before IDAT, read from a file in blocks: the
  // load can be stopped before any image data arrives.
  const Header h{4, 4, 8, 2};
  Bytes file(pngwrite::kSignature, pngwrite::kSignature + 8);
  pngwrite::AppendChunk(file, "IHDR", pngwrite::IhdrData(h));
  pngwrite::AppendChunk(file, "zzZz", Bytes(3 << 20, 7));
  const Bytes rest = PatternFile(h);
  file.insert(file.end(), rest.begin() + 33, rest.end());  // its IDAT and IEND
  ASSERT_TRUE(Check(file).ok());
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("vemora_observer_" + std::to_string(::getpid()) + ".png")).string();
  ASSERT_TRUE(pngwrite::WriteFile(path, file));
  Recorder rec(3);
  const Outcome out = LoadAndDraw(path.c_str(), nullptr, &rec);
  std::filesystem::remove(path);
  EXPECT_EQ(out.load, Error::kStopped);
  ASSERT_EQ(rec.calls.size(), 3u);
  EXPECT_EQ(rec.calls.back().total, 0u);
}

}  // namespace
}  // namespace vemora::png::test
