#include "placement.h"

#include <algorithm>

namespace vemora::app {

QPoint MainWindowTopLeft(const QRect& primary_screen) {
  // C++ division truncates toward zero, as the placement rule asks.
  const int left = std::max(0, (primary_screen.width() - kDesignedFrameWidth) / 2);
  const int top = std::max(0, (primary_screen.height() - kDesignedFrameHeight) / 2);
  return primary_screen.topLeft() + QPoint(left, top);
}

QPoint ConfirmBoxTopLeft(const QRect& monitor, const QSize& box) {
  const int left = std::max(0, (monitor.width() - box.width()) / 2);
  const int top = std::max(0, (monitor.height() - box.height()) / 2);
  return monitor.topLeft() + QPoint(left, top);
}

QPoint SaveDialogTopLeft(const QRect& monitor, const QSize& dialog) {
  return monitor.topLeft() +
         QPoint((monitor.width() - dialog.width()) / 2, (monitor.height() - dialog.height()) / 3);
}

}  // namespace vemora::app
