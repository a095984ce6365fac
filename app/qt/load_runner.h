// Clean's load of the map picture, kept off the window thread: the window
// stays alive while it runs, and a load that takes long shows the LoadBox,
// whose Cancel stops it.
#pragma once

#include <QCursor>
#include <chrono>
#include <functional>
#include <string>

#include "core/clean.h"

class QWidget;

namespace vemora::app {

// Loads the map picture at `path`, reporting to and asking `observer`
// (core's LoadMap, or a stand-in in tests). Runs on a worker thread.
using MapLoader =
    std::function<vemora::LoadedMap(const std::string& path, vemora::png::LoadObserver* observer)>;

// How long a load runs before the box opens.
inline constexpr std::chrono::milliseconds kLoadBoxDelay{500};

struct MapLoading {
  MapLoader load = [](const std::string& path, vemora::png::LoadObserver* observer) {
    return vemora::LoadMap(path, observer);
  };
  std::chrono::milliseconds box_delay = kLoadBoxDelay;
};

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
