// The fast inflater: ISA-L's raw inflate between a zlib header and an
// Adler-32 trailer that are checked here. It decides only what it is sure
// zlib would decide the same way: a well-formed header, the data, a matching
// trailer. Everything else (an unusual or broken header, any error ISA-L
// reports, a trailer that does not match, bytes it cannot account for) is
// left to zlib by answering kUndecided: ISA-L's errors are not zlib's, and
// zlib's codes are what the reader reports.
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <new>

#include "checksum.h"
#include "inflate.h"
#include "isal_vector_state.h"

namespace vemora::png {

namespace {

class IsalInflater final : public Inflater {
 public:
  IsalInflater() { isal_inflate_init(&state_); }

  InflateStatus Inflate(InflateIo& io) override {
    switch (phase_) {
      case Phase::kHeader: return Header(io);
      case Phase::kData: return Data(io);
      case Phase::kTrailer: return Trailer(io);
      case Phase::kEnd: return InflateStatus::kEnd;
      case Phase::kUndecided: break;
    }
    return InflateStatus::kUndecided;
  }

  int zlib_code() const override { return 0; }

  bool LeaveCheckToCaller() override {
    check_ = false;
    return true;
  }
  std::uint32_t Trailer() const override { return trailer_value_; }

 private:
  enum class Phase { kHeader, kData, kTrailer, kEnd, kUndecided };

  InflateStatus Undecided() {
    phase_ = Phase::kUndecided;
    return InflateStatus::kUndecided;
  }

  // The two header bytes, with zlib's rules in zlib's order: the check bits,
  // the method, the window size. A preset dictionary is zlib's to report too.
  InflateStatus Header(InflateIo& io) {
    if (io.avail_in == 0) return InflateStatus::kStuck;
    while (have_ < 2 && io.avail_in > 0) {
      header_[have_++] = *io.next_in++;
      --io.avail_in;
    }
    if (have_ < 2) return InflateStatus::kProgress;
    const unsigned cmf = header_[0], flg = header_[1];
    const bool check_ok = ((cmf << 8) | flg) % 31 == 0;
    const bool deflate = (cmf & 0x0F) == 8;
    const bool window_ok = (cmf >> 4) <= 7;
    const bool dictionary = (flg & 0x20) != 0;
    if (!check_ok || !deflate || !window_ok || dictionary) return Undecided();
    state_.crc_flag = ISAL_DEFLATE;  // raw: the trailer is checked here
    phase_ = Phase::kData;
    return io.avail_in > 0 ? Data(io) : InflateStatus::kProgress;
  }

  InflateStatus Data(InflateIo& io) {
    // ISA-L counts in 32 bits; the buffers here are far smaller, but an
    // offer it cannot count is never made.
    constexpr std::size_t kMaxOffer = 0x7FFFFFFF;
    const std::uint32_t offer_in = static_cast<std::uint32_t>(std::min(io.avail_in, kMaxOffer));
    const std::uint32_t offer_out = static_cast<std::uint32_t>(std::min(io.avail_out, kMaxOffer));
    state_.next_in = const_cast<std::uint8_t*>(io.next_in);
    state_.avail_in = offer_in;
    state_.next_out = io.next_out;
    state_.avail_out = offer_out;
    const int rc = isal_inflate(&state_);
    ClearUpperVectorState();
    // On an error ISA-L returns from the middle of its work: the counters
    // can be left wrapped below zero and the pointers unmatched to them
    // (the read-ahead is not given back, the copy out of its own buffer is
    // cut short). None of them is used; zlib reads the stream again.
    if (rc != ISAL_DECOMP_OK) return Undecided();
    // Even after a success, the counters and pointers are trusted only
    // where they agree with each other and stay within what was offered.
    if (state_.avail_in > offer_in || state_.avail_out > offer_out) return Undecided();
    const std::size_t consumed = offer_in - state_.avail_in;
    const std::size_t produced = offer_out - state_.avail_out;
    if (state_.next_in != io.next_in + consumed || state_.next_out != io.next_out + produced) return Undecided();
    if (produced > 0 && check_) adler_ = Adler32(adler_, io.next_out, produced);
    io.next_in += consumed;
    io.avail_in -= consumed;
    io.next_out += produced;
    io.avail_out -= produced;
    if (state_.block_state == ISAL_BLOCK_FINISH) {
      // The last block is done. Whole bytes ISA-L has already taken into its
      // bit buffer come after the data: they start the trailer. The bits left
      // of the current byte only pad it.
      std::uint64_t bits = state_.read_in;
      int count = state_.read_in_length;
      // Input still held in ISA-L's own staging buffer cannot be placed.
      if (count < 0 || count > 64 || state_.tmp_in_size != 0) return Undecided();
      bits >>= count % 8;
      count -= count % 8;
      while (count > 0) {
        if (have_trailer_ == 4) return Undecided();  // bytes after the stream held where we cannot give them back
        trailer_[have_trailer_++] = static_cast<std::uint8_t>(bits);
        bits >>= 8;
        count -= 8;
      }
      phase_ = Phase::kTrailer;
      return Trailer(io);
    }
    if (produced == 0 && consumed == 0) return InflateStatus::kStuck;
    return InflateStatus::kProgress;
  }

  InflateStatus Trailer(InflateIo& io) {
    while (have_trailer_ < 4 && io.avail_in > 0) {
      trailer_[have_trailer_++] = *io.next_in++;
      --io.avail_in;
    }
    if (have_trailer_ < 4) return io.avail_in == 0 ? InflateStatus::kStuck : InflateStatus::kProgress;
    const std::uint32_t expected = (std::uint32_t{trailer_[0]} << 24) | (std::uint32_t{trailer_[1]} << 16) |
                                   (std::uint32_t{trailer_[2]} << 8) | trailer_[3];
    if (check_ && expected != adler_) return Undecided();
    trailer_value_ = expected;
    phase_ = Phase::kEnd;
    return InflateStatus::kEnd;
  }

  inflate_state state_;
  Phase phase_ = Phase::kHeader;
  std::uint8_t header_[2] = {0, 0};
  int have_ = 0;
  std::uint8_t trailer_[4] = {0, 0, 0, 0};
  int have_trailer_ = 0;
  bool check_ = true;
  std::uint32_t adler_ = 1;
  std::uint32_t trailer_value_ = 0;
};

}  // namespace

std::unique_ptr<Inflater> MakeFastInflater() {
  return std::unique_ptr<Inflater>(new (std::nothrow) IsalInflater);
}

}  // namespace vemora::png
