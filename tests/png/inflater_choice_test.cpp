// Which inflater decides: the fast one only where it decides as zlib does,
// zlib (reading the file again) wherever the fast one cannot, with one
// accepted difference.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>

#include "png/inflate.h"
#include "png/reader_internal.h"
#include "test_pictures.h"

namespace vemora::png::test {
namespace {

using pngwrite::AppendChunk;
using pngwrite::Header;

bool HaveFast() { return MakeFastInflater() != nullptr; }

Bytes Hex(const char* hex) {
  Bytes b;
  for (const char* p = hex; p[0] && p[1]; p += 2) b.push_back(static_cast<std::uint8_t>(std::stoi(std::string(p, 2), nullptr, 16)));
  return b;
}

// A PNG whose image data is `stream`, cut into IDAT chunks of the given sizes
// (the rest in one more chunk).
Bytes PngOfStream(const Header& h, const Bytes& stream, const std::vector<std::size_t>& cuts = {}) {
  Bytes f(std::begin(pngwrite::kSignature), std::end(pngwrite::kSignature));
  AppendChunk(f, "IHDR", pngwrite::IhdrData(h));
  std::size_t at = 0;
  for (std::size_t cut : cuts) {
    AppendChunk(f, "IDAT", Bytes(stream.begin() + at, stream.begin() + at + cut));
    at += cut;
  }
  if (at < stream.size() || cuts.empty()) AppendChunk(f, "IDAT", Bytes(stream.begin() + at, stream.end()));
  AppendChunk(f, "IEND", {});
  return f;
}

enum class Way { kInline, kThreaded, kThreadedDrawingWaits };

ReaderOptions Options(FastInflaterFactory fast, Way way) {
  ReaderOptions o;
  o.fast = std::move(fast);
  if (way != Way::kInline) o.threaded_bytes = 0;  // every picture drawn on the second thread
  // The inflating thread draws every row, while it waits or at the end.
  o.worker_draws = way != Way::kThreadedDrawingWaits;
  return o;
}

ReaderOptions Options(FastInflaterFactory fast, bool threaded) {
  return Options(std::move(fast), threaded ? Way::kThreaded : Way::kInline);
}

Outcome ZlibOnly(const Bytes& file, const Canvas* canvas = nullptr, LoadObserver* observer = nullptr) {
  return LoadAndDrawMemoryWith(file.data(), file.size(), canvas, observer, Options(nullptr, false));
}

const char kZlibText[] = "Could not decompress the image because it contains invalid compressed data.\r\n Description: ";
const char kMissingPartsText[] =
    "This \"Portable Network Graphics\" image is invalid because it has missing image parts.";

struct BrokenStream {
  const char* hex;
  std::vector<std::size_t> cuts;
  std::string message;
};

TEST(InflaterChoice, StreamsTheFastInflaterGetsWrongGetZlibsOutcome) {
  const Header grey16{16, 16, 8, 0};  // rows of 17 bytes: no row of these streams completes
  const BrokenStream cases[] = {
      // Window size 2^16 (CINFO 8): zlib's "invalid window size".
      {"881c030000000001", {}, std::string(kZlibText) + "data error (-3)"},
      // A preset dictionary whose id straddles two reads.
      {"78bb00000000030000000001", {5, 7}, std::string(kZlibText) + "need dictionary (2)"},
      // Truncated streams, where zlib waits for more and ISA-L reports an error.
      {"789c05000000", {}, kMissingPartsText},
      {"789c3b71e2c4891327c6", {}, kMissingPartsText},
      // Block type 3.
      {"789c07", {}, std::string(kZlibText) + "data error (-3)"},
  };
  for (const BrokenStream& c : cases) {
    SCOPED_TRACE(c.hex);
    const Bytes file = PngOfStream(grey16, Hex(c.hex), c.cuts);
    const Outcome out = Check(file);
    const Outcome zlib = ZlibOnly(file);
    EXPECT_EQ(Message(out), c.message);
    EXPECT_EQ(out.load, zlib.load);
    EXPECT_EQ(out.zlib_code, zlib.zlib_code);
    EXPECT_EQ(Message(out), Message(zlib));
    EXPECT_EQ(out.zlib_rerun, HaveFast());
  }
}

TEST(InflaterChoice, AnIncompleteHuffmanCodeIsTheOneAcceptedDifference) {
  // One dynamic block whose literal/length code has only the literal 0
  // (1 bit) and the end of block (2 bits): incomplete, and never using the
  // missing code. It inflates to 00 00, a 1 x 1 grey picture's row.
  const Bytes file = PngOfStream({1, 1, 8, 0}, Hex("789c05c001090000008020ffaf4e0200020001"));
  const Outcome zlib = ZlibOnly(file);
  EXPECT_EQ(Message(zlib), std::string(kZlibText) + "data error (-3)");
  TestCanvas c(2, 1);
  const Outcome out = Draw(file, c);
  if (!HaveFast()) {
    EXPECT_EQ(Message(out), Message(zlib));
    return;
  }
  EXPECT_TRUE(out.ok()) << Message(out);
  EXPECT_FALSE(out.zlib_rerun);
  EXPECT_EQ(c.At(0, 0)[0], 0);
  EXPECT_EQ(c.At(1, 0)[0], 255);
}

// The fast path's tests skip without the fast inflater; a build made with
// it (Linux, and Windows with the ISA-L that scripts/deps builds) must have it.
TEST(InflaterChoice, TheFastInflaterIsThereWhenBuiltWithIt) {
#ifdef VEMORA_TEST_WITH_FAST_INFLATER
  EXPECT_TRUE(HaveFast());
#else
  EXPECT_FALSE(HaveFast());
#endif
}

TEST(InflaterChoice, ValidFilesStayOnTheFastPath) {
  if (!HaveFast()) GTEST_SKIP() << "built without the fast inflater";
  std::vector<Bytes> files;
  for (const auto& e : std::filesystem::directory_iterator(DataDir() + "/pngsuite")) {
    const std::string name = e.path().filename().string();
    if (e.path().extension() == ".png" && name[0] != 'x') files.push_back(ReadFileBytes(e.path().string()));
  }
  ASSERT_GT(files.size(), 100u);
  // Image data in chunks of every small size, so the zlib header and the
  // trailer fall across chunk edges in every way.
  for (std::size_t split = 1; split <= 9; ++split) {
    pngwrite::Extras e;
    e.idat_split = split;
    files.push_back(PatternFile({13, 9, 8, 6}, e));
  }
  // Also drawing on the second thread, where the Adler-32 is checked there.
  for (bool threaded : {false, true})
    for (const Bytes& f : files) {
      TestCanvas c(8, 8);
      const Outcome out =
          LoadAndDrawMemoryWith(f.data(), f.size(), &c.canvas, nullptr, Options(MakeFastInflater, threaded));
      EXPECT_TRUE(out.ok()) << Message(out);
      EXPECT_FALSE(out.zlib_rerun) << f.size() << (threaded ? " threaded" : "");
    }
}

// The real fast inflater, which gives up (kUndecided) once it has produced
// `limit` bytes, as it would on a stream it cannot decide.
class GivesUpAfter : public Inflater {
 public:
  GivesUpAfter(std::unique_ptr<Inflater> real, std::size_t limit) : real_(std::move(real)), limit_(limit) {}
  InflateStatus Inflate(InflateIo& io) override {
    if (produced_ >= limit_) return InflateStatus::kUndecided;
    // No more room than up to the limit; the rest is given back untouched.
    const std::size_t room = io.avail_out, cap = std::min(room, limit_ - produced_);
    io.avail_out = cap;
    const InflateStatus s = real_->Inflate(io);
    produced_ += cap - io.avail_out;
    io.avail_out += room - cap;
    return s;
  }
  int zlib_code() const override { return real_->zlib_code(); }
  // As the real one: on two threads, the reader checks the Adler-32.
  bool LeaveCheckToCaller() override { return real_->LeaveCheckToCaller(); }
  std::uint32_t Trailer() const override { return real_->Trailer(); }

 private:
  std::unique_ptr<Inflater> real_;
  std::size_t limit_, produced_ = 0;
};

FastInflaterFactory GivingUpAfter(std::size_t limit) {
  return [limit]() -> std::unique_ptr<Inflater> { return std::make_unique<GivesUpAfter>(MakeFastInflater(), limit); };
}

struct ProgressLog : LoadObserver {
  bool Continue(std::uint64_t done, std::uint64_t total) override {
    backwards |= done < last_done || total < last_total;
    last_done = done;
    last_total = total;
    return true;
  }
  std::uint64_t last_done = 0, last_total = 0;
  bool backwards = false;
};

TEST(InflaterChoice, TheStreamThatWrappedTheFastCountersGetsZlibsOutcome) {
  // A stream the fast inflater decodes for 57 KB before it fails, with its
  // library's counters left wrapped; zlib refuses it at once. As a small
  // picture (checked in the inflater) and a large one (on two threads).
  for (const char* name : {"isal-error-counters-small.png", "isal-error-counters-threaded.png"}) {
    const Bytes file = ReadFileBytes(DataDir() + "/crashes/" + name);
    TestCanvas expected(300, 200);
    const Outcome zlib = ZlibOnly(file, &expected.canvas);
    EXPECT_EQ(Message(zlib), std::string(kZlibText) + "data error (-3)");
    for (Way way : {Way::kInline, Way::kThreaded, Way::kThreadedDrawingWaits}) {
      SCOPED_TRACE(testing::Message() << name << ", way " << static_cast<int>(way));
      TestCanvas c(300, 200);
      const Outcome out =
          LoadAndDrawMemoryWith(file.data(), file.size(), &c.canvas, nullptr, Options(MakeFastInflater, way));
      EXPECT_EQ(out.load, zlib.load);
      EXPECT_EQ(out.zlib_code, zlib.zlib_code);
      EXPECT_EQ(Message(out), Message(zlib));
      EXPECT_EQ(out.zlib_rerun, HaveFast());
      EXPECT_TRUE(c.pixels == expected.pixels);
    }
    // And as the program reads it, from the file, with its own choice of way.
    const Outcome from_disk = LoadAndDraw((DataDir() + "/crashes/" + name).c_str(), nullptr);
    EXPECT_EQ(Message(from_disk), Message(zlib));
  }
}

TEST(InflaterChoice, ReadingAgainWithZlibDrawsEveryRowOnce) {
  if (!HaveFast()) GTEST_SKIP() << "built without the fast inflater";
  // Pictures with alpha, drawn onto a grey canvas: a row blended twice shows.
  // The large one spans many buffers: on two threads, rows unfiltered but
  // not yet drawn when the fast reading ends are drawn before zlib goes on.
  // On a shorter canvas, the rows below it are only checked, and the fast
  // reading may end while the inflating thread still holds some of them.
  struct Picture {
    Header h;
    int canvas_height;  // 0: the picture's own
  };
  const Picture pictures[] = {{{37, 29, 8, 6, 0, 0, 0}, 0},  {{37, 29, 8, 6, 0, 0, 1}, 0},
                              {{900, 800, 8, 6}, 0},         {{900, 800, 8, 6, 0, 0, 1}, 0},
                              {{900, 800, 8, 6}, 300},       {{900, 800, 8, 6, 0, 0, 1}, 300}};
  for (Way way : {Way::kInline, Way::kThreaded, Way::kThreadedDrawingWaits})
  for (const auto& [h, canvas_height] : pictures) {
    const std::uint8_t interlace = h.interlace;
    const int cw = std::max<int>(40, h.width);
    const int ch = canvas_height > 0 ? canvas_height : std::max<int>(30, h.height);
    const Bytes file = PatternFile(h);
    TestCanvas expected(cw, ch, 0x40);
    ProgressLog whole;
    ASSERT_TRUE(ZlibOnly(file, &expected.canvas, &whole).ok());
    const std::size_t inflated = whole.last_total;
    ASSERT_GT(inflated, std::size_t{h.height} * h.width * 4);
    for (std::size_t limit : {std::size_t{0}, std::size_t{1}, std::size_t{150}, inflated / 2, inflated - 1,
                              inflated + 1000}) {
      SCOPED_TRACE(testing::Message() << h.width << " x " << h.height << " on " << ch << " rows, interlace "
                                      << int{interlace} << ", gives up after " << limit << ", way "
                                      << static_cast<int>(way));
      TestCanvas c(cw, ch, 0x40);
      ProgressLog progress;
      const Outcome out = LoadAndDrawMemoryWith(file.data(), file.size(), &c.canvas, &progress,
                                                Options(GivingUpAfter(limit), way));
      ASSERT_TRUE(out.ok()) << Message(out);
      EXPECT_EQ(out.zlib_rerun, limit < inflated);
      EXPECT_TRUE(c.pixels == expected.pixels);
      EXPECT_FALSE(progress.backwards);
      EXPECT_EQ(progress.last_done, progress.last_total);

      // A blank canvas: rows made white by the first reading are not made
      // white again (Adam7's later passes draw on them).
      TestCanvas white(cw, ch), blank(cw, ch, 0x33);
      blank.canvas.blank = true;
      ASSERT_TRUE(ZlibOnly(file, &white.canvas).ok());
      ASSERT_TRUE(LoadAndDrawMemoryWith(file.data(), file.size(), &blank.canvas, nullptr,
                                        Options(GivingUpAfter(limit), way))
                      .ok());
      EXPECT_TRUE(blank.pixels == white.pixels);
    }
  }
}

TEST(InflaterChoice, ADrawingFailureSeenBeforeZlibTookOverStands) {
  if (!HaveFast()) GTEST_SKIP() << "built without the fast inflater";
  // Palette of one entry; the first row uses index 1, later rows index 0.
  const Header h{3, 40, 8, 3};
  std::vector<Bytes> rows(40, Bytes(3, 0));
  rows[0] = {0, 1, 0};
  pngwrite::Extras x;
  x.plte = {10, 20, 30};
  const Bytes file = pngwrite::Encode(h, rows, x, 0);
  for (bool threaded : {false, true}) {
    TestCanvas c(3, 40);
    const Outcome out =
        LoadAndDrawMemoryWith(file.data(), file.size(), &c.canvas, nullptr, Options(GivingUpAfter(60), threaded));
    EXPECT_TRUE(out.zlib_rerun);
    EXPECT_EQ(out.load, Error::kNone);
    EXPECT_EQ(out.draw, Error::kNoSuchPaletteEntry);
  }
}

TEST(InflaterChoice, AWrongAdlerIsZlibsDataErrorWhoeverChecksIt) {
  // The check runs in the inflater, or beside the drawing on the second
  // thread, where each buffer's part may be worked out on either thread.
  const Header h{300, 200, 8, 6};
  Bytes stream = pngwrite::Deflate(pngwrite::FilterRows(h, PatternRows(h), 4));
  stream[stream.size() - 1] ^= 0x40;
  const Bytes file = PngOfStream(h, stream, {1000, 7000, 20000});
  for (bool threaded : {false, true}) {
    SCOPED_TRACE(threaded ? "threaded" : "inline");
    TestCanvas c(40, 30);
    const Outcome out = LoadAndDrawMemoryWith(file.data(), file.size(), &c.canvas, nullptr,
                                              Options(MakeFastInflater, threaded));
    EXPECT_EQ(Message(out), std::string(kZlibText) + "data error (-3)");
    EXPECT_EQ(out.zlib_rerun, HaveFast());
  }
}

TEST(InflaterChoice, ABrokenFileIsReadAgainFromDisk) {
  // Larger than the read block, with a damaged last IDAT chunk: the second
  // reading seeks back in the file and reports what reading from memory does.
  const Header h{700, 500, 8, 6};
  pngwrite::Extras e;
  e.idat_split = 100003;
  Bytes file = pngwrite::Encode(h, PatternRows(h), e, 4, 0);
  file[file.size() - 20] ^= 1;
  const std::string path = (std::filesystem::temp_directory_path() / "vemora_inflater_choice.png").string();
  ASSERT_TRUE(pngwrite::WriteFile(path, file));
  const Outcome from_disk = LoadAndDraw(path.c_str(), nullptr);
  std::filesystem::remove(path);
  EXPECT_EQ(from_disk.load, Error::kBadCrc);
  EXPECT_EQ(from_disk.zlib_rerun, HaveFast());
  EXPECT_EQ(Check(file).load, Error::kBadCrc);
}

TEST(InflaterChoice, ImageDataBeyond4GiBStaysOnTheFastPath) {
  if (!HaveFast()) GTEST_SKIP() << "built without the fast inflater";
  // 65535 x 8200 RGBA 16-bit: 4.3 GB of image data, each row the same fully
  // flushed deflate of a row of one colour, so the stream is quick to make.
  const Header h{65535, 8200, 16, 6};
  Bytes row(1 + 65535 * 8);
  for (std::size_t i = 1; i < row.size(); i += 8) {
    const std::uint8_t px[8] = {0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xff, 0xff};
    std::copy(px, px + 8, row.begin() + static_cast<std::ptrdiff_t>(i));
  }
  z_stream z{};
  ASSERT_EQ(deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
  Bytes flushed(row.size());
  z.next_in = row.data();
  z.avail_in = static_cast<uInt>(row.size());
  z.next_out = flushed.data();
  z.avail_out = static_cast<uInt>(flushed.size());
  ASSERT_EQ(deflate(&z, Z_FULL_FLUSH), Z_OK);
  flushed.resize(flushed.size() - z.avail_out);
  deflateEnd(&z);
  Bytes stream = {0x78, 0x9c};
  const uLong row_adler = adler32(adler32(0, nullptr, 0), row.data(), static_cast<uInt>(row.size()));
  uLong adler = adler32(0, nullptr, 0);
  for (std::uint32_t y = 0; y < h.height; ++y) {
    stream.insert(stream.end(), flushed.begin(), flushed.end());
    adler = adler32_combine(adler, row_adler, static_cast<z_off_t>(row.size()));
  }
  for (std::uint8_t b : {0x03, 0x00, 0, 0, 0, 0}) stream.push_back(b);  // an empty last block, then the trailer
  for (int i = 0; i < 4; ++i) stream[stream.size() - 4 + i] = static_cast<std::uint8_t>(adler >> (24 - 8 * i));
  const Bytes file = PngOfStream(h, stream);

  TestCanvas c(3000, 3000);
  const Outcome out = Draw(file, c);
  ASSERT_TRUE(out.ok()) << Message(out);
  EXPECT_FALSE(out.zlib_rerun);
  for (int y : {0, 1500, 2999})
    for (int x : {0, 1777, 2999}) {
      EXPECT_EQ(c.At(x, y)[0], 0x12);
      EXPECT_EQ(c.At(x, y)[1], 0x56);
      EXPECT_EQ(c.At(x, y)[2], 0x9a);
    }
}

}  // namespace
}  // namespace vemora::png::test
