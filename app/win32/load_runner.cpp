#include "load_runner.h"

#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#include "app_title.h"
#include "core/failure.h"
#include "load_box.h"
#include "unicode.h"

namespace vemora::win32 {

namespace {

// One load on its own thread. The progress goes out and the request to stop
// comes in through atomics; the end sets an event that the window thread
// waits on, and is posted to whatever box stands meanwhile. Destroying the
// job stops the load and joins the thread, so it never outlives the Clean
// that started it.
class LoadJob final : public vemora::png::LoadObserver {
 public:
  LoadJob(MapLoader load, std::string path)
      : load_(std::move(load)), path_(std::move(path)),
        ended_event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    if (!ended_event_) throw vemora::Failure("Out of system resources");
    thread_ = std::thread([this] { Run(); });
  }
  ~LoadJob() override {
    Stop();
    CloseHandle(ended_event_);
  }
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
  HANDLE EndedEvent() const { return ended_event_; }

  // The window told when the load ends (none when null).
  void NotifyOnEnd(HWND window) {
    const std::lock_guard<std::mutex> lock(notify_mutex_);
    notify_ = window;
  }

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
    SetEvent(ended_event_);
    const std::lock_guard<std::mutex> lock(notify_mutex_);
    if (notify_) PostMessageW(notify_, kLoadEndedMessage, 0, 0);
  }

  const MapLoader load_;
  const std::string path_;
  const HANDLE ended_event_;
  std::mutex notify_mutex_;
  HWND notify_ = nullptr;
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

// Serves painting, sent and posted messages (timers included) until the load
// ends or `delay` has passed; keyboard and mouse input stay in the queue, as
// they would for a busy program, so that no handler starts meanwhile.
void WaitWithoutInput(LoadJob& job, std::chrono::milliseconds delay) {
  const auto deadline = std::chrono::steady_clock::now() + delay;
  bool quit = false;
  int quit_code = 0;
  const HANDLE ended = job.EndedEvent();
  while (!job.Ended()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    MsgWaitForMultipleObjectsEx(1, &ended, static_cast<DWORD>(left.count()),
                                QS_PAINT | QS_SENDMESSAGE | QS_POSTMESSAGE | QS_TIMER, 0);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0,
                        PM_REMOVE | PM_QS_PAINT | PM_QS_SENDMESSAGE | PM_QS_POSTMESSAGE)) {
      if (msg.message == WM_QUIT) {
        quit = true;
        quit_code = static_cast<int>(msg.wParam);
        continue;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  // The end of the run was asked for meanwhile: the main loop still gets it.
  if (quit) PostQuitMessage(quit_code);
}

// Whether the load ended before the user cancelled it in the box.
bool WaitInBox(HWND window, const std::string& path, LoadJob& job) {
  // Before the window first shows (at start) the box stands on its own.
  const HWND owner = window && IsWindowVisible(window) ? window : nullptr;
  const LoadBoxWatch watch{[&job] { return job.Ended(); }, [&job] { return job.Done(); },
                           [&job] { return job.Total(); }};
  const std::function<void(HWND)> on_open = [&job](HWND box) { job.NotifyOnEnd(box); };
  struct Forget {
    LoadJob& job;
    ~Forget() { job.NotifyOnEnd(nullptr); }
  } forget{job};
  return job.Ended() ||
         RunLoadBox(owner, AppTitle(), LoadingText(Wide(vemora::AbsoluteName(path))), watch, on_open);
}

}  // namespace

vemora::LoadedMap LoadWithProgress(HWND window, const std::string& path,
                                   const MapLoading& loading) {
  LoadJob job(loading.load, path);
  WaitWithoutInput(job, loading.box_delay);
  if (!job.Ended() && !WaitInBox(window, path, job)) {
    job.Stop();  // the stop flag ends the load within one block of data
    return Stopped();
  }
  return job.Take();
}

}  // namespace vemora::win32
