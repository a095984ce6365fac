#include "row_pipeline.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <system_error>

#include "checksum.h"
#include "png_unfilter.h"

namespace vemora::png {

RowSink::RowSink(SinkSetup setup) : s_(std::move(setup)) {
  const Canvas* c = s_.canvas;
  drawing_ = c != nullptr && c->rgb != nullptr && c->width > 0 && c->height > 0;
  if (drawing_ && c->blank && s_.whitened.empty()) s_.whitened.assign(static_cast<std::size_t>(c->height), 0);
  group_ = std::min(kMaxGroup, UnfilterRowsAtOnce(s_.filter_bpp));
}

void RowSink::DrawRow(const Pass& s, std::uint32_t row, const std::uint8_t* pixels) {
  const Canvas& c = *s_.canvas;
  const std::size_t y = s.y0 + static_cast<std::size_t>(row) * s.dy;
  std::uint8_t* line = c.rgb + y * c.stride;
  if (c.blank && !s_.whitened[y]) {
    // Made white just before the first drawing on it, while it is in cache;
    // where the drawing sets every pixel, only beside the picture.
    const std::size_t from = s_.drawer->covers() ? static_cast<std::size_t>(s_.picture_width) * 3 : 0;
    std::memset(line + from, 0xFF, static_cast<std::size_t>(c.width) * 3 - from);
    s_.whitened[y] = 1;
  }
  if (!s_.drawer->Draw(pixels, s.clip_pixels, line + static_cast<std::size_t>(s.x0) * 3,
                       static_cast<std::size_t>(s.dx) * 3)) {
    draw_failed_ = true;
    drawing_ = false;  // the canvas will not be shown; no point drawing on
  }
}

void RowSink::Take(const RowJob& job) {
  const Pass& s = s_.passes[job.pass];
  const std::size_t length = s.row_bytes + 1;
  const std::size_t count = job.bytes / length;
  if (s_.adler) {
    // In the image data's order, whoever worked out each part.
    const std::uint32_t part = job.has_adler ? job.adler : Adler32(1, job.rows, job.bytes);
    adler_ = static_cast<std::uint32_t>(adler32_combine(adler_, part, static_cast<z_off_t>(job.bytes)));
  }
  if (job.first_row == 0) {
    Flush();  // a new pass starts under a row of zeros
    prev_ = s_.zero_row;
  }
  std::uint32_t row = job.first_row;
  for (std::size_t k = 0; k < count; ++k, ++row) {
    if (!drawing_ || row >= s.clip_rows || s.clip_bytes == 0) {
      // Off the canvas: the rest of the pass is too.
      Flush();
      rows_seen_ += count - k;
      break;
    }
    if (waiting_ == 0) {
      group_pass_ = job.pass;
      group_first_ = row;
      group_job_ = jobs_taken_;
    }
    group_rows_[waiting_++] = job.rows + k * length;
    if (waiting_ == group_) Unfilter();
  }
  // Rows of the buffer before never wait for a second buffer; nor do the
  // last rows of a pass.
  if (group_job_ != jobs_taken_ || row == s.height) Flush();
  ++jobs_taken_;
}

void RowSink::Flush() {
  if (waiting_ > 0) Unfilter();
}

void RowSink::Unfilter() {
  const Pass& s = s_.passes[group_pass_];
  UnfilterRows(group_rows_, waiting_, prev_, s.clip_bytes, s_.filter_bpp);
  std::uint32_t row = group_first_;
  for (std::size_t i = 0; i < waiting_; ++i, ++row, ++rows_seen_)
    if (drawing_ && rows_seen_ >= s_.skip_rows) DrawRow(s, row, group_rows_[i] + 1);
  prev_ = group_rows_[waiting_ - 1] + 1;
  waiting_ = 0;
}

void RowSink::FinishCanvas() {
  const Canvas* c = s_.canvas;
  if (c == nullptr || !c->blank || s_.whitened.empty()) return;
  for (std::size_t y = 0; y < s_.whitened.size(); ++y)
    if (!s_.whitened[y]) std::memset(c->rgb + y * c->stride, 0xFF, static_cast<std::size_t>(c->width) * 3);
}

RowPipeline::RowPipeline(RowSink& sink, bool threaded) : sink_(sink) {
  if (!threaded) return;
  try {
    worker_ = std::thread([this] { Work(); });
  } catch (const std::system_error&) {
    // No thread to be had: everything runs on the calling one.
  }
}

RowPipeline::~RowPipeline() { Finish(false); }

void RowPipeline::WaitForBuffer(std::uint64_t job) {
  if (!worker_.joinable() || job + 1 < kRing) return;
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return done_ >= job + 2 - kRing; });
}

bool RowPipeline::Behind() {
  if (!worker_.joinable()) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  return !queue_.empty();
}

void RowPipeline::Hand(const RowJob& job) {
  if (!worker_.joinable()) {
    sink_.Take(job);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(job);
    ++handed_;
  }
  changed_.notify_all();
}

void RowPipeline::Finish(bool drain) {
  if (worker_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closing_ = true;
      abandon_ = !drain;
    }
    changed_.notify_all();
    worker_.join();
  }
  if (drain) sink_.Flush();
}

void RowPipeline::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return !queue_.empty() || closing_; });
    if (abandon_ || queue_.empty()) return;
    const RowJob job = queue_.front();
    queue_.pop_front();
    lock.unlock();
    sink_.Take(job);
    const std::uint64_t done = sink_.jobs_done();
    lock.lock();
    done_ = done;
    changed_.notify_all();
  }
}

}  // namespace vemora::png
