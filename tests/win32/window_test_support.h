// Helpers for the window tests of the Windows window layer: real input
// through SendInput, finding a modal box that the test thread is running and
// answering it from a second thread, every wait bounded; and a fresh run's
// state with a working folder of its own.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "app_title.h"
#include "core/main_flow.h"
#include "test_system.h"

namespace vemora::win32::test {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Long enough for anything a test waits for, also on a loaded machine.
inline constexpr milliseconds kWait{10000};

// Polls `ready` until it holds or `timeout` has passed; whether it held.
inline bool WaitFor(const std::function<bool()>& ready, milliseconds timeout = kWait) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    if (ready()) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(milliseconds(5));
  }
}

// Runs the thread's messages (painting, timers, sent messages) until `ready`
// holds or `timeout` has passed; whether it held. For the test thread, whose
// windows must go on working while it waits.
inline bool PumpUntil(const std::function<bool()>& ready, milliseconds timeout = kWait) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (ready()) return true;
    if (Clock::now() >= deadline) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  }
}

inline std::wstring TextOf(HWND hwnd) {
  wchar_t text[1024];
  const int n = GetWindowTextW(hwnd, text, 1024);
  return std::wstring(text, n > 0 ? n : 0);
}

inline std::wstring ClassOf(HWND hwnd) {
  wchar_t name[256];
  const int n = GetClassNameW(hwnd, name, 256);
  return std::wstring(name, n > 0 ? n : 0);
}

// A window's rectangle relative to its parent's client area (the screen for
// a top-level window): left, top, width, height.
struct Placed {
  int left, top, width, height;
  friend bool operator==(const Placed&, const Placed&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const Placed& p) {
  return out << "(" << p.left << ", " << p.top << ", " << p.width << " x " << p.height << ")";
}

inline Placed PlacedIn(HWND hwnd) {
  RECT r;
  GetWindowRect(hwnd, &r);
  POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
  if (const HWND parent = GetAncestor(hwnd, GA_PARENT); parent && parent != GetDesktopWindow()) {
    MapWindowPoints(nullptr, parent, corners, 2);
  }
  return {corners[0].x, corners[0].y, corners[1].x - corners[0].x, corners[1].y - corners[0].y};
}

inline SIZE ClientSize(HWND hwnd) {
  RECT r;
  GetClientRect(hwnd, &r);
  return {r.right, r.bottom};
}

inline POINT CentreOnScreen(HWND hwnd) {
  RECT r;
  GetWindowRect(hwnd, &r);
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// ---------------------------------------------------------------------------
// Real input, as the window system delivers it: key states are updated, and
// it goes to the foreground window's focus.

struct Stroke {
  WORD vk;
  bool up;
};

inline void SendStrokes(std::initializer_list<Stroke> strokes) {
  std::vector<INPUT> inputs;
  for (const Stroke& s : strokes) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = s.vk;
    in.ki.wScan = static_cast<WORD>(MapVirtualKeyW(s.vk, MAPVK_VK_TO_VSC));
    in.ki.dwFlags = s.up ? KEYEVENTF_KEYUP : 0;
    inputs.push_back(in);
  }
  SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

// One key pressed and released, with `modifier` (0 for none) held around it.
inline void PressKey(WORD vk, WORD modifier = 0) {
  if (modifier) {
    SendStrokes({{modifier, false}, {vk, false}, {vk, true}, {modifier, true}});
  } else {
    SendStrokes({{vk, false}, {vk, true}});
  }
}

// The pointer moved to `screen` as the mouse moves it, then a button
// clicked there. The press goes to the window under the pointer as the
// system saw it last, so it waits until the system has taken the move.
inline void ClickAt(POINT screen, DWORD down = MOUSEEVENTF_LEFTDOWN, DWORD up = MOUSEEVENTF_LEFTUP) {
  // Absolute positions run from 0 to 65535 over the primary screen; where
  // the system rounds a step differently, the next try corrects it.
  const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  LONG dx = static_cast<LONG>((screen.x * 65536 + width / 2) / width);
  LONG dy = static_cast<LONG>((screen.y * 65536 + height / 2) / height);
  POINT at{};
  for (int attempt = 0; attempt < 4; ++attempt) {
    INPUT move{};
    move.type = INPUT_MOUSE;
    move.mi.dx = dx;
    move.mi.dy = dy;
    move.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &move, sizeof(INPUT));
    WaitFor(
        [&] {
          return GetCursorPos(&at) && std::abs(at.x - screen.x) <= 1 && std::abs(at.y - screen.y) <= 1;
        },
        milliseconds(2000));
    if (at.x == screen.x && at.y == screen.y) break;
    dx += (screen.x - at.x) * 65536 / width;
    dy += (screen.y - at.y) * 65536 / height;
  }
  INPUT click[2]{};
  click[0].type = click[1].type = INPUT_MOUSE;
  click[0].mi.dwFlags = down;
  click[1].mi.dwFlags = up;
  SendInput(2, click, sizeof(INPUT));
}

// The window that has the keyboard focus in `thread`.
inline HWND FocusOf(DWORD thread) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  return GetGUIThreadInfo(thread, &info) ? info.hwndFocus : nullptr;
}

// Where a top-level window's close button is: the point in its caption
// that the window itself reports as the close button.
inline bool CloseButtonOf(HWND window, POINT* at) {
  RECT r;
  GetWindowRect(window, &r);
  for (int y = r.top + 2; y < r.top + 40 && y < r.bottom; y += 2) {
    for (int x = r.right - 2; x > r.right - 60 && x > r.left; x -= 2) {
      DWORD_PTR hit = 0;
      if (SendMessageTimeoutW(window, WM_NCHITTEST, 0, MAKELPARAM(x, y), SMTO_ABORTIFHUNG, 2000,
                              &hit) &&
          hit == HTCLOSE) {
        *at = {x, y};
        return true;
      }
    }
  }
  return false;
}

// ---------------------------------------------------------------------------
// Modal boxes. The test thread opens a box and waits in its modal loop; a
// BoxWatch, on a thread of its own, finds the box and works it.

// Visible top-level windows of `thread` of the system's dialog class.
inline std::vector<HWND> DialogsOf(DWORD thread) {
  std::vector<HWND> found;
  EnumThreadWindows(
      thread,
      [](HWND hwnd, LPARAM out) -> BOOL {
        if (IsWindowVisible(hwnd) && ClassOf(hwnd) == L"#32770") {
          reinterpret_cast<std::vector<HWND>*>(out)->push_back(hwnd);
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// A box of `thread` that is ready for input: shown, the foreground window,
// with the focus on one of its controls.
inline HWND ReadyBox(DWORD thread, int with_control = 0) {
  for (HWND box : DialogsOf(thread)) {
    if (with_control && !GetDlgItem(box, with_control)) continue;
    const HWND focus = FocusOf(thread);
    if (GetForegroundWindow() == box && focus && IsChild(box, focus)) return box;
  }
  return nullptr;
}

// Watches for the next box of `thread` (by default the thread that makes
// the watch) that has a control with the id `with_control` (0: any box),
// and runs `act` on it on the watching thread once it is ready for input. A
// box that does not close within the wait after `act` is closed (so the test
// cannot hang) and counts against the test, as does a box that never shows up.
class BoxWatch {
 public:
  using Act = std::function<void(HWND box, DWORD thread)>;

  BoxWatch(int with_control, Act act) : BoxWatch(GetCurrentThreadId(), with_control, std::move(act)) {}
  BoxWatch(DWORD thread, int with_control, Act act)
      : thread_id_(thread), watcher_([this, with_control, act] {
          HWND box = nullptr;
          if (!WaitFor([&] { return stop_ || (box = ReadyBox(thread_id_, with_control)); }) || !box) {
            if (!stop_) problem_ = "no box showed up";
            return;
          }
          act(box, thread_id_);
          acted_ = true;
          if (!WaitFor([&] { return stop_ || !IsWindow(box) || !IsWindowVisible(box); })) {
            problem_ = "the box stayed open";
            PostMessageW(box, WM_CLOSE, 0, 0);
          }
        }) {}
  ~BoxWatch() {
    stop_ = true;
    if (watcher_.joinable()) watcher_.join();
  }
  BoxWatch(const BoxWatch&) = delete;
  BoxWatch& operator=(const BoxWatch&) = delete;

  // Waits until the watch is over (its own waits are bounded); an empty
  // text when all went as planned.
  std::string Join() {
    if (watcher_.joinable()) watcher_.join();
    return problem_;
  }
  bool Acted() const { return acted_; }

 private:
  const DWORD thread_id_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> acted_{false};
  std::string problem_;
  std::thread watcher_;
};

// ---------------------------------------------------------------------------

// Each test starts as a fresh run would: the program-wide state at its
// start values, and a working folder of its own.
class FreshRun {
 public:
  FreshRun() : folder_(vemora::test::MakeTestFolder()) {
    wchar_t old[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, old);
    old_cwd_ = old;
    SetCurrentDirectoryA(folder_.c_str());
    // The pointer away from where the windows will show, so that no move
    // over the map comes before the test's own.
    SetCursorPos(0, 0);
    vemora::PathStarted = false;
    SetAppTitle(kInitialTitle);
  }
  ~FreshRun() {
    SetCurrentDirectoryW(old_cwd_.c_str());
    vemora::test::RemoveTestFolder(folder_);
  }
  FreshRun(const FreshRun&) = delete;
  FreshRun& operator=(const FreshRun&) = delete;

  const std::string& Folder() const { return folder_; }
  std::string File(const std::string& name) const { return vemora::test::Join(folder_, name); }

 private:
  std::string folder_;
  std::wstring old_cwd_;
};

}  // namespace vemora::win32::test
