// Clean's load of the map picture, kept off the window thread: the window
// stays alive while it runs, and a load that takes long shows the LoadBox,
// whose Cancel stops it.
#pragma once

#include <QCursor>
#include <string>

#include "core/clean.h"
#include "core/load_job.h"

class QWidget;

namespace vemora::app {

using vemora::kLoadBoxDelay;
using vemora::MapLoader;
using vemora::MapLoading;

// Runs `loading.load` for `path` on a worker thread and waits for it with the
// window alive. For the first `box_delay` it runs an event loop that serves
// painting and the desktop but leaves user input queued until the load is
// over (so nothing else starts meanwhile); after that the LoadBox, with
// `window` as its parent when the window is shown (else on the primary
// screen), runs its own modal loop. The worker is stopped and joined on every
// way out. Returns what the loader returned (rethrowing what it threw), or a
// load ended as kStopped when the user cancelled.
vemora::LoadedMap LoadWithProgress(QWidget* window, const std::string& path,
                                   const MapLoading& loading);

// Sets the application's pointer for as long as it lives.
class OverrideCursor {
 public:
  explicit OverrideCursor(Qt::CursorShape shape);
  ~OverrideCursor();
  OverrideCursor(const OverrideCursor&) = delete;
  OverrideCursor& operator=(const OverrideCursor&) = delete;
};

}  // namespace vemora::app
