// One crafted file for every way a file is rejected, each broken in exactly
// one place, with the exact message it must give.
#include <gtest/gtest.h>

#include <functional>

#include "png/map_file.h"
#include "test_pictures.h"
#include "test_system.h"

namespace vemora::png::test {
namespace {

using pngwrite::AppendChunk;
using pngwrite::AppendChunkBadCrc;
using pngwrite::Header;
using pngwrite::IhdrData;

// A row of this picture is 4 * 3 = 12 bytes plus its filter byte, so the whole image is 3 * 13 =
// 39 bytes before compression. The cases with missing, surplus or misfiltered rows rest on that
// sum.
const Header kRgb{4, 3, 8, 2};
const Header kPalette{4, 3, 8, 3};

Bytes Signature() { return Bytes(std::begin(pngwrite::kSignature), std::end(pngwrite::kSignature)); }

// Filter type 0 leaves the pixel bytes as they are, each row led by its type byte. The result is a
// complete zlib stream, which some cases then cut, lengthen or damage.
Bytes Idat(const Header& h) { return pngwrite::Deflate(pngwrite::FilterRows(h, PatternRows(h), 0)); }

// Gives entries * 3 bytes, so 256 entries make 768. The values wrap past 255: i = 52 gives 260,
// stored as 4.
Bytes Plte(int entries) {
  Bytes p;
  for (int i = 0; i < entries * 3; ++i) p.push_back(static_cast<std::uint8_t>(i * 5));
  return p;
}

// Signature and IHDR of h, then whatever the case adds.
Bytes Start(const Header& h) {
  Bytes f = Signature();
  AppendChunk(f, "IHDR", IhdrData(h));
  return f;
}

// Compresses bytes that are already filtered and perhaps altered, so the stream and its Adler-32
// agree with the alteration and only the alteration itself is left to refuse.
Bytes RawZlib(const Bytes& raw) { return pngwrite::Deflate(raw); }

// One row of the table. The file is held as a function, so it is built only when a test calls
// make, and a second test can build it afresh.
struct Case {
  const char* name;
  std::function<Bytes()> make;
  Error error;
  const char* message;  // the exact text, where it is a fixed one
};

// Compared character for character with what Message returns, so the two must change together. The
// three signature cases share this one.
const char kHeaderText[] =
    "The file being readed is not a valid \"Portable Network Graphics\" image because it contains an "
    "invalid header. This file may be corruped, try obtaining it again.";
const char kCrcText[] =
    "This \"Portable Network Graphics\" image is not valid because it contains invalid pieces of data (crc error)";
const char kPaletteText[] = "The \"Portable Network Graphics\" image contains an invalid palette.";
const char kMissingPartsText[] =
    "This \"Portable Network Graphics\" image is invalid because it has missing image parts.";
const char kEofText[] =
    "This \"Portable Network Graphics\" image is invalid because the decoder found an unexpected end of the file.";
const char kSizeText[] =
    "This \"Portable Network Graphics\" image is not supported because either it's width or height exceeds the "
    "maximum size, which is 65535 pixels length.";
// Only the beginning of the message: the tests append zlib's description and code, such as "data
// error (-3)", so the trailing space counts.
const char kZlibText[] = "Could not decompress the image because it contains invalid compressed data.\r\n Description: ";

// Each name becomes part of a test's name, so it must be unique and hold only letters, digits and
// underscores. Chunks added with AppendChunk carry a checksum that fits their damaged data, so the
// damage itself has to be noticed and not a CRC mismatch.
const Case kCases[] = {
    {"EmptyFile", [] { return Bytes{}; }, Error::kBadSignature, kHeaderText},
    {"ShortSignature", [] { return Bytes(pngwrite::kSignature, pngwrite::kSignature + 7); }, Error::kBadSignature,
     kHeaderText},
    {"WrongSignatureByte",
     [] {
       Bytes f = PatternFile(kRgb);
       // Byte 4 of the signature is a carriage return; the rest of the file stays valid.
       f[4] = '\n';
       return f;
     },
     Error::kBadSignature, kHeaderText},
    {"FirstChunkNotIhdr",
     [] {
       Bytes f = Signature();
       // A well-formed gAMA chunk, 0xB18F being 45455 or a gamma of 0.45455, so its place before
       // IHDR is all there is to refuse.
       AppendChunk(f, "gAMA", {0, 0, 0xB1, 0x8F});
       AppendChunk(f, "IHDR", IhdrData(kRgb));
       return f;
     },
     Error::kIhdrNotFirst,
     "This \"Portable Network Graphics\" image is not supported or it might be invalid.\r\n(IHDR chunk is not the "
     "first)"},
    {"IhdrTooShort",
     [] {
       Bytes f = Signature();
       Bytes d = IhdrData(kRgb);
       // Leaves 12 of the 13 bytes an IHDR has. The checksum is then computed over those 12, so it
       // matches.
       d.pop_back();
       AppendChunk(f, "IHDR", d);
       return f;
     },
     Error::kIhdrTooShort,
     "The \"Portable Network Graphics\" image could not be loaded because one of its main piece of data (ihdr) might "
     "be corrupted"},
    {"WidthAbove65535", [] { return Start(Header{65536, 1, 8, 2}); }, Error::kTooLarge, kSizeText},
    {"HeightAbove65535", [] { return Start(Header{1, 65536, 8, 2}); }, Error::kTooLarge, kSizeText},
    {"CompressionMethod1",
     [] { return Start(Header{4, 3, 8, 2, 1}); }, Error::kBadCompression,
     "This \"Portable Network Graphics\" image is encoded with an unknown compression scheme which could not be "
     "decoded."},
    {"InterlaceMethod2",
     [] { return Start(Header{4, 3, 8, 2, 0, 0, 2}); }, Error::kBadInterlace,
     "This \"Portable Network Graphics\" image uses an unknown interlace scheme which could not be decoded."},
    {"IhdrCrc",
     [] {
       Bytes f = Signature();
       AppendChunkBadCrc(f, "IHDR", IhdrData(kRgb));
       return f;
     },
     Error::kBadCrc, kCrcText},
    {"IdatCrc",
     [] {
       Bytes f = Start(kRgb);
       AppendChunkBadCrc(f, "IDAT", Idat(kRgb));
       AppendChunk(f, "IEND", {});
       return f;
     },
     Error::kBadCrc, kCrcText},
    {"IdatCrcBeatsItsBrokenData",
     [] {
       Bytes f = Start(kRgb);
       // These bytes are no zlib stream either: the low four bits of 0xFF give method 15, where
       // deflate is 8. The CRC error must still be the one reported, not kZlib.
       AppendChunkBadCrc(f, "IDAT", Bytes(40, 0xFF));
       AppendChunk(f, "IEND", {});
       return f;
     },
     Error::kBadCrc, kCrcText},
    {"AncillaryChunkCrc",
     [] {
       Bytes f = Start(kRgb);
       // A proper text chunk, keyword "a", a zero byte, then text "b". A reader may ignore such a
       // chunk, yet its checksum still has to hold.
       AppendChunkBadCrc(f, "tEXt", {'a', 0, 'b'});
       AppendChunk(f, "IDAT", Idat(kRgb));
       AppendChunk(f, "IEND", {});
       return f;
     },
     Error::kBadCrc, kCrcText},
    {"IendCrc",
     [] {
       Bytes f = Start(kRgb);
       AppendChunk(f, "IDAT", Idat(kRgb));
       // The picture is complete by this point, and the file is refused all the same.
       AppendChunkBadCrc(f, "IEND", {});
       return f;
     },
     Error::kBadCrc, kCrcText},
    {"UnknownCriticalChunk",
     [] {
       Bytes f = Start(kRgb);
       // The capital first letter marks a chunk as critical, so a reader that does not know it may
       // not skip it.
       AppendChunk(f, "CgBI", {0, 0, 0, 0});
       AppendChunk(f, "IDAT", Idat(kRgb));
       AppendChunk(f, "IEND", {});
       return f;
     },
     Error::kUnknownCritical,
     "This \"Portable Network Graphics\" image contains an unknown critical part which could not be decoded."},
    {"PlteNotMultipleOf3",
     [] {
       Bytes f = Start(kPalette);
       // Ten bytes are three entries and one byte over.
       AppendChunk(f, "PLTE", Bytes(10, 1));
       return f;
     },
     Error::kBadPalette, kPaletteText},
    {"PlteAbove256Entries",
     [] {
       Bytes f = Start(kPalette);
       // 771 bytes divide evenly by 3, so only the number of entries is wrong.
       AppendChunk(f, "PLTE", Bytes(257 * 3, 1));
       return f;
     },
     Error::kBadPalette, kPaletteText},
    {"PlteEmpty",
     [] {
       Bytes f = Start(kPalette);
       // Zero is a multiple of 3 and below 256, so neither of the other two length rules would
       // catch it.
       AppendChunk(f, "PLTE", {});
       return f;
     },
     Error::kBadPalette, kPaletteText},
    {"TrnsAbove256Bytes",
     [] {
       Bytes f = Start(kPalette);
       AppendChunk(f, "PLTE", Plte(256));
       // The palette is a full one, so 257 alpha values are more than even the largest palette can
       // use.
       AppendChunk(f, "tRNS", Bytes(257, 0));
       return f;
     },
     Error::kBadPalette, kPaletteText},
    {"SecondPlte",
     [] {
       Bytes f = Start(kPalette);
       AppendChunk(f, "PLTE", Plte(4));
       AppendChunk(f, "PLTE", Plte(4));
       return f;
     },
     Error::kBadPalette, kPaletteText},
    {"PlteAfterImageData",
     [] {
       Bytes f = Start(kRgb);
       AppendChunk(f, "IDAT", Idat(kRgb));
       // An RGB picture may carry a palette as a suggestion, so it is the position after IDAT that
       // is refused, not the chunk as such.
       AppendChunk(f, "PLTE", Plte(4));
       AppendChunk(f, "IEND", {});
       return f;
     },
     Error::kBadPalette, kPaletteText},
    {"ZlibDataError",
     [] {
       Bytes f = Start(kRgb);
       Bytes z = Idat(kRgb);
       z[2] = 0xFF;  // the first block's type: reserved
       AppendChunk(f, "IDAT", z);
       AppendChunk(f, "IEND", {});
       return f;
     },
     Error::kZlib, nullptr},
    {"ZlibWantsDictionary",
     [] {
       Bytes f = Start(kRgb);
       // In 0x78 0xBB the bit 0x20 of the second byte announces a preset dictionary, and 0x78BB =
       // 30907 = 31 * 997 passes the header check. Four bytes of dictionary id follow, so inflate
       // stops to ask for the dictionary.
       AppendChunk(f, "IDAT", {0x78, 0xBB, 0, 0, 0, 1, 3, 0});
       AppendChunk(f, "IEND", {});
       return f;
     },
     Error::kZlib, nullptr},
    {"ImageDataInterrupted",
     [] {
       Bytes f = Start(kRgb);
       const Bytes z = Idat(kRgb);
       AppendChunk(f, "IDAT", Bytes(z.begin(), z.begin() + 10));
       // Both halves are sound and would join into a whole stream, but image data chunks must
       // follow one another directly.
       AppendChunk(f, "tEXt", {'a', 0, 'b'});
       AppendChunk(f, "IDAT", Bytes(z.begin() + 10, z.end()));
       AppendChunk(f, "IEND", {});
       return f;
     },
     Error::kMissingImageParts, kMissingPartsText},
    {"ImageDataCutBeforeIend",
     [] {
       Bytes f = Start(kRgb);
       const Bytes z = Idat(kRgb);
       // All the pixels are present; what is absent is the end of the stream, and reaching IEND
       // without it counts as missing parts.
       AppendChunk(f, "IDAT", Bytes(z.begin(), z.end() - 4));  // without the Adler-32
       AppendChunk(f, "IEND", {});
       return f;
     },
     Error::kMissingImageParts, kMissingPartsText},
    {"NoChunkAfterSignature", [] { return Signature(); }, Error::kUnexpectedEof, kEofText},
    {"FileEndsAfterImageData",
     [] {
       Bytes f = Start(kRgb);
       AppendChunk(f, "IDAT", Idat(kRgb));
       return f;
     },
     Error::kUnexpectedEof, kEofText},
    {"FileEndsInsideChunk",
     [] {
       Bytes f = Start(kRgb);
       AppendChunk(f, "IDAT", Idat(kRgb));
       // Takes the four CRC bytes and the last two data bytes, so the chunk's stated length runs
       // past the end of the file.
       f.resize(f.size() - 6);
       return f;
     },
     Error::kUnexpectedEof, kEofText},
    {"FileEndsInsideChunkHeader",
     [] {
       Bytes f = Start(kRgb);
       // Five of the eight bytes of a chunk header: a whole length but one letter of the type.
       f.insert(f.end(), {0, 0, 0, 5, 'I'});
       return f;
     },
     Error::kUnexpectedEof, kEofText},
    {"NoImageData",
     [] {
       Bytes f = Start(kRgb);
       AppendChunk(f, "IEND", {});
       return f;
     },
     Error::kNoData, "This \"Portable Network Graphics\" image contains no data."},
    // Failures the messages above do not name.
    {"ZeroWidth", [] { return Start(Header{0, 3, 8, 2}); }, Error::kZeroSize, nullptr},
    {"ZeroHeight", [] { return Start(Header{3, 0, 8, 2}); }, Error::kZeroSize, nullptr},
    {"Rgb4Bit", [] { return Start(Header{4, 3, 4, 2}); }, Error::kBadColourType, nullptr},
    {"Palette16Bit", [] { return Start(Header{4, 3, 16, 3}); }, Error::kBadColourType, nullptr},
    {"GreyAlpha4Bit", [] { return Start(Header{4, 3, 4, 4}); }, Error::kBadColourType, nullptr},
    {"ColourType5", [] { return Start(Header{4, 3, 8, 5}); }, Error::kBadColourType, nullptr},
    {"FilterMethod1", [] { return Start(Header{4, 3, 8, 2, 0, 1}); }, Error::kBadFilterMethod, nullptr},
    {"IhdrTooLong",
     [] {
       Bytes f = Signature();
       Bytes d = IhdrData(kRgb);
       // Fourteen bytes get the same error as twelve, so any change must keep refusing both sides
       // of 13.
       d.push_back(0);
       AppendChunk(f, "IHDR", d);
       return f;
     },
     Error::kIhdrTooShort, nullptr},
    {"SecondIhdr",
     [] {
       Bytes f = Start(kRgb);
       AppendChunk(f, "IHDR", IhdrData(kRgb));
       return f;
     },
     Error::kDuplicateIhdr, nullptr},
    {"ChunkLengthAbove2To31",
     [] {
       Bytes f = Start(kRgb);
       // The length is 2^31, one above the largest allowed. Nothing follows the type, so the
       // length has to be refused before the reader looks for the data, or the result would be
       // kUnexpectedEof.
       f.insert(f.end(), {0x80, 0, 0, 0, 't', 'E', 'X', 't'});
       return f;
     },
     Error::kBadChunkLength, nullptr},
    {"PaletteWithoutPlte",
     [] {
       Bytes f = Start(kPalette);
       AppendChunk(f, "IDAT", Idat(kPalette));
       AppendChunk(f, "IEND", {});
       return f;
     },
     Error::kMissingPalette, nullptr},
    {"TooLittleImageData",
     [] {
       Bytes f = Start(kRgb);
       auto rows = PatternRows(kRgb);
       // Two rows make 26 of the 39 bytes due. The stream ends properly with a matching Adler-32,
       // so only counting the output shows the shortage.
       rows.pop_back();
       AppendChunk(f, "IDAT", pngwrite::Deflate(pngwrite::FilterRows(kRgb, rows, 0)));
       AppendChunk(f, "IEND", {});
       return f;
     },
     Error::kNotEnoughData, nullptr},
    {"TooMuchImageData",
     [] {
       Bytes f = Start(kRgb);
       auto rows = PatternRows(kRgb);
       // Four rows make 52 bytes where 39 are due. The surplus is inside the compressed stream,
       // unlike in the two cases with kExtraData, where it comes after the stream's end.
       rows.push_back(rows.back());
       AppendChunk(f, "IDAT", pngwrite::Deflate(pngwrite::FilterRows(kRgb, rows, 0)));
       AppendChunk(f, "IEND", {});
       return f;
     },
     Error::kTooMuchData, nullptr},
    {"BytesAfterCompressedStream",
     [] {
       Bytes f = Start(kRgb);
       Bytes z = Idat(kRgb);
       z.push_back(0);
       AppendChunk(f, "IDAT", z);
       AppendChunk(f, "IEND", {});
       return f;
     },
     Error::kExtraData, nullptr},
    {"IdatAfterCompressedStream",
     [] {
       Bytes f = Start(kRgb);
       AppendChunk(f, "IDAT", Idat(kRgb));
       // The first chunk already holds the whole stream, so these bytes are surplus whatever they
       // contain.
       AppendChunk(f, "IDAT", {1, 2, 3});
       AppendChunk(f, "IEND", {});
       return f;
     },
     Error::kExtraData, nullptr},
    {"FilterType5",
     [] {
       Bytes f = Start(kRgb);
       Bytes raw = pngwrite::FilterRows(kRgb, PatternRows(kRgb), 0);
       // Row 0 takes bytes 0 to 12, so this is index 13. Types 0 to 4 exist, which makes 5 the
       // first invalid one.
       raw[pngwrite::RowBytes(kRgb, kRgb.width) + 1] = 5;  // second row's filter byte
       AppendChunk(f, "IDAT", RawZlib(raw));
       AppendChunk(f, "IEND", {});
       return f;
     },
     Error::kBadFilter, nullptr},
};

class Rejection : public ::testing::TestWithParam<Case> {};

// Runs each file without a canvas and then with one, since a file must be refused in the same way
// whether it is only checked or also drawn.
TEST_P(Rejection, GivesItsOwnFailureAndMessage) {
  const Case& c = GetParam();
  const Bytes file = c.make();
  for (bool with_canvas : {false, true}) {
    TestCanvas canvas(8, 8);
    const Outcome out = with_canvas ? Draw(file, canvas) : Check(file);
    EXPECT_EQ(out.load, c.error);
    EXPECT_FALSE(out.ok());
    const std::string text = Message(out);
    // Cases without a fixed text are held only to giving some text.
    if (c.message) {
      EXPECT_EQ(text, c.message);
    }
    EXPECT_FALSE(text.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Files, Rejection, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// The outcome is filled in by hand, so the wording for every negative code is tested without
// needing a file that provokes it.
TEST(RejectionMessages, ZlibFailuresCarryZlibsDescriptionAndCode) {
  Outcome out;
  out.load = Error::kZlib;
  for (const auto& [code, text] : std::vector<std::pair<int, std::string>>{{-6, "incompatible version (-6)"},
                                                                           {-5, "buffer error (-5)"},
                                                                           {-4, "insufficient memory (-4)"},
                                                                           {-3, "data error (-3)"},
                                                                           {-2, "stream error (-2)"},
                                                                           {-1, "file error (-1)"}}) {
    out.zlib_code = code;
    EXPECT_EQ(Message(out), kZlibText + text);
  }
}

// Complements the test above by taking the code from real streams. The expected text is chosen by
// the case's name, so renaming ZlibWantsDictionary breaks it, and any further kZlib case is
// expected to end in a data error.
TEST(RejectionMessages, ZlibCodesComeFromTheStream) {
  for (const Case& c : kCases) {
    if (c.error != Error::kZlib) continue;
    const Outcome out = Check(c.make());
    const std::string want = std::string(c.name) == "ZlibWantsDictionary" ? "need dictionary (2)" : "data error (-3)";
    EXPECT_EQ(Message(out), kZlibText + want) << c.name;
  }
}

// Walks the error values as integers between two named ends, so an error placed outside that range
// is not covered. Each text is looked up among the earlier ones before it is added, so a repeat
// fails at its second use.
TEST(RejectionMessages, EveryFailureHasItsOwnText) {
  std::vector<std::string> seen;
  for (int e = static_cast<int>(Error::kReadFailed); e <= static_cast<int>(Error::kNoSuchPaletteEntry); ++e) {
    Outcome out;
    out.load = static_cast<Error>(e);
    const std::string text = Message(out);
    EXPECT_FALSE(text.empty()) << "error " << e;
    EXPECT_EQ(std::count(seen.begin(), seen.end(), text), 0) << text;
    seen.push_back(text);
  }
}

// On Windows the expected ending comes from MapFile::SystemText, so the test shows that it is
// appended, not how it is worded. Elsewhere the wording for EIO is fixed. The choice is made at
// run time, so both branches must compile everywhere.
TEST(RejectionMessages, ReadFailureCarriesTheSystemText) {
  Outcome out;
  out.load = Error::kReadFailed;
  if (vemora::test::OnWindows()) {
    out.os_error = 23;  // ERROR_CRC, a failed read of a damaged disk
    EXPECT_EQ(Message(out), "The \"Portable Network Graphics\" image could not be read. " + MapFile::SystemText(23));
  } else {
    out.os_error = EIO;
    EXPECT_EQ(Message(out), "The \"Portable Network Graphics\" image could not be read. Input/output error");
  }
}

TEST(RejectionOrder, FirstFailureInTheFileWins) {
  // A broken chunk after an unknown critical one is never reached.
  Bytes f = Start(kRgb);
  // Critical by its capital A, empty and with a good checksum, so its type alone ends the reading.
  AppendChunk(f, "ABCD", {});
  AppendChunkBadCrc(f, "IDAT", Idat(kRgb));
  EXPECT_EQ(Check(f).load, Error::kUnknownCritical);
  // Nothing after IEND is read.
  Bytes g = PatternFile(kRgb);
  // If read, this chunk would fail both by type and by checksum, and the single byte after it is
  // too short for a chunk header.
  AppendChunkBadCrc(g, "ABCD", {});
  g.push_back(7);
  EXPECT_TRUE(Check(g).ok());
}

TEST(RejectionOrder, IhdrIsReportedAsReadEvenWhenTheFileFailsLater) {
  // 70000 is above the 65535 limit, so the file is refused, but the outcome must still carry the
  // size the header stated.
  Bytes f = Start(Header{70000, 12, 8, 2});
  const Outcome out = Check(f);
  EXPECT_EQ(out.width, 70000u);
  EXPECT_EQ(out.height, 12u);
}

TEST(RejectionFromFile, MissingFileAndFolderCannotBeOpened) {
  Outcome out = LoadAndDraw((DataDir() + "/no such file.png").c_str(), nullptr);
  const bool windows = vemora::test::OnWindows();
  EXPECT_EQ(out.load, Error::kCannotOpen);
  EXPECT_EQ(out.os_error, windows ? vemora::test::win_error::kFileNotFound : ENOENT);
  // A folder is refused as the system refuses it to every program.
  out = LoadAndDraw(DataDir().c_str(), nullptr);
  // Expected as a failure to open, not as kReadFailed, with the system's own code kept in
  // os_error.
  EXPECT_EQ(out.load, Error::kCannotOpen);
  EXPECT_EQ(out.os_error, windows ? vemora::test::win_error::kAccessDenied : EISDIR);
}

}  // namespace
}  // namespace vemora::png::test
