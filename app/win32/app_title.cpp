/*
 * Keeps the application's single title in a function-local static, built from kInitialTitle on
 * first use.
 */
#include "app_title.h"

namespace vemora::win32 {

namespace {
std::wstring& Title() {
  static std::wstring title = kInitialTitle;
  return title;
}
}  // namespace

const std::wstring& AppTitle() { return Title(); }

void SetAppTitle(const std::wstring& title) {
  if (Title() != title) Title() = title;
}

}  // namespace vemora::win32
