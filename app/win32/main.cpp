// Vemora for Windows: pick points on a map picture and read them off in world
// coordinates. Start-up runs in a fixed order: the common controls, the
// application title, the main window with all its controls, its creation
// step (which builds the map surface, before anything is shown), then the
// event loop, whose first act is to show the window as the launcher asked.
#include <windows.h>

#include <commctrl.h>

#include "app_title.h"
#include "boxes.h"
#include "main_window.h"

int WINAPI wWinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, PWSTR /*command_line*/,
                    int nCmdShow) {
  // The command line means nothing to the program.
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);

  vemora::win32::SetAppTitle(vemora::win32::kInitialTitle);

  vemora::win32::TfrmMain frmMain;
  bool created = false;
  vemora::win32::Dispatch(nullptr, [&] {
    frmMain.Create();
    created = true;
  });
  if (!created) return 1;
  frmMain.DoCreate();  // a failure here is shown before the window, and start-up goes on

  frmMain.Show(nCmdShow);
  vemora::win32::RunMessageLoop(frmMain.Handle());
  // Closing the main window ends the run, with nothing asked and nothing saved.
  return 0;
}
