// Clean's load of the map picture, kept off the window thread: the window
// repaints while it runs, and a load that takes long shows the load box,
// whose Cancel stops it.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <string>

#include "core/clean.h"

namespace vemora::win32 {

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
// window alive. For the first `box_delay` it serves painting, sent messages
// and posted messages but leaves user input queued until the load is over
// (so no handler starts meanwhile); after that the load box, owned by
// `window` when the window is shown (else standing alone on the primary
// screen), runs its own modal loop. The worker is stopped and joined on every
// way out. Returns what the loader returned (rethrowing what it threw), or a
// load ended as kStopped when the user cancelled.
vemora::LoadedMap LoadWithProgress(HWND window, const std::string& path,
                                   const MapLoading& loading);

}  // namespace vemora::win32
