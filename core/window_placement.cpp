/*
 * Each function divides the free space, screen minus window, and adds the screen's corner last.
 */
#include "window_placement.h"

#include <algorithm>

namespace vemora {

ScreenPoint MainWindowTopLeft(const ScreenRect& primary_screen) {
  // C++ division truncates toward zero, as the placement rule asks.
  const int left = std::max(0, (primary_screen.width - kDesignedFrameWidth) / 2);
  // Height 1080 gives (1080 - 428) / 2 = 326; a height below 428 gives 0.
  const int top = std::max(0, (primary_screen.height - kDesignedFrameHeight) / 2);
  return {primary_screen.left + left, primary_screen.top + top};
}

ScreenPoint ConfirmBoxTopLeft(const ScreenRect& monitor, ScreenSize box) {
  const int left = std::max(0, (monitor.width - box.width) / 2);
  const int top = std::max(0, (monitor.height - box.height) / 2);
  // Clamping before adding the corner keeps monitors at negative coordinates working.
  return {monitor.left + left, monitor.top + top};
}

ScreenPoint SaveDialogTopLeft(const ScreenRect& monitor, ScreenSize dialog) {
  // Unclamped: height 500 on a monitor of 400 gives -100 / 3 = -33, above the corner.
  return {monitor.left + (monitor.width - dialog.width) / 2,
          monitor.top + (monitor.height - dialog.height) / 3};
}

}  // namespace vemora
