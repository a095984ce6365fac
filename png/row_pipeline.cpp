#include "row_pipeline.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "checksum.h"
#include "png_unfilter.h"

namespace vemora::png {

namespace {
// Rows undone and drawn together: enough for the widest wave of rows the
// unfilter code takes, few enough to stay in the first-level cache.
constexpr std::size_t kUnfilterBatch = 32;
}  // namespace

RowSink::RowSink(SinkSetup setup) : s_(std::move(setup)) {
  const Canvas* c = s_.canvas;
  drawing_ = c != nullptr && c->rgb != nullptr && c->width > 0 && c->height > 0;
  if (drawing_ && c->blank && s_.whitened.empty()) s_.whitened.assign(static_cast<std::size_t>(c->height), 0);
}

void RowSink::DrawRow(const Pass& s, std::uint32_t row, const std::uint8_t* pixels) {
  const Canvas& c = *s_.canvas;
  const std::size_t y = s.y0 + static_cast<std::size_t>(row) * s.dy;
  std::uint8_t* line = c.rgb + y * c.stride;
  if (c.blank && !s_.whitened[y]) {
    // Made white just before the first drawing on it, while it is in cache.
    std::memset(line, 0xFF, static_cast<std::size_t>(c.width) * 3);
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
  if (s_.adler) adler_ = Adler32(adler_, job.rows, job.bytes);
  const std::uint8_t* prev = job.first_row == 0 ? s_.zero_row : prev_;
  std::uint32_t row = job.first_row;
  for (std::size_t k = 0; k < count;) {
    if (!drawing_ || row >= s.clip_rows || s.clip_bytes == 0) {
      // Off the canvas: the rest of the pass is too.
      rows_seen_ += count - k;
      break;
    }
    std::uint8_t* first = job.rows + k * length;
    const std::size_t n = std::min({count - k, static_cast<std::size_t>(s.clip_rows - row), kUnfilterBatch});
    UnfilterRows(first, length, n, prev, s.clip_bytes, s_.filter_bpp);
    for (std::size_t i = 0; i < n; ++i, ++row, ++rows_seen_)
      if (drawing_ && rows_seen_ >= s_.skip_rows) DrawRow(s, row, first + i * length + 1);
    prev = first + (n - 1) * length + 1;
    k += n;
  }
  prev_ = prev;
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
  if (!worker_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
    abandon_ = !drain;
  }
  changed_.notify_all();
  worker_.join();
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
    lock.lock();
    ++done_;
    changed_.notify_all();
  }
}

}  // namespace vemora::png
