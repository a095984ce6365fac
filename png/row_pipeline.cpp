#include "row_pipeline.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <system_error>

#include "checksum.h"
#include "kept_thread.h"
#include "png_unfilter.h"

namespace vemora::png {

RowSink::RowSink(SinkSetup setup) : s_(std::move(setup)) {
  const Canvas* c = s_.canvas;
  const bool drawing = c != nullptr && c->rgb != nullptr && c->width > 0 && c->height > 0;
  drawing_.store(drawing, std::memory_order_relaxed);
  if (drawing && c->blank && s_.whitened.empty()) s_.whitened.assign(static_cast<std::size_t>(c->height), 0);
  group_ = std::min(kMaxGroup, UnfilterRowsAtOnce(s_.filter_bpp));
}

void RowSink::Whiten(std::size_t y) {
  const Canvas& c = *s_.canvas;
  // Where the drawing sets every pixel, only beside the picture.
  const std::size_t from = s_.drawer->covers() ? static_cast<std::size_t>(s_.picture_width) * 3 : 0;
  std::memset(c.rgb + y * c.stride + from, 0xFF, static_cast<std::size_t>(c.width) * 3 - from);
  s_.whitened[y] = 1;
}

void RowSink::DrawRow(const Pass& s, std::uint32_t row, const std::uint8_t* pixels) {
  const Canvas& c = *s_.canvas;
  const std::size_t y = s.y0 + static_cast<std::size_t>(row) * s.dy;
  std::uint8_t* line = c.rgb + y * c.stride;
  // Made white just before the first drawing on it, while it is in cache.
  if (c.blank && !s_.whitened[y]) Whiten(y);
  if (!s_.drawer->Draw(pixels, s.clip_pixels, line + static_cast<std::size_t>(s.x0) * 3,
                       static_cast<std::size_t>(s.dx) * 3)) {
    draw_failed_.store(true, std::memory_order_relaxed);
    // The canvas will not be shown; no point drawing on.
    drawing_.store(false, std::memory_order_relaxed);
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
    if (!drawing_.load(std::memory_order_relaxed) || !s.OnCanvas(row)) {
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
  DrawTask task;
  task.pass = group_pass_;
  task.first_row = group_first_;
  task.count = waiting_;
  task.first_seen = rows_seen_;
  task.first_job = group_job_;
  for (std::size_t i = 0; i < waiting_; ++i) task.pixels[i] = group_rows_[i] + 1;
  rows_seen_ += waiting_;
  prev_ = group_rows_[waiting_ - 1] + 1;
  waiting_ = 0;
  if (queue_ != nullptr && s_.pass_count > 1 && drawing_.load(std::memory_order_relaxed) && s_.canvas->blank) {
    // Adam7's passes share canvas rows, and two threads may draw two passes
    // on one row at once: each row is made white here, in order, before any
    // pass is drawn on it.
    for (std::size_t i = 0; i < task.count; ++i) {
      const std::size_t y = s.y0 + static_cast<std::size_t>(task.first_row + i) * s.dy;
      if (task.first_seen + i >= s_.skip_rows && !s_.whitened[y]) Whiten(y);
    }
  }
  if (queue_ != nullptr)
    queue_->Push(task);
  else
    Draw(task);
}

void RowSink::Draw(const DrawTask& task) {
  const Pass& s = s_.passes[task.pass];
  for (std::size_t i = 0; i < task.count; ++i)
    if (drawing_.load(std::memory_order_relaxed) && task.first_seen + i >= s_.skip_rows)
      DrawRow(s, task.first_row + static_cast<std::uint32_t>(i), task.pixels[i]);
  // Once a group, not a row: the ordering waits for the streamed lines.
  SettleDrawing();
}

void RowSink::FinishCanvas() {
  const Canvas* c = s_.canvas;
  if (c == nullptr || !c->blank || s_.whitened.empty()) return;
  for (std::size_t y = 0; y < s_.whitened.size(); ++y)
    if (!s_.whitened[y]) std::memset(c->rgb + y * c->stride, 0xFF, static_cast<std::size_t>(c->width) * 3);
}

RowPipeline::RowPipeline(RowSink& sink, int ring, bool threaded, bool worker_draws)
    : sink_(sink), ring_(ring), worker_draws_(worker_draws) {
  if (!threaded) return;
  sink_.QueueDrawing(this);
  // The kept thread, unless another load has it; else one of our own.
  if (KeptThread::Get().Run([](void* pipeline) { static_cast<RowPipeline*>(pipeline)->Work(); }, this)) {
    worker_ = Worker::kKept;
    return;
  }
  try {
    own_thread_ = std::thread([this] { Work(); });
    worker_ = Worker::kOwn;
  } catch (const std::system_error&) {
    // No thread to be had: everything runs on the calling one.
    sink_.QueueDrawing(nullptr);
  }
}

RowPipeline::~RowPipeline() { Finish(false); }

void RowPipeline::WaitForBuffer(std::uint64_t job) {
  if (worker_ == Worker::kNone || job + 1 < static_cast<std::uint64_t>(ring_)) return;
  std::unique_lock<std::mutex> lock(mutex_);
  while (done_ < job + 2 - static_cast<std::uint64_t>(ring_)) {
    // Rather than wait, draw what is ready: the buffer is free once its
    // rows are drawn.
    if (!DrawNext(lock)) changed_.wait(lock);
  }
}

void RowPipeline::Push(const DrawTask& task) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    tasks_.push_back(Pending{task});
  }
  changed_.notify_all();
}

bool RowPipeline::DrawNext(std::unique_lock<std::mutex>& lock) {
  if (unclaimed_ == tasks_.size()) return false;
  // Deque elements stay where they are while others come and go at the ends.
  Pending& p = tasks_[unclaimed_++];
  lock.unlock();
  sink_.Draw(p.task);
  lock.lock();
  p.drawn = true;
  while (!tasks_.empty() && tasks_.front().drawn) {
    tasks_.pop_front();
    --unclaimed_;
  }
  UpdateDone();
  changed_.notify_all();
  return true;
}

void RowPipeline::UpdateDone() {
  done_ = tasks_.empty() ? unfiltered_ : std::min(unfiltered_, tasks_.front().task.first_job);
}

bool RowPipeline::Behind() {
  if (worker_ == Worker::kNone) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  return !queue_.empty();
}

void RowPipeline::Hand(const RowJob& job) {
  if (worker_ == Worker::kNone) {
    sink_.Take(job);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(job);
  }
  changed_.notify_all();
}

void RowPipeline::Finish(bool drain) {
  if (worker_ != Worker::kNone) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // Draining, this thread draws beside the worker until its last job is
      // unfiltered, rather than wait for it alone.
      while (drain && (!queue_.empty() || taking_ || unclaimed_ < tasks_.size()))
        if (!DrawNext(lock)) changed_.wait(lock);
      closing_ = true;
      abandon_ = !drain;
    }
    changed_.notify_all();
    if (worker_ == Worker::kKept)
      KeptThread::Get().Wait();
    else
      own_thread_.join();
    worker_ = Worker::kNone;
  }
  // Alone now: what was unfiltered is drawn, so the rows drawn are always
  // the first rows of the image data, however the load ended.
  sink_.QueueDrawing(nullptr);
  for (std::size_t i = unclaimed_; i < tasks_.size(); ++i) sink_.Draw(tasks_[i].task);
  tasks_.clear();
  unclaimed_ = 0;
  if (drain) sink_.Flush();
}

void RowPipeline::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return !queue_.empty() || closing_ || (worker_draws_ && unclaimed_ < tasks_.size()); });
    if (abandon_) return;
    // Unfiltering first: only this thread can do it.
    if (!queue_.empty()) {
      const RowJob job = queue_.front();
      queue_.pop_front();
      taking_ = true;
      lock.unlock();
      sink_.Take(job);
      const std::uint64_t unfiltered = sink_.jobs_done();
      lock.lock();
      taking_ = false;
      unfiltered_ = unfiltered;
      UpdateDone();
      changed_.notify_all();
    } else if (!worker_draws_ || !DrawNext(lock)) {
      return;  // closing, and nothing left
    }
  }
}

}  // namespace vemora::png
