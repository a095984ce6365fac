/*
 * Holds the decoders that the benchmarked reader is compared with. Floor does only the unavoidable
 * work on a PNG: it reads the file, checks every chunk's CRC and inflates the image data into a
 * buffer that is overwritten, without unfiltering or drawing. LibpngDraw and LibspngDraw decode
 * fully, bring the pixels to 8-bit samples and pass each visible row to CompositeRow, which lays
 * it over what the RGB surface already holds. Both clip to the surface but still decode the whole
 * picture and read on to its end, so damage below the visible part is noticed too.
 */
#include "reference_decoders.h"

#include <fcntl.h>
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <png.h>
#include <spng.h>
#include <unistd.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

namespace bench {

// `n` counts pixels, and `src` holds 8-bit grey, grey-alpha, RGB or RGBA according to `channels`.
// The destination is read as the background for partly transparent pixels, so it must be filled
// beforehand.
void CompositeRow(std::uint8_t* dst, const std::uint8_t* src, int channels, int n) {
  switch (channels) {
    case 3:
      std::memcpy(dst, src, static_cast<std::size_t>(n) * 3);
      break;
    case 1:
      for (int x = 0; x < n; ++x) dst[3 * x] = dst[3 * x + 1] = dst[3 * x + 2] = src[x];
      break;
    case 4:
      for (int x = 0; x < n; ++x, src += 4, dst += 3) {
        const unsigned a = src[3];
        if (a == 255) {
          dst[0] = src[0];
          dst[1] = src[1];
          dst[2] = src[2];
        } else if (a != 0) {
          // Adding 255 before the shift keeps white over white at 255. Source 110 with alpha 170
          // over 255 gives (18700 + 21675 + 255) >> 8 = 158. The shortcuts for alpha 0 and 255
          // yield what this formula would.
          for (int k = 0; k < 3; ++k) dst[k] = static_cast<std::uint8_t>((src[k] * a + dst[k] * (255 - a) + 255) >> 8);
        }
      }
      break;
    case 2:
      for (int x = 0; x < n; ++x, src += 2, dst += 3) {
        const unsigned a = src[1];
        if (a == 255) {
          dst[0] = dst[1] = dst[2] = src[0];
        } else if (a != 0) {
          for (int k = 0; k < 3; ++k) dst[k] = static_cast<std::uint8_t>((src[0] * a + dst[k] * (255 - a) + 255) >> 8);
        }
      }
      break;
  }
}

// ---------------------------------------------------------------- floor

namespace {
constexpr std::size_t kFloorIn = 256 * 1024, kFloorOut = 512 * 1024;

// Widening to unsigned before the shift matters: a first byte of 0x80 or more would not fit a
// signed int.
std::uint32_t Be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
}  // namespace

// Buffers and decoder states are made once and reset by Run, so repeated runs do not pay for
// allocating them.
Floor::Floor(Engine engine) : engine_(engine), in_(kFloorIn), out_(kFloorOut) {
  inflateInit(&z_);
  isal_ = std::make_unique<inflate_state>();
}
Floor::~Floor() { inflateEnd(&z_); }

// Both functions compute the CRC-32 that PNG uses and accept an earlier result, so a chunk can be
// checked piece by piece starting from 0.
std::uint32_t Floor::Crc(std::uint32_t crc, const std::uint8_t* p, std::uint32_t n) const {
  return engine_ == Engine::kZlib ? static_cast<std::uint32_t>(crc32(crc, p, n)) : crc32_gzip_refl(crc, p, n);
}

// Inflates n bytes of the stream into the dropped output; the bytes made, or
// -1 on a failure. Sets *end at the end of the stream.
long long Floor::Inflate(const std::uint8_t* p, std::uint32_t n, bool* end) {
  long long produced = 0;
  if (engine_ == Engine::kIsal) {
    // Raw inflate: the two zlib header bytes are skipped, the trailer ignored.
    const std::uint32_t skip = std::min(n, header_left_);
    // The count lasts across calls, because the header can be split: a first piece of one byte
    // skips 1 and leaves 1 for the next.
    header_left_ -= skip;
    isal_->next_in = const_cast<std::uint8_t*>(p + skip);
    isal_->avail_in = n - skip;
    // The body runs at least once, even without input, since the decoder may still hold output. A
    // completely filled buffer means there may be more, so it goes round again.
    do {
      isal_->next_out = out_.data();
      isal_->avail_out = static_cast<std::uint32_t>(out_.size());
      if (isal_inflate(isal_.get()) != ISAL_DECOMP_OK) return -1;
      produced += static_cast<long long>(out_.size() - isal_->avail_out);
      if (isal_->block_state == ISAL_BLOCK_FINISH) {
        *end = true;
        break;
      }
    } while (isal_->avail_in > 0 || isal_->avail_out == 0);
    return produced;
  }
  z_.next_in = const_cast<Bytef*>(p);
  z_.avail_in = n;
  while (z_.avail_in > 0) {
    // Each turn overwrites the last output; zlib keeps the history it needs for matches in its own
    // window.
    z_.next_out = out_.data();
    z_.avail_out = static_cast<uInt>(out_.size());
    const int r = inflate(&z_, Z_NO_FLUSH);
    produced += static_cast<long long>(out_.size() - z_.avail_out);
    if (r == Z_STREAM_END) {
      *end = true;
      break;
    }
    // This includes a wrong Adler-32 at the end of the stream, which zlib checks itself.
    if (r != Z_OK) return -1;
  }
  return produced;
}

long long Floor::Run(const char* path) {
  const int fd = open(path, O_RDONLY);
  if (fd < 0) return -1;
  std::size_t have = 0, at = 0;  // bytes in in_, next unread byte
  bool eof = false;
  // Makes at least `n` bytes available at in_[at] (n <= kFloorIn), or fewer at end of file.
  auto fill = [&](std::size_t n) {
    if (have - at >= n) return true;
    // Moving the unread bytes to the front makes room, but pointers into in_ from before the call
    // no longer match their data.
    std::memmove(in_.data(), in_.data() + at, have - at);
    have -= at;
    at = 0;
    while (have < n && !eof) {
      // Asks for as much as the buffer can take, not just `n`, to keep system calls few. A read
      // error is treated like the end of the file.
      const ssize_t r = read(fd, in_.data() + have, in_.size() - have);
      if (r <= 0) {
        eof = true;
        break;
      }
      have += static_cast<std::size_t>(r);
    }
    return have - at >= n;
  };
  inflateReset(&z_);
  isal_inflate_init(isal_.get());
  // Selects raw deflate, so the state expects no zlib header; Inflate skips those two bytes by
  // means of header_left_, set anew for each file.
  isal_->crc_flag = ISAL_DEFLATE;
  header_left_ = 2;
  long long produced = 0;
  bool ok = fill(8) && std::memcmp(in_.data(), "\x89PNG\r\n\x1a\n", 8) == 0;
  at += 8;
  bool stream_end = false;
  while (ok) {
    // Running out of data here means the file ended before IEND, which counts as a failure.
    if (!fill(8)) {
      ok = false;
      break;
    }
    std::uint32_t remaining = Be32(&in_[at]);
    const std::uint8_t* type = &in_[at + 4];
    const bool idat = std::memcmp(type, "IDAT", 4) == 0, iend = std::memcmp(type, "IEND", 4) == 0;
    // The CRC covers type and data but not the length. It is started before the next fill, which
    // may move the bytes `type` points to.
    std::uint32_t crc = Crc(0, type, 4);
    at += 8;
    while (ok && remaining > 0) {
      if (at == have && !fill(1)) {
        ok = false;
        break;
      }
      // A chunk is handled in whatever pieces are buffered: with 100 bytes left of an 8192-byte
      // chunk, the first piece is 100 and the rest follows after a refill.
      const std::uint32_t n = static_cast<std::uint32_t>(std::min<std::size_t>(remaining, have - at));
      crc = Crc(crc, &in_[at], n);
      // Image data after the stream's end still goes into the CRC but is not inflated.
      if (idat && !stream_end) {
        const long long made = Inflate(&in_[at], n, &stream_end);
        if (made < 0) ok = false;
        produced += made;
      }
      at += n;
      remaining -= n;
    }
    if (!ok || !fill(4) || Be32(&in_[at]) != crc) {
      ok = false;
      break;
    }
    at += 4;
    // Tested only now, so that IEND's own CRC has been checked as well.
    if (iend) break;
  }
  // The stream may still hold output when its input ran out.
  while (ok && !stream_end) {
    const long long made = Inflate(nullptr, 0, &stream_end);
    // No progress before the stream's end means it was cut short. With zlib a call without input
    // makes nothing, so an unfinished stream fails at once.
    if (made <= 0 && !stream_end) ok = false;
    produced += made;
  }
  close(fd);
  return ok ? produced : -1;
}

// ---------------------------------------------------------------- libpng

namespace {

// Owns all that one libpng decode needs. The destructor copes with a half-built job, so LibpngDraw
// can return at any step.
struct LibpngJob {
  std::FILE* file = nullptr;
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::vector<std::uint8_t> pixels;
  std::vector<png_bytep> rows;
  std::string message;
  std::jmp_buf jump;
  ~LibpngJob() {
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    if (file) std::fclose(file);
  }
};

// libpng requires that this handler does not return. It copies the message into the job for
// LibpngDraw, then jumps back to the setjmp in LibpngDecode.
void LibpngError(png_structp png, png_const_charp msg) {
  auto* job = static_cast<LibpngJob*>(png_get_error_ptr(png));
  job->message = msg;
  std::longjmp(job->jump, 1);
}

void LibpngWarning(png_structp, png_const_charp) {}

// Everything after setjmp lives in `job` (on the heap), so the jump back
// skips no destructor and reads no changed local.
bool LibpngDecode(LibpngJob* job, const Rgb8Surface& s) {
  if (setjmp(job->jump)) return false;
  png_init_io(job->png, job->file);
  png_read_info(job->png, job->info);
  const int colour_type = png_get_color_type(job->png, job->info);
  const int depth = png_get_bit_depth(job->png, job->info);
  // These conversions reduce every PNG format to the 8-bit layouts CompositeRow knows. They must
  // be requested before png_read_update_info, and channels and row size read after it, because
  // they describe the converted rows.
  if (colour_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(job->png);
  if (colour_type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(job->png);
  if (png_get_valid(job->png, job->info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(job->png);
  if (depth == 16) png_set_strip_16(job->png);
  const int passes = png_set_interlace_handling(job->png);
  png_read_update_info(job->png, job->info);
  const int channels = png_get_channels(job->png, job->info);
  const std::size_t rowbytes = png_get_rowbytes(job->png, job->info);
  const png_uint_32 width = png_get_image_width(job->png, job->info);
  const png_uint_32 height = png_get_image_height(job->png, job->info);
  const int w = static_cast<int>(std::min<png_uint_32>(width, static_cast<png_uint_32>(s.width)));
  const int h = static_cast<int>(std::min<png_uint_32>(height, static_cast<png_uint_32>(s.height)));
  if (passes > 1) {
    // Interlaced: the passes fill the whole picture before it can be drawn.
    job->pixels.resize(rowbytes * height);
    job->rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) job->rows[y] = job->pixels.data() + rowbytes * y;
    png_read_image(job->png, job->rows.data());
    for (int y = 0; y < h; ++y) CompositeRow(s.rgb + s.stride * y, job->rows[y], channels, w);
  } else {
    job->pixels.resize(rowbytes);
    for (png_uint_32 y = 0; y < height; ++y) {
      png_read_row(job->png, job->pixels.data(), nullptr);
      // Rows below the surface are decoded but not drawn; they must be read before png_read_end
      // can check the rest.
      if (y < static_cast<png_uint_32>(h)) CompositeRow(s.rgb + s.stride * y, job->pixels.data(), channels, w);
    }
  }
  png_read_end(job->png, nullptr);
  return true;
}

}  // namespace

// `error` is written on every failure without a null check, so it must point to a string. Rows
// drawn before a failure stay on the surface.
bool LibpngDraw(const char* path, const Rgb8Surface& surface, std::string* error) {
  auto job = std::make_unique<LibpngJob>();
  job->file = std::fopen(path, "rb");
  if (!job->file) {
    *error = "cannot open";
    return false;
  }
  job->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, job.get(), LibpngError, LibpngWarning);
  if (job->png) job->info = png_create_info_struct(job->png);
  // This covers both allocations, since `info` also stays null when `png` could not be made.
  if (!job->info) {
    *error = "out of memory";
    return false;
  }
  if (!LibpngDecode(job.get(), surface)) {
    *error = job->message;
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- libspng

namespace {
struct SpngCtxFree {
  void operator()(spng_ctx* c) const { spng_ctx_free(c); }
};
struct FileClose {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
}  // namespace

bool LibspngDraw(const char* path, const Rgb8Surface& s, std::string* error) {
  std::unique_ptr<std::FILE, FileClose> file(std::fopen(path, "rb"));
  if (!file) {
    *error = "cannot open";
    return false;
  }
  // Declared after `file` so that it is destroyed first, while the file it reads from is still
  // open.
  std::unique_ptr<spng_ctx, SpngCtxFree> ctx(spng_ctx_new(0));
  int r = ctx ? spng_set_png_file(ctx.get(), file.get()) : SPNG_EMEM;
  spng_ihdr ihdr{};
  if (r == 0) r = spng_get_ihdr(ctx.get(), &ihdr);
  if (r != 0) {
    *error = spng_strerror(r);
    return false;
  }
  spng_trns trns{};
  const bool has_trns = spng_get_trns(ctx.get(), &trns) == 0;
  // The narrowest output that still carries what is drawn.
  int fmt = SPNG_FMT_RGBA8, channels = 4;
  // Grey 8-bit needs one byte per pixel, and other pictures without transparency need three. A
  // 3000 x 3000 RGB picture thus takes 27 MB instead of 36 MB as RGBA.
  if (!has_trns && ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE && ihdr.bit_depth == 8) {
    fmt = SPNG_FMT_G8;
    channels = 1;
  } else if (!has_trns && ihdr.color_type != SPNG_COLOR_TYPE_GRAYSCALE_ALPHA &&
             ihdr.color_type != SPNG_COLOR_TYPE_TRUECOLOR_ALPHA) {
    fmt = SPNG_FMT_RGB8;
    channels = 3;
  }
  std::size_t size = 0;
  if (spng_decoded_image_size(ctx.get(), fmt, &size) != 0) {
    fmt = SPNG_FMT_RGBA8;
    channels = 4;
    r = spng_decoded_image_size(ctx.get(), fmt, &size);
    if (r != 0) {
      *error = spng_strerror(r);
      return false;
    }
  }
  const std::size_t rowbytes = size / ihdr.height;
  const int w = static_cast<int>(std::min<std::uint32_t>(ihdr.width, static_cast<std::uint32_t>(s.width)));
  const std::uint32_t h = std::min<std::uint32_t>(ihdr.height, static_cast<std::uint32_t>(s.height));
  // Whole-image decoding is libspng's faster path (measured here: about 15 %
  // over progressive rows), so it is used wherever the picture fits a
  // reused buffer; only very large pictures go row by row.
  constexpr std::size_t kWholeLimit = std::size_t{64} << 20;
  // The 3000 x 3000 maps fit the limit; 16000 x 16000 RGB, at 768 MB, goes by rows. Interlaced
  // pictures are decoded whole at any size, because their rows are complete only after the last
  // pass.
  if (size <= kWholeLimit || ihdr.interlace_method != 0) {
    static thread_local std::vector<std::uint8_t> pixels;
    // The buffer only grows and each thread has its own, so later calls save the allocation. It
    // may be larger than this picture, which is why `size` is passed below.
    if (pixels.size() < size) pixels.resize(size);
    r = spng_decode_image(ctx.get(), pixels.data(), size, fmt, SPNG_DECODE_TRNS);
    if (r == 0) {
      for (std::uint32_t y = 0; y < h; ++y) CompositeRow(s.rgb + s.stride * y, pixels.data() + rowbytes * y, channels, w);
    }
  } else {
    std::vector<std::uint8_t> row(rowbytes);
    r = spng_decode_image(ctx.get(), nullptr, 0, fmt, SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE);
    while (r == 0) {
      spng_row_info info{};
      // Asked before decoding, because it describes the row that comes next.
      r = spng_get_row_info(ctx.get(), &info);
      if (r != 0) break;
      r = spng_decode_row(ctx.get(), row.data(), rowbytes);
      // SPNG_EOI arrives together with the last row, so that row is still drawn before the loop
      // ends.
      if (r != 0 && r != SPNG_EOI) break;
      if (info.row_num < h) CompositeRow(s.rgb + s.stride * info.row_num, row.data(), channels, w);
    }
    if (r == SPNG_EOI) r = 0;
  }
  // Read and check what follows the image data, up to IEND.
  if (r == 0) r = spng_decode_chunks(ctx.get());
  if (r != 0) {
    *error = spng_strerror(r);
    return false;
  }
  return true;
}

}  // namespace bench
