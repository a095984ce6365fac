// The drawing side of the reader: buffers of whole rows, as they come out of
// the inflater, are unfiltered and drawn onto the canvas (and added to the
// image data's Adler-32 where the inflater leaves that check to the reader).
// For large pictures this runs on a second thread, so that inflating and
// drawing go on side by side; the reader's outcome is decided on the first
// thread alone, in file order.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "png_draw.h"
#include "png_reader.h"

namespace vemora::png {

// One reduced picture of Adam7 (or the whole picture), and the part of it
// that lands on the canvas.
struct Pass {
  std::uint32_t x0 = 0, y0 = 0, dx = 1, dy = 1;
  std::uint32_t width = 0, height = 0;
  std::size_t row_bytes = 0;       // without the filter byte
  std::uint32_t clip_pixels = 0;   // pixels of a row that land on the canvas
  std::uint32_t clip_rows = 0;     // rows that land on the canvas
  std::size_t clip_bytes = 0;      // bytes of a row to unfilter

  // Whether row `row` lands on the canvas; once one does not, no later row does.
  bool OnCanvas(std::uint32_t row) const { return row < clip_rows && clip_bytes > 0; }
};

// A buffer of whole rows of one pass (each its filter type, already checked,
// then its bytes), with kUnfilterPadding bytes of room after them. Rows off
// the canvas come as one job of many buffers' worth, with their Adler-32 and
// without their bytes, which are never read.
struct RowJob {
  std::uint8_t* rows = nullptr;
  std::size_t bytes = 0;
  int pass = 0;
  std::uint32_t first_row = 0;  // in its pass
  // The Adler-32 of its bytes alone, when the inflating side worked it out
  // (it does while the drawing side lags behind, and for rows off the canvas).
  bool has_adler = false;
  std::uint32_t adler = 1;
};

// What drawing needs to know, and what an earlier reading of the same file
// already did.
struct SinkSetup {
  const Canvas* canvas = nullptr;  // null: nothing is drawn
  const Pass* passes = nullptr;
  int pass_count = 0;
  unsigned filter_bpp = 1;
  const RowDrawer* drawer = nullptr;
  const std::uint8_t* zero_row = nullptr;  // the row above a pass's first, with padding
  std::uint32_t picture_width = 0;         // canvas columns the picture reaches
  bool adler = false;                      // work out the Adler-32 of every row's bytes
  std::uint64_t skip_rows = 0;             // rows, in image data order, already drawn
  std::vector<std::uint8_t> whitened;      // blank canvas: rows already made white
};

// Unfiltered rows waiting to be drawn: a group of one pass, in order.
struct DrawTask {
  static constexpr std::size_t kMaxRows = 128;
  int pass = 0;
  std::uint32_t first_row = 0;  // in its pass
  std::size_t count = 0;
  std::uint64_t first_seen = 0;  // the first row's number in image data order
  std::uint64_t first_job = 0;   // the job whose buffer holds the first row
  const std::uint8_t* pixels[kMaxRows] = {};
};

// Where a sink puts the groups it has unfiltered, for either thread to draw.
class DrawQueue {
 public:
  virtual void Push(const DrawTask& task) = 0;

 protected:
  ~DrawQueue() = default;
};

// Rows are unfiltered as many at once as the unfilter code takes at its
// fastest; the last few rows of a buffer may wait for the first rows of the
// next one to make up such a group. They wait for one more buffer at most: a
// buffer is done (its memory free again) once the sink has taken the buffer
// after it.
class RowSink {
 public:
  // Throws std::bad_alloc.
  explicit RowSink(SinkSetup setup);

  void Take(const RowJob& job);
  // Unfilters the rows that still wait, and draws them (or queues them).
  void Flush();
  // With a queue, unfiltered rows are queued there, not drawn; null draws
  // them at once again.
  void QueueDrawing(DrawQueue* queue) { queue_ = queue; }
  // Draws a queued group; any thread, while other groups are drawn.
  void Draw(const DrawTask& task);
  // After a load that succeeded onto a blank canvas: makes the rows the
  // picture did not reach white.
  void FinishCanvas();

  // Jobs taken whose rows are all done.
  std::uint64_t jobs_done() const { return jobs_taken_ - (waiting_ > 0 ? 1 : 0); }
  bool draw_failed() const { return draw_failed_.load(std::memory_order_relaxed); }
  std::uint64_t rows_seen() const { return rows_seen_; }
  std::uint32_t adler() const { return adler_; }
  const std::vector<std::uint8_t>& whitened() const { return s_.whitened; }

 private:
  static constexpr std::size_t kMaxGroup = DrawTask::kMaxRows;

  void DrawRow(const Pass& pass, std::uint32_t row, const std::uint8_t* pixels);
  void Whiten(std::size_t y);
  void Unfilter();

  SinkSetup s_;
  DrawQueue* queue_ = nullptr;
  // Set by whichever thread draws; a failed drawing stops further drawing.
  std::atomic<bool> drawing_;
  std::atomic<bool> draw_failed_{false};
  std::uint64_t rows_seen_ = 0;
  std::uint32_t adler_ = 1;
  std::size_t group_ = 1;               // rows unfiltered at once
  const std::uint8_t* prev_ = nullptr;  // the last unfiltered row
  // Rows waiting to be unfiltered, all of one pass, in order.
  std::uint8_t* group_rows_[kMaxGroup] = {};
  std::size_t waiting_ = 0;
  int group_pass_ = 0;
  std::uint32_t group_first_ = 0;  // the first waiting row's number in its pass
  std::uint64_t group_job_ = 0;    // the job it came in
  std::uint64_t jobs_taken_ = 0;
};

// Hands jobs to a RowSink: at once on the calling thread, or through a queue
// to a worker thread. Jobs use a ring of `ring` buffers (at least 4, at most
// kMaxRing): the job numbered j may fill the buffer of job j - ring only
// when the sink is done with job j - ring + 1, whose rows sit under that
// buffer's last row. (The sink is done with a job at the latest when it has
// taken the next one, which A has handed before it waits: four buffers leave
// room for that; more let the inflating run ahead through stretches of rows
// slow to unfilter.)
//
// Threaded, the unfiltered rows are drawn by whichever thread is free: the
// worker when it has no buffer to unfilter, the calling thread while it
// waits for a buffer. A buffer is done once its rows are drawn.
class RowPipeline : private DrawQueue {
 public:
  static constexpr int kMaxRing = 8;

  // With `threaded`, a worker thread: the kept one (kept_thread.h), one of
  // its own when another load has that, or, if none can start, the calling
  // one. Without `worker_draws`, the worker only unfilters.
  RowPipeline(RowSink& sink, int ring, bool threaded, bool worker_draws = true);
  ~RowPipeline();  // abandons what is queued
  RowPipeline(const RowPipeline&) = delete;
  RowPipeline& operator=(const RowPipeline&) = delete;

  // Waits until job number `job` may fill its buffer.
  void WaitForBuffer(std::uint64_t job);
  // Whether the worker has jobs waiting: work the inflating side can take on
  // without slowing the whole.
  bool Behind();
  void Hand(const RowJob& job);
  // Ends the worker: after every queued job and the rows still waiting with
  // `drain` (this thread drawing beside it meanwhile), at once without; rows
  // already unfiltered are drawn either way.
  // The sink may be read after this.
  void Finish(bool drain);

 private:
  void Work();
  void Push(const DrawTask& task) override;
  // Called under the lock: draws the oldest group nobody draws yet, with
  // the lock released meanwhile; false when there is none.
  bool DrawNext(std::unique_lock<std::mutex>& lock);
  void UpdateDone();

  RowSink& sink_;
  const int ring_;
  const bool worker_draws_;
  enum class Worker { kNone, kKept, kOwn } worker_ = Worker::kNone;
  std::thread own_thread_;  // when the kept thread was busy
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<RowJob> queue_;
  // Groups to draw, in order; the ones before `unclaimed_` are being drawn,
  // and the finished ones leave from the front.
  struct Pending {
    DrawTask task;
    bool drawn = false;
  };
  std::deque<Pending> tasks_;
  std::size_t unclaimed_ = 0;
  std::uint64_t done_ = 0;
  std::uint64_t unfiltered_ = 0;  // jobs whose rows are all unfiltered
  bool taking_ = false;           // the worker is unfiltering a job
  bool closing_ = false, abandon_ = false;
};

}  // namespace vemora::png
