// The box that stands while a slow map picture loads: what is being loaded,
// how much of its image data is in, and "Cancel".
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

namespace vemora::win32 {

// The box's controls (its window class is "#32770", its title the
// application title).
inline constexpr int kLoadTextId = 0x101;  // `Loading "<absolute path>"`
inline constexpr int kLoadBarId = 0x102;   // the progress bar, 0 to kLoadBarRange
inline constexpr int kLoadCancelId = IDCANCEL;

// The bar's range: the part loaded, in thousandths.
inline constexpr int kLoadBarRange = 1000;

// The bar's position for `done` of `total` bytes (0 while the total is not known).
int LoadBarPosition(std::uint64_t done, std::uint64_t total);

// What the box asks of the load while it stands.
struct LoadBoxWatch {
  std::function<bool()> ended;              // the load is over
  std::function<std::uint64_t()> done;      // bytes of image data in
  std::function<std::uint64_t()> total;     // bytes of image data in all
};

// The message the load posts to the box (or to any window that waits for
// it) when it ends.
inline constexpr UINT kLoadEndedMessage = WM_APP + 0x51;

// Runs the modal load box: no icon, a close button only, Cancel the default
// button with the focus, centred on the monitor that shows `owner` (the
// primary one without). `on_open` gets the box's window as soon as it exists
// (the load posts kLoadEndedMessage there). Returns true when the load ended
// while it stood, false when Cancel, Esc or closing the box stopped it.
bool RunLoadBox(HWND owner, const std::wstring& title, const std::wstring& text,
                const LoadBoxWatch& watch, const std::function<void(HWND)>& on_open);

}  // namespace vemora::win32
