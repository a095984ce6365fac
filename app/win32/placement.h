// Where the program's windows go on a screen, and the screens themselves.
#pragma once

#include <windows.h>

#include "core/window_placement.h"

namespace vemora::win32 {

using vemora::kClientHeight;
using vemora::kClientWidth;
using vemora::kDesignedFrameHeight;
using vemora::kDesignedFrameWidth;

// The shared placement rules (core/placement.h) taking and giving RECTs.
POINT MainWindowTopLeft(const RECT& primary_screen);
POINT ConfirmBoxTopLeft(const RECT& monitor, SIZE box);
POINT SaveDialogTopLeft(const RECT& monitor, SIZE dialog);

// The rectangle of the monitor that shows `window` (the primary one when
// `window` is null or not visible).
RECT MonitorOf(HWND window);

// Gives a box (the confirmation box, the load box) its client size with its
// own frame around it, centred by ConfirmBoxTopLeft on the monitor that shows
// `owner`.
void PlaceBox(HWND box, int client_width, int client_height, HWND owner);

// The primary screen's rectangle.
RECT PrimaryScreen();

}  // namespace vemora::win32
