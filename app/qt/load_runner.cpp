#include "load_runner.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <exception>
#include <thread>
#include <utility>

#include "app_title.h"
#include "core/failure.h"
#include "load_box.h"

namespace vemora::app {

namespace {

// How often the box's bar catches up with the load.
constexpr std::chrono::milliseconds kBarInterval{50};

// One load on its own thread. The progress goes out and the request to stop
// comes in through atomics; the end is posted to the window thread, where
// whatever waits for it is told through OnEnd. Destroying the job stops the
// load and joins the thread, so it never outlives the Clean that started it.
class LoadJob final : public vemora::png::LoadObserver {
 public:
  LoadJob(MapLoader load, std::string path) : load_(std::move(load)), path_(std::move(path)) {
    thread_ = std::thread([this] { Run(); });
  }
  ~LoadJob() override { Stop(); }
  LoadJob(const LoadJob&) = delete;
  LoadJob& operator=(const LoadJob&) = delete;

  // Called on the worker thread by the reader.
  bool Continue(std::uint64_t done, std::uint64_t total) override {
    total_.store(total, std::memory_order_relaxed);
    done_.store(done, std::memory_order_relaxed);
    return !stop_.load(std::memory_order_relaxed);
  }

  bool Ended() const { return ended_.load(std::memory_order_acquire); }
  std::uint64_t Done() const { return done_.load(std::memory_order_relaxed); }
  std::uint64_t Total() const { return total_.load(std::memory_order_relaxed); }

  // What runs on the window thread once the load has ended (nothing when
  // empty). Read there when the end arrives, so it may change meanwhile.
  void OnEnd(std::function<void()> on_end) { on_end_ = std::move(on_end); }

  // Asks the load to stop and waits until the thread is gone.
  void Stop() {
    stop_.store(true, std::memory_order_relaxed);
    if (thread_.joinable()) thread_.join();
  }

  // The load's result, once the thread is gone; what the loader threw is
  // thrown here, on the window thread.
  vemora::LoadedMap Take() {
    if (thread_.joinable()) thread_.join();
    if (error_) std::rethrow_exception(error_);
    return std::move(result_);
  }

 private:
  void Run() {
    try {
      result_ = load_(path_, this);
    } catch (...) {
      error_ = std::current_exception();
    }
    ended_.store(true, std::memory_order_release);
    // Delivered on the window thread; dropped with `ends_` if the job is gone.
    QMetaObject::invokeMethod(
        &ends_, [this] { if (on_end_) on_end_(); }, Qt::QueuedConnection);
  }

  const MapLoader load_;
  const std::string path_;
  QObject ends_;  // lives on the window thread, where the job is made
  std::function<void()> on_end_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> ended_{false};
  std::atomic<std::uint64_t> done_{0};
  std::atomic<std::uint64_t> total_{0};
  vemora::LoadedMap result_;
  std::exception_ptr error_;
  std::thread thread_;  // last: started once everything it uses exists
};

vemora::LoadedMap Stopped() {
  vemora::LoadedMap stopped;
  stopped.outcome.load = vemora::png::Error::kStopped;
  return stopped;
}

// Whether the load ended before the user cancelled it in the box.
bool WaitInBox(QWidget* window, const std::string& path, LoadJob& job) {
  // The arrow with the busy sign: the program works, and Cancel can be pressed.
  const OverrideCursor pointer(Qt::BusyCursor);
  // Before the window first shows (at start) the box stands on its own.
  QWidget* parent = window && window->isVisible() ? window : nullptr;
  // On the heap: should its parent go while it is open, the box goes with it.
  QPointer<LoadBox> box = new LoadBox(
      parent, AppTitle(), LoadingText(QString::fromStdString(vemora::AbsoluteName(path))));
  struct DeleteBox {
    QPointer<LoadBox>& box;
    ~DeleteBox() { delete box.data(); }
  } delete_box{box};

  QTimer bar;
  bar.setInterval(kBarInterval);
  QObject::connect(&bar, &QTimer::timeout, box, [&] { box->SetProgress(job.Done(), job.Total()); });
  box->SetProgress(job.Done(), job.Total());
  bar.start();
  job.OnEnd([&box] {
    if (box) box->accept();
  });
  // Accepted only by the end of the load; Cancel, Esc and the close button
  // reject it.
  const bool ended = job.Ended() || box->exec() == QDialog::Accepted;
  job.OnEnd(nullptr);
  return ended;
}

}  // namespace

OverrideCursor::OverrideCursor(Qt::CursorShape shape) { QApplication::setOverrideCursor(shape); }

OverrideCursor::~OverrideCursor() { QApplication::restoreOverrideCursor(); }

vemora::LoadedMap LoadWithProgress(QWidget* window, const std::string& path,
                                   const MapLoading& loading) {
  LoadJob job(loading.load, path);
  if (!job.Ended()) {
    // The window repaints and the desktop gets its answers, but user input
    // waits in the queue until the load is over, as it would for a busy
    // program: no handler may start while Clean runs.
    QEventLoop wait;
    QTimer delay;
    delay.setSingleShot(true);
    delay.setTimerType(Qt::PreciseTimer);
    QObject::connect(&delay, &QTimer::timeout, &wait, &QEventLoop::quit);
    job.OnEnd([&wait] { wait.quit(); });
    delay.start(loading.box_delay);
    if (!job.Ended()) wait.exec(QEventLoop::ExcludeUserInputEvents);
    job.OnEnd(nullptr);
  }
  if (!job.Ended() && !WaitInBox(window, path, job)) {
    job.Stop();  // the stop flag ends the load within one block of data
    return Stopped();
  }
  return job.Take();
}

}  // namespace vemora::app
