// Every picture of the PNG conformance suite: the ones the reader accepts must
// give, pixel for pixel, the canvas that libpng plus the drawing rules give;
// the broken ones must give the right message.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "libpng_oracle.h"
#include "png/reader_internal.h"
#include "test_pictures.h"

namespace vemora::png::test {
namespace {

std::string SuiteDir() { return DataDir() + "/pngsuite"; }

std::vector<std::string> SuiteFiles() {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(SuiteDir()))
    if (e.path().extension() == ".png") names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The suite's deliberately broken files and what each must report.
const std::map<std::string, Error>& BrokenFiles() {
  static const std::map<std::string, Error> kBroken = {
      {"xc1n0g08.png", Error::kBadColourType},  // colour type 1
      {"xc9n2c08.png", Error::kBadColourType},  // colour type 9
      {"xcrn0g04.png", Error::kBadSignature},   // signature with its CR LF mangled
      {"xcsn0g01.png", Error::kBadCrc},         // IDAT checksum
      {"xd0n2c08.png", Error::kBadColourType},  // bit depth 0
      {"xd3n2c08.png", Error::kBadColourType},  // bit depth 3
      {"xd9n2c08.png", Error::kBadColourType},  // bit depth 99
      {"xdtn0g01.png", Error::kNoData},         // no IDAT
      {"xhdn0g08.png", Error::kBadCrc},         // IHDR checksum
      {"xlfn0g04.png", Error::kBadSignature},   // signature with LF only
      {"xs1n0g01.png", Error::kBadSignature},
      {"xs2n0g01.png", Error::kBadSignature},
      {"xs4n0g01.png", Error::kBadSignature},
      {"xs7n0g01.png", Error::kBadSignature},
  };
  return kBroken;
}

class PngSuite : public ::testing::TestWithParam<std::string> {};

TEST_P(PngSuite, DrawsLikeTheIndependentDecoderOrFailsRight) {
  const std::string path = SuiteDir() + "/" + GetParam();
  const auto broken = BrokenFiles().find(GetParam());
  if (broken != BrokenFiles().end()) {
    const Outcome out = LoadAndDraw(path.c_str(), nullptr);
    EXPECT_EQ(out.load, broken->second);
    Outcome want;
    want.load = broken->second;
    EXPECT_EQ(Message(out), Message(want));
    if (!OracleMissing()) {
      EXPECT_FALSE(OracleDraw(path, 8, 8).loaded) << "libpng reads it, so it is not broken";
    }
    return;
  }
  // A canvas larger than every suite picture, and one that clips it.
  for (const auto& [w, h] : {std::pair{40, 40}, std::pair{19, 11}}) {
    SCOPED_TRACE(testing::Message() << "canvas " << w << "x" << h);
    if (OracleMissing()) {
      TestCanvas got(w, h);
      const Outcome out = LoadAndDraw(path.c_str(), &got.canvas);
      EXPECT_EQ(out.load, Error::kNone) << Message(out);
      continue;
    }
    const OracleResult want = OracleDraw(path, w, h);
    ASSERT_TRUE(want.loaded) << "libpng rejects it";
    TestCanvas got(w, h);
    const Outcome out = LoadAndDraw(path.c_str(), &got.canvas);
    ASSERT_EQ(out.load, Error::kNone) << Message(out);
    if (want.palette_error) {
      EXPECT_EQ(out.draw, Error::kNoSuchPaletteEntry);
      continue;
    }
    ASSERT_EQ(out.draw, Error::kNone) << Message(out);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int k = 0; k < 3; ++k) {
          const std::size_t i = (static_cast<std::size_t>(y) * w + x) * 3 + k;
          ASSERT_EQ(got.pixels[i], want.rgb[i]) << "pixel (" << x << ", " << y << ") channel " << k;
        }
    // The same drawn on the second thread, also onto a blank canvas.
    const Bytes file = ReadFileBytes(path);
    ReaderOptions threaded;
    threaded.threaded_bytes = 0;
    TestCanvas on_thread(w, h), blank(w, h, 0x5A);
    blank.canvas.blank = true;
    ASSERT_TRUE(LoadAndDrawMemoryWith(file.data(), file.size(), &on_thread.canvas, nullptr, threaded).ok());
    ASSERT_TRUE(LoadAndDrawMemoryWith(file.data(), file.size(), &blank.canvas, nullptr, threaded).ok());
    EXPECT_EQ(on_thread.pixels, got.pixels);
    EXPECT_EQ(blank.pixels, got.pixels);
  }
  if (OracleMissing()) GTEST_SKIP() << "loads, but its pixels are not compared here: " << OracleMissing();
}

std::string TestName(const ::testing::TestParamInfo<std::string>& info) {
  std::string n = info.param;
  std::replace_if(n.begin(), n.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
  return n;
}

INSTANTIATE_TEST_SUITE_P(Files, PngSuite, ::testing::ValuesIn(SuiteFiles()), TestName);

}  // namespace
}  // namespace vemora::png::test
