// The chunk layer and the image data pipeline: chunks are read in order, each
// CRC tested; IDAT data is inflated into a large row buffer, and every
// complete row is unfiltered and drawn while it is still in cache. Only the
// part of each row that lands on the canvas is unfiltered and drawn; the rest
// is still inflated and its filter byte checked.
//
// The fast inflater runs first. A file it cannot decide as zlib would, and
// any file that then fails to load, is read again from its start with zlib,
// whose outcome stands; rows already drawn are not drawn twice, so a canvas
// that blends is not blended twice.
#include "png_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "checksum.h"
#include "inflate.h"
#include "map_file.h"
#include "png_draw.h"
#include "png_input.h"
#include "png_unfilter.h"
#include "reader_internal.h"
#include "row_pipeline.h"
#include "scratch_memory.h"

namespace vemora::png {

namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Inflate output goes to a ring of buffers of at least this size, used in
// turn, so the previous row is always still at hand without copying it.
// Small enough that the rows are still in cache when they are drawn.
constexpr std::size_t kRowBufferSize = 256 * 1024;
// Where most of the image data lies off the canvas, only the inflating
// counts, and each call into the inflater costs a copy of its 32 KB window:
// fewer, larger buffers then.
constexpr std::size_t kLargeRowBufferSize = 1024 * 1024;
// How many buffers the ring has: enough for the inflating to run ahead
// through stretches of rows slow to unfilter.
constexpr int kRing = 8, kLargeRing = 4;
// Rows off the canvas are handed to the drawing side in one job per pass, or
// per this many bytes: the Adler-32's combining takes the length as a long,
// which is 32 bits on some systems.
constexpr std::size_t kMaxOffCanvasJob = std::size_t{1} << 30;
constexpr std::uint32_t kMaxDimension = 65535;
constexpr std::uint32_t kMaxChunkLength = 0x7FFFFFFFu;

std::uint32_t U32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

bool IsType(const std::uint8_t* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

bool Accepted(int colour_type, int depth) {
  switch (colour_type) {
    case 0: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6: return depth == 8 || depth == 16;
    default: return false;
  }
}

int Channels(int colour_type) {
  switch (colour_type) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 1;
  }
}

// Number of i >= 0 with start + i * step < limit.
std::uint32_t Count(std::uint32_t limit, std::uint32_t start, std::uint32_t step) {
  return limit > start ? (limit - start + step - 1) / step : 0;
}

// What a second reading with zlib takes over from the first.
struct Carry {
  std::uint64_t rows_drawn = 0;  // rows (in image data order) already drawn
  bool draw_failed = false;
  std::vector<std::uint8_t> whitened;  // blank canvas rows already made white
};

class Reader {
 public:
  // With `fast`, the fast inflater is tried (zlib alone otherwise).
  Reader(Input& in, const Canvas* canvas, LoadObserver* observer, Outcome& out, const ReaderOptions& options,
         bool fast, Carry carry)
      : in_(in), canvas_(canvas), observer_(observer), out_(out), options_(options), fast_(fast),
        carry_(std::move(carry)) {}
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  void Run();
  // Whether the outcome must come from zlib: the fast inflater ran and the
  // file did not load (a stop is no outcome of the file).
  bool NeedsZlib() const {
    return used_fast_ && out_.load != Error::kNone && out_.load != Error::kStopped;
  }
  // After Run.
  Carry CarryOver() const;

 private:
  bool Fail(Error e) {
    out_.load = e;
    return false;
  }
  // Asks the observer whether to go on.
  bool KeepGoing() {
    return observer_ == nullptr || observer_->Continue(done_bytes_, total_bytes_);
  }
  bool FailShortRead() {
    if (in_.read_error() != 0) {
      out_.os_error = in_.read_error();
      return Fail(Error::kReadFailed);
    }
    return Fail(Error::kUnexpectedEof);
  }
  void ReadChunks();
  void Finish();
  bool ReadChunkHeader(std::uint32_t* length, std::uint8_t* type);
  bool ReadChunkBody(std::uint32_t length, const std::uint8_t* type, std::uint8_t* keep, std::size_t keep_max);
  bool CheckCrc(std::uint32_t crc);
  bool ReadIhdr(std::uint32_t length);
  bool StartImage();
  bool ReadIdat(std::uint32_t length);
  Error Inflate(const std::uint8_t* data, std::size_t size);
  Error TakeRows();
  bool OnCanvas() const;
  void NextBuffer();

  Input& in_;
  const Canvas* canvas_;
  LoadObserver* observer_;
  Outcome& out_;

  // IHDR.
  std::uint32_t width_ = 0, height_ = 0;
  std::uint8_t depth_ = 0, colour_type_ = 0, interlace_ = 0;
  unsigned pixel_bits_ = 0;
  // Chunks that change the drawing; only those before the first IDAT count.
  std::uint8_t plte_[768];
  int plte_entries_ = 0;
  bool have_plte_ = false;
  std::uint8_t trns_[256];
  int trns_length_ = -1;
  std::uint32_t gama_ = 0;
  bool have_gama_ = false;

  // Image data.
  bool seen_idat_ = false;
  bool stream_end_ = false;
  bool rows_done_ = false;
  bool setup_failed_ = false;  // the drawing fails whatever the rows hold
  const ReaderOptions& options_;
  bool fast_;
  Carry carry_;
  bool used_fast_ = false;
  bool check_left_to_us_ = false;  // the fast inflater left the Adler-32 to the row sink
  std::unique_ptr<Inflater> inflater_;
  bool out_full_ = false;  // the last inflate call filled its output: more may be pending
  Pass passes_[7];
  int pass_count_ = 0;
  int pass_ = 0;
  std::uint32_t row_ = 0;       // first row of the current buffer in its pass
  std::size_t row_length_ = 0;  // with the filter byte
  unsigned filter_bpp_ = 1;
  std::size_t buffer_size_ = 0;
  std::uint64_t job_ = 0;  // number of the buffer being filled
  std::uint8_t* buffer_ = nullptr;
  std::size_t filled_ = 0, checked_ = 0, target_ = 0;
  std::uint64_t done_bytes_ = 0, total_bytes_ = 0;  // inflated image data, for the observer
  RowDrawer drawer_;
  // Declared in this order so that the pipeline ends before what it uses.
  ScratchBlock ring_;
  std::uint8_t* buffers_[RowPipeline::kMaxRing] = {};
  int ring_size_ = 0;
  bool clear_buffers_ = false;  // each buffer cleared just before it is filled (StartImage)
  bool draws_ = false;          // rows on the canvas are drawn
  // Rows off the canvas that the inflating side checked and has not yet
  // handed on (TakeRows): their bytes and Adler-32.
  std::size_t off_bytes_ = 0;
  std::uint32_t off_adler_ = 1;
  std::unique_ptr<std::uint8_t[]> zero_row_;
  std::unique_ptr<RowSink> sink_;
  std::unique_ptr<RowPipeline> pipeline_;
};

Carry Reader::CarryOver() const {
  Carry c = carry_;
  if (sink_) {
    c.rows_drawn = sink_->rows_seen();
    c.draw_failed = carry_.draw_failed || setup_failed_ || sink_->draw_failed();
    c.whitened = sink_->whitened();
  }
  return c;
}

bool Reader::ReadChunkHeader(std::uint32_t* length, std::uint8_t* type) {
  std::uint8_t h[8];
  if (in_.Read(h, 8) != 8) return FailShortRead();
  *length = U32(h);
  std::memcpy(type, h + 4, 4);
  if (*length > kMaxChunkLength) return Fail(Error::kBadChunkLength);
  return true;
}

bool Reader::CheckCrc(std::uint32_t crc) {
  std::uint8_t c[4];
  if (in_.Read(c, 4) != 4) return FailShortRead();
  if (U32(c) != crc) return Fail(Error::kBadCrc);
  return true;
}

// Reads a chunk's data and CRC, keeping its first keep_max bytes.
bool Reader::ReadChunkBody(std::uint32_t length, const std::uint8_t* type, std::uint8_t* keep,
                           std::size_t keep_max) {
  std::uint32_t crc = Crc32(0, type, 4);
  std::size_t remaining = length, at = 0;
  while (remaining > 0) {
    std::size_t n = 0;
    const std::uint8_t* p = in_.Peek(remaining, &n);
    if (n == 0) return FailShortRead();
    crc = Crc32(crc, p, n);
    if (at < keep_max) std::memcpy(keep + at, p, std::min(n, keep_max - at));
    at += n;
    in_.Skip(n);
    remaining -= n;
    if (!KeepGoing()) return Fail(Error::kStopped);
  }
  return CheckCrc(crc);
}

bool Reader::ReadIhdr(std::uint32_t length) {
  std::uint8_t d[13];
  static const std::uint8_t kType[4] = {'I', 'H', 'D', 'R'};
  if (!ReadChunkBody(length, kType, d, sizeof d)) return false;
  // The header is exactly 13 bytes; a longer one is as broken as a shorter one.
  if (length != 13) return Fail(Error::kIhdrTooShort);
  width_ = U32(d);
  height_ = U32(d + 4);
  depth_ = d[8];
  colour_type_ = d[9];
  interlace_ = d[12];
  out_.width = width_;
  out_.height = height_;
  if (width_ > kMaxDimension || height_ > kMaxDimension) return Fail(Error::kTooLarge);
  if (width_ == 0 || height_ == 0) return Fail(Error::kZeroSize);
  if (d[10] != 0) return Fail(Error::kBadCompression);
  if (interlace_ > 1) return Fail(Error::kBadInterlace);
  if (!Accepted(colour_type_, depth_)) return Fail(Error::kBadColourType);
  if (d[11] != 0) return Fail(Error::kBadFilterMethod);
  pixel_bits_ = static_cast<unsigned>(Channels(colour_type_)) * depth_;
  filter_bpp_ = pixel_bits_ < 8 ? 1 : pixel_bits_ / 8;
  return true;
}

// At the first IDAT: everything that changes the drawing is known now.
bool Reader::StartImage() {
  if (colour_type_ == 3 && !have_plte_) return Fail(Error::kMissingPalette);

  static const std::uint32_t kX0[7] = {0, 4, 0, 2, 0, 1, 0}, kY0[7] = {0, 0, 4, 0, 2, 0, 1};
  static const std::uint32_t kDX[7] = {8, 8, 4, 4, 2, 2, 1}, kDY[7] = {8, 8, 8, 4, 4, 2, 2};
  const bool drawing = canvas_ != nullptr && canvas_->rgb != nullptr && canvas_->width > 0 && canvas_->height > 0;
  const std::uint32_t cw = drawing ? static_cast<std::uint32_t>(canvas_->width) : 0;
  const std::uint32_t ch = drawing ? static_cast<std::uint32_t>(canvas_->height) : 0;
  std::size_t widest_row = 0, widest_clip = 0;
  std::uint64_t total = 0;  // inflated size of the whole image data
  pass_count_ = 0;
  for (int p = 0; p < (interlace_ ? 7 : 1); ++p) {
    Pass s;
    if (interlace_) {
      s.x0 = kX0[p];
      s.y0 = kY0[p];
      s.dx = kDX[p];
      s.dy = kDY[p];
    }
    s.width = Count(width_, s.x0, s.dx);
    s.height = Count(height_, s.y0, s.dy);
    if (s.width == 0 || s.height == 0) continue;  // an empty pass has no rows at all
    // Widths are at most 65535 and a pixel at most 64 bits: no overflow.
    s.row_bytes = (static_cast<std::size_t>(s.width) * pixel_bits_ + 7) / 8;
    s.clip_pixels = std::min(s.width, Count(cw, s.x0, s.dx));
    s.clip_rows = std::min(s.height, Count(ch, s.y0, s.dy));
    s.clip_bytes = (static_cast<std::size_t>(s.clip_pixels) * pixel_bits_ + 7) / 8;
    widest_row = std::max(widest_row, s.row_bytes + 1);
    total += static_cast<std::uint64_t>(s.row_bytes + 1) * s.height;
    widest_clip = std::max(widest_clip, s.clip_bytes);
    passes_[pass_count_++] = s;
  }

  total_bytes_ = total;

  PictureInfo info;
  info.colour_type = colour_type_;
  info.bit_depth = depth_;
  info.plte = plte_;
  info.plte_entries = plte_entries_;
  info.trns = trns_;
  info.trns_length = trns_length_;
  info.gama = have_gama_ ? gama_ : 0;
  // The colour key names no palette entry: the drawing fails, but the file
  // is still read to its end, where a load failure would take precedence.
  // A blank canvas is made white row by row just before each row's first
  // drawing, and every pixel is drawn once: always onto white.
  setup_failed_ = !drawer_.Setup(info, drawing && canvas_->blank) && drawing;

  if (fast_ && options_.fast) inflater_ = options_.fast();
  used_fast_ = inflater_ != nullptr;
  if (!inflater_) {
    inflater_ = MakeZlibInflater(&out_.zlib_code);
    if (!inflater_) return Fail(Error::kZlib);
  }
  const bool threaded = total >= options_.threaded_bytes;
  std::uint64_t drawn = 0;
  for (int p = 0; p < pass_count_; ++p) drawn += static_cast<std::uint64_t>(passes_[p].clip_rows) * passes_[p].clip_bytes;
  const bool mostly_off_canvas = drawn * 2 < total;
  // Drawing on a second thread, the Adler-32 is worked out by whichever
  // thread has time for it (TakeRows).
  check_left_to_us_ = threaded && inflater_->LeaveCheckToCaller();

  // Small pictures need no more than their own size.
  const std::size_t wanted = mostly_off_canvas ? kLargeRowBufferSize : kRowBufferSize;
  static_assert(kRing >= 4 && kLargeRing >= 4 && kRing <= RowPipeline::kMaxRing && kLargeRing <= RowPipeline::kMaxRing);
  ring_size_ = mostly_off_canvas ? kLargeRing : kRing;
  buffer_size_ = std::max(widest_row, static_cast<std::size_t>(std::min<std::uint64_t>(wanted, total)));
  try {
    // Unfiltering may read and write back a few bytes past a row's end;
    // each buffer starts on a cache line.
    const std::size_t stride = (buffer_size_ + kUnfilterPadding + 63) / 64 * 64;
    ring_ = ScratchBlock::Get(stride * static_cast<std::size_t>(ring_size_));
    if (!ring_) throw std::bad_alloc();
    for (int i = 0; i < ring_size_; ++i) buffers_[i] = ring_.data() + i * stride;
    // Drawing on a second thread, each buffer is cleared just before the
    // inflater fills it. Every match reads back what the inflater has just
    // written; written straight into lines the other core had last, each
    // such read waits for its line to come over from that core. Clearing
    // takes the lines many at a time and without their old contents, so the
    // inflater then writes into lines of its own. (Not where most of the
    // data lies off the canvas: there the other core only reads it for the
    // Adler-32.)
    clear_buffers_ = threaded && !mostly_off_canvas;
    zero_row_.reset(new std::uint8_t[widest_clip + kUnfilterPadding]());
    SinkSetup setup;
    const bool draw = drawing && !setup_failed_ && !carry_.draw_failed;
    draws_ = draw;
    setup.canvas = draw ? canvas_ : nullptr;
    setup.passes = passes_;
    setup.pass_count = pass_count_;
    setup.filter_bpp = filter_bpp_;
    setup.drawer = &drawer_;
    setup.zero_row = zero_row_.get();
    setup.picture_width = std::min(width_, cw);
    setup.adler = check_left_to_us_;
    setup.skip_rows = carry_.rows_drawn;
    setup.whitened = carry_.whitened;
    sink_ = std::make_unique<RowSink>(std::move(setup));
    pipeline_ = std::make_unique<RowPipeline>(*sink_, ring_size_, threaded, options_.worker_draws);
  } catch (const std::bad_alloc&) {
    return Fail(Error::kOutOfMemory);
  }

  pass_ = 0;
  row_ = 0;
  row_length_ = passes_[0].row_bytes + 1;
  job_ = 0;
  NextBuffer();
  return true;
}

// Starts filling the next buffer of the ring, with as many whole rows of the
// current pass as fit.
void Reader::NextBuffer() {
  filled_ = checked_ = 0;
  if (rows_done_) {
    target_ = 0;
    return;
  }
  // Rows off the canvas still held here: the same buffer again, which
  // nobody else has touched.
  const bool again = off_bytes_ > 0;
  if (!again) pipeline_->WaitForBuffer(job_);
  buffer_ = buffers_[job_ % static_cast<std::uint64_t>(ring_size_)];
  const std::size_t rows = std::max<std::size_t>(1, buffer_size_ / row_length_);
  target_ = std::min<std::size_t>(rows, passes_[pass_].height - row_) * row_length_;
  if (clear_buffers_ && !again) std::memset(buffer_, 0, target_);
}

// Whether the rows of the buffer being filled start on the canvas (those
// after them in the pass are off it too).
bool Reader::OnCanvas() const { return draws_ && passes_[pass_].OnCanvas(row_); }

// Checks the filter type of every row completed in the buffer; hands a full
// buffer on to be unfiltered and drawn, or keeps it if it lies off the canvas.
Error Reader::TakeRows() {
  for (; checked_ + row_length_ <= filled_; checked_ += row_length_)
    if (buffer_[checked_] > 4) return Error::kBadFilter;
  if (filled_ < target_) return Error::kNone;
  const std::uint32_t rows = static_cast<std::uint32_t>(target_ / row_length_);
  // A buffer never spans two passes, so a pass can only end here.
  const bool pass_ends = row_ + rows == passes_[pass_].height;
  RowJob job;
  job.rows = buffer_;
  job.bytes = target_;
  job.pass = pass_;
  job.first_row = row_;
  bool hand = true;
  if (check_left_to_us_ && !OnCanvas()) {
    // Rows that land nowhere are only checked, here, on bytes still in this
    // core's cache, and the buffer is filled again: the drawing side never
    // reads them, so no line of it goes back and forth between the cores.
    // It hears of them as one job (rows not to be read) when the pass ends.
    off_adler_ = Adler32(off_adler_, buffer_, target_);
    off_bytes_ += target_;
    hand = pass_ends || off_bytes_ > kMaxOffCanvasJob - buffer_size_;
    job.bytes = off_bytes_;
    // The rows held are whole rows of this pass, ending with this buffer's.
    job.first_row = row_ + rows - static_cast<std::uint32_t>(off_bytes_ / row_length_);
    job.adler = off_adler_;
    job.has_adler = true;
    if (hand) {
      off_bytes_ = 0;
      off_adler_ = 1;
    }
  } else if (check_left_to_us_ && pipeline_->Behind()) {
    // The drawing side still has work queued: this job's Adler-32 is done
    // here, where there would otherwise be waiting.
    job.adler = Adler32(1, buffer_, target_);
    job.has_adler = true;
  }
  if (hand) {
    pipeline_->Hand(job);
    ++job_;
  }
  done_bytes_ += target_;
  if (!KeepGoing()) return Error::kStopped;
  row_ += rows;
  if (pass_ends) {
    if (++pass_ == pass_count_) {
      rows_done_ = true;
    } else {
      row_ = 0;
      row_length_ = passes_[pass_].row_bytes + 1;
    }
  }
  NextBuffer();
  return Error::kNone;
}

Error Reader::Inflate(const std::uint8_t* data, std::size_t size) {
  InflateIo io;
  io.next_in = data;
  io.avail_in = size;
  std::uint8_t scratch[64];
  for (;;) {
    if (stream_end_) return io.avail_in > 0 ? Error::kExtraData : Error::kNone;
    if (io.avail_in == 0 && !out_full_) return Error::kNone;
    const bool spare = rows_done_;
    if (spare) {
      // Every row is in: any further output is data the picture has no room for.
      io.next_out = scratch;
      io.avail_out = sizeof scratch;
    } else {
      io.next_out = buffer_ + filled_;
      io.avail_out = target_ - filled_;
    }
    const std::size_t offered = io.avail_out;
    const InflateStatus status = inflater_->Inflate(io);
    const std::size_t produced = offered - io.avail_out;
    out_full_ = io.avail_out == 0;
    if (status == InflateStatus::kUndecided) return Error::kZlib;  // read again with zlib
    if (spare) {
      if (produced > 0) return Error::kTooMuchData;
    } else if (produced > 0) {
      filled_ += produced;
      const Error e = TakeRows();
      if (e != Error::kNone) return e;
    }
    switch (status) {
      case InflateStatus::kEnd:
        stream_end_ = true;
        if (!rows_done_) return Error::kNotEnoughData;
        break;
      case InflateStatus::kStuck: return Error::kNone;  // no progress possible until more input comes
      case InflateStatus::kFailed:
        out_.zlib_code = inflater_->zlib_code();
        return Error::kZlib;
      case InflateStatus::kProgress:
      case InflateStatus::kUndecided: break;
    }
  }
}

bool Reader::ReadIdat(std::uint32_t length) {
  static const std::uint8_t kType[4] = {'I', 'D', 'A', 'T'};
  if (!seen_idat_) {
    seen_idat_ = true;
    if (!StartImage()) return false;
  }
  std::uint32_t crc = Crc32(0, kType, 4);
  Error pending = Error::kNone;
  std::size_t remaining = length;
  while (remaining > 0) {
    std::size_t n = 0;
    const std::uint8_t* p = in_.Peek(remaining, &n);
    if (n == 0) return FailShortRead();
    crc = Crc32(crc, p, n);
    // After a failure the rest of the chunk is only read for its CRC, which
    // takes precedence: a damaged chunk is reported as such.
    if (pending == Error::kNone) pending = Inflate(p, n);
    in_.Skip(n);
    remaining -= n;
    if (pending == Error::kStopped || !KeepGoing()) return Fail(Error::kStopped);
  }
  if (!CheckCrc(crc)) return false;
  if (pending != Error::kNone) return Fail(pending);
  return true;
}

void Reader::Run() {
  ReadChunks();
  Finish();
}

// After the chunks: the drawing side ends, and what it found joins the outcome.
void Reader::Finish() {
  const bool loaded = out_.load == Error::kNone && seen_idat_;
  if (pipeline_) pipeline_->Finish(loaded);
  if (!loaded) return;
  if (check_left_to_us_ && sink_->adler() != inflater_->Trailer()) {
    Fail(Error::kZlib);  // zlib, reading the file again, says how
    return;
  }
  if (setup_failed_ || carry_.draw_failed || sink_->draw_failed()) out_.draw = Error::kNoSuchPaletteEntry;
  sink_->FinishCanvas();
}

void Reader::ReadChunks() {
  std::uint8_t sig[8];
  const std::size_t got = in_.Read(sig, 8);
  if (got < 8 && in_.read_error() != 0) {
    FailShortRead();
    return;
  }
  if (got < 8 || std::memcmp(sig, kSignature, 8) != 0) {
    Fail(Error::kBadSignature);
    return;
  }

  std::uint32_t length = 0;
  std::uint8_t type[4];
  if (!ReadChunkHeader(&length, type)) return;
  if (!IsType(type, "IHDR")) {
    Fail(Error::kIhdrNotFirst);
    return;
  }
  if (!ReadIhdr(length)) return;

  bool in_idat = false;  // the previous chunk was IDAT
  for (;;) {
    if (!ReadChunkHeader(&length, type)) return;
    const bool idat = IsType(type, "IDAT");
    if (in_idat && !idat && !stream_end_) {
      Fail(Error::kMissingImageParts);
      return;
    }
    in_idat = idat;
    if (idat) {
      if (!ReadIdat(length)) return;
      continue;
    }
    if (IsType(type, "IEND")) {
      if (!ReadChunkBody(length, type, nullptr, 0)) return;
      if (!seen_idat_) Fail(Error::kNoData);
      return;  // anything after IEND is not read
    }
    if (IsType(type, "PLTE")) {
      if (!ReadChunkBody(length, type, plte_, sizeof plte_)) return;
      if (length == 0 || length % 3 != 0 || length > sizeof plte_ || have_plte_ || seen_idat_) {
        Fail(Error::kBadPalette);
        return;
      }
      have_plte_ = true;
      // Grey pictures may not have one and RGB pictures only suggest one:
      // only a palette picture draws with it.
      if (colour_type_ == 3) plte_entries_ = static_cast<int>(length / 3);
    } else if (IsType(type, "tRNS")) {
      std::uint8_t data[256];
      if (!ReadChunkBody(length, type, data, sizeof data)) return;
      if (length > sizeof data) {
        Fail(Error::kBadPalette);
        return;
      }
      // The first tRNS before the image data counts; grey and RGB pictures need
      // the exact size (otherwise it is ignored); pictures with alpha ignore it.
      const bool fits = colour_type_ == 3 || (colour_type_ == 0 && length == 2) || (colour_type_ == 2 && length == 6);
      if (fits && trns_length_ < 0 && !seen_idat_) {
        std::memcpy(trns_, data, length);
        trns_length_ = static_cast<int>(length);
      }
    } else if (IsType(type, "gAMA")) {
      std::uint8_t data[4];
      if (!ReadChunkBody(length, type, data, sizeof data)) return;
      if (length == 4 && !have_gama_ && !seen_idat_) {
        gama_ = U32(data);
        have_gama_ = true;
      }
    } else {
      if (!ReadChunkBody(length, type, nullptr, 0)) return;
      if (IsType(type, "IHDR")) {
        Fail(Error::kDuplicateIhdr);
        return;
      }
      if ((type[0] & 0x20) == 0) {
        Fail(Error::kUnknownCritical);
        return;
      }
    }
  }
}

// Keeps the progress the observer sees from going back when the file is
// read a second time.
class Monotone : public LoadObserver {
 public:
  explicit Monotone(LoadObserver* observer) : observer_(observer) {}
  bool Continue(std::uint64_t done, std::uint64_t total) override {
    done_ = std::max(done_, done);
    total_ = std::max(total_, total);
    return observer_ == nullptr || observer_->Continue(done_, total_);
  }

 private:
  LoadObserver* observer_;
  std::uint64_t done_ = 0, total_ = 0;
};

Outcome Load(Input& in, const Canvas* canvas, LoadObserver* observer, const ReaderOptions& options) {
  Monotone monotone(observer);
  Outcome out;
  Carry carry;
  {
    Reader fast(in, canvas, &monotone, out, options, true, Carry{});
    fast.Run();
    if (!fast.NeedsZlib()) return out;
    carry = fast.CarryOver();
  }
  out = Outcome{};
  out.zlib_rerun = true;
  if (!in.Rewind(0)) {
    out.load = Error::kReadFailed;
    out.os_error = in.read_error();
    return out;
  }
  Reader zlib(in, canvas, &monotone, out, options, false, std::move(carry));
  zlib.Run();
  return out;
}

}  // namespace

Outcome LoadAndDrawMemory(const std::uint8_t* data, std::size_t size, const Canvas* canvas,
                          LoadObserver* observer) {
  return LoadAndDrawMemoryWith(data, size, canvas, observer, ReaderOptions{});
}

Outcome LoadAndDrawMemoryWith(const std::uint8_t* data, std::size_t size, const Canvas* canvas,
                              LoadObserver* observer, const ReaderOptions& options) {
  Input in(data, size);
  return Load(in, canvas, observer, options);
}

Outcome LoadAndDraw(const char* path, const Canvas* canvas, LoadObserver* observer) {
  Outcome out;
  std::unique_ptr<MapFile> file = MapFile::Open(path, &out.os_error);
  if (!file) {
    out.load = Error::kCannotOpen;
    return out;
  }
  const ScratchBlock block = ScratchBlock::Get(Input::kBlockSize);
  if (!block) {
    out.load = Error::kOutOfMemory;
    return out;
  }
  Input in(file.get(), block.data());
  return Load(in, canvas, observer, ReaderOptions{});
}

}  // namespace vemora::png
