// Clean's load of the map picture, kept off the window thread: the window
// repaints while it runs, and a load that takes long shows the load box,
// whose Cancel stops it.
#pragma once

#include <windows.h>

#include <string>

#include "core/clean.h"
#include "core/load_job.h"

namespace vemora::win32 {

using vemora::kLoadBoxDelay;
using vemora::MapLoader;
using vemora::MapLoading;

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
