// Streaming PNG reader for map pictures. It reads the file in blocks,
// inflates into a row buffer and composites each row straight onto an RGB
// canvas, clipped to the canvas; it never holds the whole picture or file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vemora::png {

// One specific error per failure; the texts stand in one table (Message).
enum class Error : int {
  kNone = 0,
  kCannotOpen,          // the file could not be opened; Outcome::os_error holds the system's code
  kStopped,             // not a failure of the file: the observer asked the load to stop
  kReadFailed,          // a read from the open file failed; Outcome::os_error holds the system's code
  kBadSignature,
  kIhdrNotFirst,
  kIhdrTooShort,
  kTooLarge,
  kBadCompression,
  kBadInterlace,
  kBadCrc,
  kUnknownCritical,
  kBadPalette,
  kZlib,                // Outcome::zlib_code holds zlib's code
  kMissingImageParts,
  kUnexpectedEof,
  kNoData,
  // Failures of our own choosing, for files the table above does not name.
  kBadColourType,
  kNotEnoughData,
  kMissingPalette,
  kExtraData,
  kBadFilter,
  kOutOfMemory,
  kZeroSize,            // width or height is 0
  kBadFilterMethod,     // IHDR names a filter method other than 0
  kTooMuchData,         // the image data inflates to more than the picture needs
  kBadChunkLength,      // a chunk length above 2^31 - 1
  kDuplicateIhdr,
  // Drawing failures (the file loaded, but the picture cannot be drawn).
  kNoSuchPaletteEntry,
};

// Where the picture is drawn: RGB, 3 bytes a pixel, `stride` bytes a row.
// The reader composites onto what the canvas holds (transparent pixels leave
// it as it was) and never touches pixels beyond width x height.
struct Canvas {
  std::uint8_t* rgb = nullptr;
  std::size_t stride = 0;
  int width = 0;
  int height = 0;
  // The canvas holds nothing yet, not even white: the reader makes each row
  // white just before it first draws on it, and, when the file loads, every
  // other row too. (Cheaper than a canvas made white first: each row is
  // written once while in cache.) After a failure its pixels are undefined.
  bool blank = false;
};

// Told how far a load has come, and asked whether it is to go on. Called on
// the thread that loads, at least once for every 256 KB read from the file
// and every 1 MB of image data inflated. A load told to stop ends at once
// with Error::kStopped, as a load failure: nothing of its drawing may be kept.
class LoadObserver {
 public:
  virtual ~LoadObserver() = default;
  // `done` of `total` bytes of inflated image data (every Adam7 pass
  // counted) are in; `total` is 0 until the header has been read.
  virtual bool Continue(std::uint64_t done, std::uint64_t total) = 0;
};

struct Outcome {
  Error load = Error::kNone;  // the file failed to load: nothing may be kept of the drawing
  Error draw = Error::kNone;  // the file loaded but drawing failed
  int os_error = 0;
  int zlib_code = 0;
  std::uint32_t width = 0, height = 0;  // from IHDR, when it was read
  bool zlib_rerun = false;  // the fast inflater left the file to zlib, which read it again
  bool ok() const { return load == Error::kNone && draw == Error::kNone; }
};

// Loads the PNG file at `path` and draws it onto `canvas` at (0, 0).
// With canvas == nullptr the whole file is still read and checked, nothing is
// drawn (used when no surface could be made, to find which failure comes first).
// The whole file is always read to its end or to the first load failure, so a
// drawing failure is only reported for a file that loaded completely.
Outcome LoadAndDraw(const char* path, const Canvas* canvas, LoadObserver* observer = nullptr);

// The same from memory (for fuzzing and tests).
Outcome LoadAndDrawMemory(const std::uint8_t* data, std::size_t size, const Canvas* canvas,
                          LoadObserver* observer = nullptr);

// The message for outcome.load (or outcome.draw when load is kNone), as the
// error box shows it before the full-stop rule. kCannotOpen has no message
// here (the caller builds it, since it names the file), nor has kStopped.
std::string Message(const Outcome& outcome);

}  // namespace vemora::png
