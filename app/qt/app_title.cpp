/*
 * Keeps the title in one shared string, built on first use.
 */
#include "app_title.h"

namespace vemora::app {

namespace {
QString& Title() {
  static QString title = QString::fromLatin1(kInitialTitle);
  return title;
}
}  // namespace

// The returned reference shows later SetAppTitle changes.
const QString& AppTitle() { return Title(); }

void SetAppTitle(const QString& title) {
  if (Title() != title) Title() = title;
}

}  // namespace vemora::app
