// The reader works through files in blocks and through image data in chunks
// of any size: results must not depend on where those boundaries fall.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "png/reader_internal.h"
#include "png/scratch_memory.h"
#include "test_pictures.h"

namespace vemora::png::test {
namespace {

using pngwrite::Extras;
using pngwrite::Header;

std::string TempPath(const std::string& name) {
  return (std::filesystem::temp_directory_path() / ("vemora_png_" + std::to_string(::getpid()) + "_" + name)).string();
}

TEST(Streaming, FileReadInBlocksDrawsLikeMemory) {
  // Stored, not compressed (level 0): the file spans many read blocks, and the
  // IDAT chunks, of an odd size, straddle the block edges.
  const Header h{700, 500, 8, 6};
  Extras e;
  e.idat_split = 100003;
  const Bytes file = pngwrite::Encode(h, PatternRows(h), e, 4, 0);
  ASSERT_GT(file.size(), 1000000u);
  const std::string path = TempPath("blocks.png");
  ASSERT_TRUE(pngwrite::WriteFile(path, file));
  TestCanvas from_file(640, 480), from_memory(640, 480);
  const Outcome a = LoadAndDraw(path.c_str(), &from_file.canvas);
  std::filesystem::remove(path);
  ASSERT_TRUE(a.ok()) << Message(a);
  ASSERT_TRUE(Draw(file, from_memory).ok());
  EXPECT_EQ(from_file.pixels, from_memory.pixels);
  EXPECT_NE(from_file.pixels, TestCanvas(640, 480).pixels);
}

TEST(Streaming, TinyImageDataChunksDrawLikeOne) {
  for (std::uint8_t interlace : {0, 1}) {
    const Header h{33, 21, 8, 2, 0, 0, interlace};
    Extras one, tiny;
    tiny.idat_split = 1;
    TestCanvas a(40, 30), b(40, 30);
    ASSERT_TRUE(Draw(PatternFile(h, one), a).ok());
    const Outcome out = Draw(PatternFile(h, tiny), b);
    ASSERT_TRUE(out.ok()) << Message(out);
    EXPECT_EQ(a.pixels, b.pixels);
  }
}

TEST(Streaming, RowsWiderThanTheInflateBufferAreDrawn) {
  // 65535 pixels of 8 bytes: one row is 512 KB, more than one buffer holds.
  const Header h{65535, 3, 16, 6};
  TestCanvas small(50, 3), whole(65535, 3);
  const Bytes file = PatternFile(h, {}, 1);
  ASSERT_TRUE(Draw(file, small).ok());
  const Outcome out = Draw(file, whole);
  ASSERT_TRUE(out.ok()) << Message(out);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 50; ++x) ASSERT_EQ(0, std::memcmp(small.At(x, y), whole.At(x, y), 3));
}

TEST(Streaming, WithoutCanvasTheWholeFileIsStillChecked) {
  const Header h{20, 10, 8, 2};
  Bytes file = PatternFile(h);
  EXPECT_TRUE(Check(file).ok());
  file[file.size() - 20] ^= 1;  // inside the image data: its CRC fails
  EXPECT_EQ(Check(file).load, Error::kBadCrc);
}

TEST(Streaming, RowsDrawnOnTwoThreadsAsOnOne) {
  // Pictures of many buffers: on two threads, rows unfiltered on one are
  // drawn by whichever is free, the waiting inflating thread included.
  Extras palette;
  for (int i = 0; i < 256; ++i) {
    palette.plte.insert(palette.plte.end(), {std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(i * 3)});
    palette.trns.push_back(static_cast<std::uint8_t>(i * 5));
  }
  struct Case {
    Header h;
    Extras extras;
  };
  const Case cases[] = {
      {{1000, 1100, 8, 6}, {}},      // RGBA, blended
      {{1000, 1100, 8, 6, 0, 0, 1}, {}},  // the same in Adam7: passes share canvas rows
      {{2000, 1500, 8, 3}, palette}, // indexed with alpha, one-byte pixels
      {{2400, 1200, 8, 0}, {}},      // grey
      {{800, 700, 16, 2}, {}},       // RGB 16-bit
      // Taller than the canvas: the rows below it are only checked, on the
      // inflating thread, and in Adam7 every pass has rows on and off it.
      {{1000, 2100, 8, 2}, {}},
      {{1000, 2100, 8, 6, 0, 0, 1}, {}},
  };
  ReaderOptions inline_only, threaded, drawing_waits;
  inline_only.threaded_bytes = ~std::uint64_t{0};
  threaded.threaded_bytes = drawing_waits.threaded_bytes = 0;
  drawing_waits.worker_draws = false;
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "colour type " << int{k.h.colour_type});
    const Bytes file = PatternFile(k.h, k.extras);
    for (bool blank : {false, true}) {
      // Narrower than the picture, and taller: clipped rows, rows left over.
      TestCanvas one(900, 1600, 0x40);
      one.canvas.blank = blank;
      const Outcome a = LoadAndDrawMemoryWith(file.data(), file.size(), &one.canvas, nullptr, inline_only);
      ASSERT_TRUE(a.ok()) << Message(a);
      for (const ReaderOptions* options : {&threaded, &drawing_waits}) {
        TestCanvas two(900, 1600, 0x40);
        two.canvas.blank = blank;
        const Outcome b = LoadAndDrawMemoryWith(file.data(), file.size(), &two.canvas, nullptr, *options);
        ASSERT_TRUE(b.ok()) << Message(b);
        EXPECT_FALSE(b.zlib_rerun);  // the reader's own check of the Adler-32 passed
        EXPECT_TRUE(one.pixels == two.pixels)
            << (blank ? "blank canvas" : "grey canvas") << (options->worker_draws ? "" : ", drawing waits");
      }
      EXPECT_TRUE(one.pixels != TestCanvas(900, 1600, 0x40).pixels);
    }
  }
}

TEST(Streaming, TwoLoadsAtOnceOnTwoThreadsEachDrawRight) {
  // Both loads hold on at their first progress report, each drawing on a
  // second thread by then, until the other has got there too: one has the
  // kept thread, the other one of its own.
  struct Meet : LoadObserver {
    std::mutex* mutex;
    std::condition_variable* changed;
    int* arrived;
    bool met = false, waited = false;
    bool Continue(std::uint64_t done, std::uint64_t) override {
      if (done == 0 || waited) return true;
      waited = true;
      std::unique_lock<std::mutex> lock(*mutex);
      ++*arrived;
      changed->notify_all();
      met = changed->wait_for(lock, std::chrono::seconds(20), [&] { return *arrived == 2; });
      return true;
    }
  };
  const Header h{2000, 1500, 8, 6};
  const Bytes file = PatternFile(h);
  ReaderOptions inline_only, threaded;
  inline_only.threaded_bytes = ~std::uint64_t{0};
  threaded.threaded_bytes = 0;
  TestCanvas want(1200, 1000), a(1200, 1000), b(1200, 1000);
  ASSERT_TRUE(LoadAndDrawMemoryWith(file.data(), file.size(), &want.canvas, nullptr, inline_only).ok());
  std::mutex mutex;
  std::condition_variable changed;
  int arrived = 0;
  Meet meet_a, meet_b;
  for (Meet* m : {&meet_a, &meet_b}) {
    m->mutex = &mutex;
    m->changed = &changed;
    m->arrived = &arrived;
  }
  Outcome out_b;
  std::thread other(
      [&] { out_b = LoadAndDrawMemoryWith(file.data(), file.size(), &b.canvas, &meet_b, threaded); });
  const Outcome out_a = LoadAndDrawMemoryWith(file.data(), file.size(), &a.canvas, &meet_a, threaded);
  other.join();
  EXPECT_TRUE(meet_a.met && meet_b.met);
  ASSERT_TRUE(out_a.ok()) << Message(out_a);
  ASSERT_TRUE(out_b.ok()) << Message(out_b);
  EXPECT_TRUE(a.pixels == want.pixels);
  EXPECT_TRUE(b.pixels == want.pixels);
}

TEST(Streaming, MemoryKeptFromEarlierLoadsIsReused) {
  const std::uint8_t* first = nullptr;
  {
    const ScratchBlock a = ScratchBlock::Get(1 << 20);
    ASSERT_TRUE(a);
    first = a.data();
  }
  // A smaller request is served by the block given back, whole.
  const ScratchBlock b = ScratchBlock::Get(1000);
  EXPECT_EQ(b.data(), first);
  EXPECT_GE(b.size(), std::size_t{1} << 20);
  // One held elsewhere is not handed out twice.
  const ScratchBlock c = ScratchBlock::Get(1000);
  ASSERT_TRUE(c);
  EXPECT_NE(c.data(), b.data());
}

TEST(Streaming, WhatEarlierLoadsLeftInKeptMemoryDoesNotShow) {
  // Filtered rows, drawn on the second thread too, from a file read in
  // blocks: every buffer the reader keeps from load to load is used.
  const Header h{1500, 900, 8, 6};
  const Bytes file = PatternFile(h);
  const std::string path = TempPath("kept.png");
  ASSERT_TRUE(pngwrite::WriteFile(path, file));
  TestCanvas before(1500, 900);
  const Outcome a = LoadAndDraw(path.c_str(), &before.canvas);
  ASSERT_TRUE(a.ok()) << Message(a);
  {
    // Take every kept block and leave garbage in it.
    std::vector<ScratchBlock> kept;
    for (int i = 0; i < 4; ++i) kept.push_back(ScratchBlock::Get(1));
    for (const ScratchBlock& k : kept) {
      ASSERT_TRUE(k);
      for (std::size_t i = 0; i < k.size(); ++i) k.data()[i] = static_cast<std::uint8_t>(i * 151 + 7);
    }
  }
  TestCanvas after(1500, 900);
  const Outcome b = LoadAndDraw(path.c_str(), &after.canvas);
  std::filesystem::remove(path);
  ASSERT_TRUE(b.ok()) << Message(b);
  EXPECT_EQ(before.pixels, after.pixels);
}

}  // namespace
}  // namespace vemora::png::test
