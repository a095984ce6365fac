#include "cursor.h"

namespace vemora::win32 {

namespace {
// The window thread's innermost one; the program has one window thread.
OverrideCursor* g_innermost = nullptr;
}  // namespace

OverrideCursor::OverrideCursor(const wchar_t* shape)
    : cursor_(LoadCursorW(nullptr, shape)), shown_before_(SetCursor(cursor_)), outer_(g_innermost) {
  g_innermost = this;
}

OverrideCursor::~OverrideCursor() {
  g_innermost = outer_;
  SetCursor(shown_before_);
}

HCURSOR OverrideCursor::Current() { return g_innermost ? g_innermost->cursor_ : nullptr; }

}  // namespace vemora::win32
