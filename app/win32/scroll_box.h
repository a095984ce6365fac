// The scroll box `ScrollBox1` (window class L"VemoraScrollBox"): a sunken
// frame whose scroll bars appear when its one visible child, the picture
// control, is larger than its client area, and which scrolls that child with
// the bars and the wheel.
#pragma once

#include <windows.h>

namespace vemora::win32 {

class ScrollBox {
 public:
  static constexpr const wchar_t* kClassName = L"VemoraScrollBox";
  // What one line of a scroll bar and one wheel line move, in pixels.
  static constexpr int kLineStep = 20;

  ScrollBox() = default;
  ScrollBox(const ScrollBox&) = delete;
  ScrollBox& operator=(const ScrollBox&) = delete;

  HWND Create(HWND parent, int left, int top, int width, int height);
  HWND Handle() const { return hwnd_; }

  // The child whose extent is the scroll range (the hidden Memo never adds to it).
  void SetContent(HWND content) { content_ = content; }
  // Shows or hides the bars for the content's size and keeps the position in range.
  void UpdateScrollBars();
  // The scrolled-to position: the content's pixel at the client's top-left.
  POINT Position() const { return position_; }
  void ScrollTo(int x, int y);

  LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

 private:
  template <class T>
  friend LRESULT CALLBACK InstanceWindowProc(HWND, UINT, WPARAM, LPARAM);

  void OnSize(HWND hwnd, UINT state, int cx, int cy);
  void OnHScroll(HWND hwnd, HWND control, UINT code, int pos);
  void OnVScroll(HWND hwnd, HWND control, UINT code, int pos);
  void OnMouseWheel(HWND hwnd, int x, int y, int delta, UINT keys);
  void OnMouseHWheel(int delta);
  void OnCommand(HWND hwnd, int id, HWND control, UINT code);
  int Scrolled(int bar, UINT code, int pos) const;

  HWND hwnd_ = nullptr;
  HWND content_ = nullptr;
  POINT position_{0, 0};
  bool updating_ = false;
  int wheel_rest_ = 0;
  int hwheel_rest_ = 0;
};

}  // namespace vemora::win32
