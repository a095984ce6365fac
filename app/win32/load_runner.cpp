#include "load_runner.h"

#include <functional>
#include <mutex>
#include <utility>

#include "app_title.h"
#include "core/failure.h"
#include "cursor.h"
#include "load_box.h"
#include "unicode.h"

namespace vemora::win32 {

namespace {

// What the end of the load reaches: an event that the window thread waits
// on, and a message to whatever box stands meanwhile. Made before the job
// starts.
struct EndNotice {
  // Closed also when the thread cannot be started.
  struct Event {
    const HANDLE handle = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    Event() {
      if (!handle) throw vemora::Failure("Out of system resources");
    }
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    ~Event() { CloseHandle(handle); }
  } ended_event;
  std::mutex notify_mutex;
  HWND notify = nullptr;
};

// The shared load job, its end signalled to the window thread. The job (the
// second base) is destroyed first, joining the thread before the event goes.
class LoadJob final : private EndNotice, public vemora::LoadJob {
 public:
  LoadJob(MapLoader load, std::string path)
      : vemora::LoadJob(std::move(load), std::move(path), [this] {
          SetEvent(ended_event.handle);
          const std::lock_guard<std::mutex> lock(notify_mutex);
          if (notify) PostMessageW(notify, kLoadEndedMessage, 0, 0);
        }) {}

  HANDLE EndedEvent() const { return ended_event.handle; }

  // The window told when the load ends (none when null).
  void NotifyOnEnd(HWND window) {
    const std::lock_guard<std::mutex> lock(notify_mutex);
    notify = window;
  }
};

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
  // The arrow with the busy sign: the program works, and Cancel can be pressed.
  const OverrideCursor pointer(IDC_APPSTARTING);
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
         RunLoadBox(owner, AppTitle(), Wide(vemora::LoadingText(vemora::AbsoluteName(path))), watch, on_open);
}

}  // namespace

vemora::LoadedMap LoadWithProgress(HWND window, const std::string& path,
                                   const MapLoading& loading) {
  LoadJob job(loading.load, path);
  WaitWithoutInput(job, loading.box_delay);
  if (!job.Ended() && !WaitInBox(window, path, job)) {
    job.Stop();  // the stop flag ends the load within one block of data
    return vemora::Stopped();
  }
  return job.Take();
}

}  // namespace vemora::win32
