// The image data's zlib stream, inflated step by step into the caller's
// buffers. Two implementations stand behind one interface: zlib's, the
// reference whose verdicts (and error codes) the reader reports, and a
// faster one on Intel's ISA-L that decides only where it is sure to decide
// as zlib would and otherwise says so, so that the caller can inflate the
// stream again with zlib.
//
// The one accepted difference: a dynamic block that declares an incomplete
// Huffman code but never uses its missing codes is refused by zlib ("invalid
// literal/lengths set", "invalid distances set" or "invalid code lengths
// set") and decoded by ISA-L. No encoder writes such a stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vemora::png {

enum class InflateStatus {
  kProgress,   // went on as far as the buffers allowed; more may come
  kStuck,      // no progress possible until more input or room arrives
  kEnd,        // the stream ended and its Adler-32 matched
  kFailed,     // refused; zlib_code() says how, in zlib's words
  kUndecided,  // only the fast inflater: inflate the whole stream again with zlib
};

struct InflateIo {
  const std::uint8_t* next_in = nullptr;
  std::size_t avail_in = 0;  // after kEnd: the bytes that follow the stream
  std::uint8_t* next_out = nullptr;
  std::size_t avail_out = 0;
};

class Inflater {
 public:
  virtual ~Inflater() = default;
  // Consumes input and produces output, advancing `io`; the same contract as
  // zlib's inflate() without flushing. Buffers of at most 2^31 bytes.
  virtual InflateStatus Inflate(InflateIo& io) = 0;
  // After kFailed: zlib's code (Z_DATA_ERROR, Z_NEED_DICT...).
  virtual int zlib_code() const = 0;

  // Leaves the Adler-32 check to the caller, who works it out over every
  // byte produced (Adler32() of checksum.h) and compares it with Trailer()
  // after kEnd, so that the check can run beside the inflating. Before the
  // first Inflate call; false where the inflater checks it itself.
  virtual bool LeaveCheckToCaller() { return false; }
  // After kEnd, when the check was left to the caller: the stream's Adler-32.
  virtual std::uint32_t Trailer() const { return 0; }
};

// nullptr when zlib cannot start a stream, with *zlib_code set to its code.
std::unique_ptr<Inflater> MakeZlibInflater(int* zlib_code);
// The fast inflater where the program is built with it, else nullptr.
std::unique_ptr<Inflater> MakeFastInflater();

}  // namespace vemora::png
