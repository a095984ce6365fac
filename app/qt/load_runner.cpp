#include "load_runner.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <utility>

#include "app_title.h"
#include "core/failure.h"
#include "load_box.h"

namespace vemora::app {

namespace {

// How often the box's bar catches up with the load.
constexpr std::chrono::milliseconds kBarInterval{50};

// What the end of the load reaches: posted to the window thread, where
// whatever waits for it is told through OnEnd. Made before the job starts.
struct EndOnWindowThread {
  QObject ends;  // lives on the window thread, where the job is made
  std::function<void()> on_end;
};

// The shared load job, its end posted to the window thread. The job (the
// second base) is destroyed first, joining the thread before `ends` goes.
class LoadJob final : private EndOnWindowThread, public vemora::LoadJob {
 public:
  LoadJob(MapLoader load, std::string path)
      : vemora::LoadJob(std::move(load), std::move(path), [this] {
          // Delivered on the window thread; dropped with `ends` if the job is gone.
          QMetaObject::invokeMethod(
              &ends, [this] { if (on_end) on_end(); }, Qt::QueuedConnection);
        }) {}

  // What runs on the window thread once the load has ended (nothing when
  // empty). Read there when the end arrives, so it may change meanwhile.
  void OnEnd(std::function<void()> f) { on_end = std::move(f); }
};

// Whether the load ended before the user cancelled it in the box.
bool WaitInBox(QWidget* window, const std::string& path, LoadJob& job) {
  // The arrow with the busy sign: the program works, and Cancel can be pressed.
  const OverrideCursor pointer(Qt::BusyCursor);
  // Before the window first shows (at start) the box stands on its own.
  QWidget* parent = window && window->isVisible() ? window : nullptr;
  // On the heap: should its parent go while it is open, the box goes with it.
  QPointer<LoadBox> box = new LoadBox(
      parent, AppTitle(), QString::fromStdString(vemora::LoadingText(vemora::AbsoluteName(path))));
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
    return vemora::Stopped();
  }
  return job.Take();
}

}  // namespace vemora::app
