// The program's modal boxes: the error box, the confirmation box and the
// save dialog, and the dispatch that turns a failed handler into an error box.
#pragma once

#include <windows.h>

#include <exception>
#include <new>
#include <string>
#include <utility>

#include "core/failure.h"

namespace vemora::win32 {

// Shown for a handler that failed: the stop icon, one OK button, the
// application title of this moment as its title, and core's
// ErrorBoxText(message) as its text. `owner` is disabled while it is open;
// before the main window first shows (a failure at start-up) pass it all the
// same: the box then stands on its own.
void ShowErrorBox(HWND owner, const std::string& message);

// Runs a handler to its end. Handlers catch nothing of their own; a failure
// ends the handler where it happens and is reported here, so that no
// exception ever crosses a window procedure.
template <class Handler>
void Dispatch(HWND owner, Handler&& handler) {
  try {
    std::forward<Handler>(handler)();
  } catch (const vemora::Failure& failure) {
    ShowErrorBox(owner, failure.what());
  } catch (const std::bad_alloc&) {
    ShowErrorBox(owner, "Out of memory");
  } catch (const std::exception& error) {
    // Not a failure the program raises itself, but still no reason to end
    // the run: report it like any other.
    ShowErrorBox(owner, error.what());
  }
}

// How the confirmation box was closed. Only kYes adds the point; Esc is an
// answer (No), closing from the title bar is none, and the two stay apart.
enum class ConfirmAnswer { kYes, kNo, kClosed };

// The box's controls, for whoever looks into it (its window class is the
// system's dialog class, "#32770", and its title the one it was given).
inline constexpr int kConfirmTextId = 0xFFFF;  // the question (a static)
inline constexpr int kConfirmYesId = IDYES;    // "&Yes", the default, focused at start
inline constexpr int kConfirmNoId = IDNO;      // "&No"

// The Yes/No question box, modal to `owner` (disabled while it is open, still
// repainting): no icon, a close button only, "&Yes" then "&No" of equal
// width, Yes the default with the focus, Esc answering No, Enter and Esc only
// without Shift, Ctrl or Alt; the question in the system's message font,
// wrapped at half the screen width; centred on the monitor that shows `owner`.
// Throws Failure when the box cannot be made.
ConfirmAnswer RunConfirmBox(HWND owner, const std::wstring& title, const std::wstring& question);

// Asks `question` (UTF-8) in a confirmation box titled with the application
// title: true on Yes only.
bool AskYesNo(HWND owner, const std::string& question);

// The save dialog SaveDialog1: one file type "TXT-File (*.txt)" selected, no
// read-only box, resizable, no default extension, no question before a file
// is replaced; placed by SaveDialogTopLeft on the monitor that shows the
// owner. FileName is the full name it last returned (empty at start).
struct SaveDialog {
  // The name buffer holds 260 characters with its terminator.
  static constexpr int kNameBufferLength = 260;

  std::wstring FileName;

  // Runs the dialog pre-filled with FileName: true and FileName set to the
  // returned name when the user confirmed; false on Cancel, on closing and on
  // any failure of the dialog (which is not reported).
  bool Execute(HWND owner);
};

}  // namespace vemora::win32
