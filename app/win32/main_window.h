// Unit Main: the main window `TfrmMain` (window class L"VemoraMain") with its
// controls and the handlers of every user action. The handlers run the
// toolkit-free flow of core/main_flow.h; this class is its window side.
#pragma once

#include <windows.h>

#include <string>

#include "boxes.h"
#include "core/main_flow.h"
#include "gdi.h"
#include "load_runner.h"
#include "map_image.h"
#include "scroll_box.h"

namespace vemora::win32 {

// Control IDs (WM_COMMAND and GetDlgCtrlID). Clear of IDOK and IDCANCEL,
// which the dialog manager sends the main window for Enter and Esc.
inline constexpr int kButton1Id = 101;
inline constexpr int kButton2Id = 102;
inline constexpr int kCheckBox1Id = 103;
inline constexpr int kPanel1Id = 104;
inline constexpr int kMemoId = 105;
inline constexpr int kImageId = 106;
inline constexpr int kScrollBox1Id = 107;
inline constexpr int kToolBar1Id = 108;
inline constexpr int kToolButton1Id = 109;
inline constexpr int kToolButton2Id = 110;
inline constexpr int kToolButton3Id = 111;

// The toolbar's height and the height of what stands on it.
inline constexpr int kToolBarHeight = 29;
inline constexpr int kToolTop = 2;
inline constexpr int kToolHeight = 23;

// The credit caption of Panel1.
inline constexpr const wchar_t* kCredit = L"Vemora - pick points, read world coordinates";

// The window font: "MS Sans Serif" with 11-pixel characters; where the
// system lacks that face, the first of the stand-ins ("Microsoft Sans
// Serif", "Tahoma", "Arial", "Liberation Sans") that it has.
Font MakeDesignedFont();
// The face that a font really got from the system's font mapper.
std::wstring FontFace(HFONT font);

// The program's icon in the resources of vemora.exe.
inline constexpr int kIconId = 1;

class TfrmMain : public vemora::MainWindowSide {
 public:
  static constexpr const wchar_t* kClassName = L"VemoraMain";

  TfrmMain();
  ~TfrmMain() override;
  TfrmMain(const TfrmMain&) = delete;
  TfrmMain& operator=(const TfrmMain&) = delete;

  // Steps 3 to 6 of start-up, each finished before the next:
  // Create makes the window and all its controls, hidden, 622 x 428 centred
  // on the primary screen; DoCreate runs FormCreate once, reporting a failure
  // in an error box (shown before the window) and carrying on; Show shows it
  // as the launcher asked (nCmdShow) and puts the focus on "Clean".
  void Create();
  void DoCreate();
  void Show(int nCmdShow);

  // Handlers. None catches a failure of its own; the window's bindings run
  // them through Dispatch.
  void FormCreate(void* Sender);
  void ImageMouseMove(void* Sender, ShiftState Shift, int X, int Y);
  void ImageMouseDown(void* Sender, MouseButton Button, ShiftState Shift, int X, int Y);
  void Button1Click(void* Sender);
  void Button2Click(void* Sender);

  // Whether closing the window ends the message loop (PostQuitMessage); a
  // test program that makes several windows turns it off.
  bool QuitOnClose = true;

  // How Clean loads the map picture (tests put a load of their own here).
  void SetMapLoading(MapLoading loading) { loading_ = std::move(loading); }

  vemora::MainFlow& Flow() { return flow_; }
  const vemora::PointList& Points() const { return flow_.Points(); }
  const SaveDialog& SaveDialog1() const { return save_dialog_; }
  SaveDialog& SaveDialog1() { return save_dialog_; }
  const MapImage& ImageControl() const { return image_; }
  const ScrollBox& ScrollBoxControl() const { return scroll_box_; }
  ScrollBox& ScrollBoxControl() { return scroll_box_; }

  // The window and its controls, named as laid out.
  HWND Handle() const { return hwnd_; }
  HWND ScrollBox1 = nullptr;
  HWND Image = nullptr;
  HWND Memo = nullptr;
  HWND ToolBar1 = nullptr;
  HWND Button1 = nullptr;
  HWND ToolButton1 = nullptr;
  HWND Button2 = nullptr;
  HWND ToolButton2 = nullptr;
  HWND CheckBox1 = nullptr;
  HWND ToolButton3 = nullptr;
  HWND Panel1 = nullptr;

  // MainWindowSide: the flow's view of the widgets (texts in UTF-8).
  std::string Caption() const override;
  void SetCaption(const std::string& text) override;
  void SetAppTitle(const std::string& text) override;
  bool Confirm(const std::string& question) override;
  bool DrawLinesChecked() const override;
  void MoveTo(vemora::PixelPos p) override;
  void LineTo(vemora::PixelPos p) override;
  bool RunSaveDialog(std::string* chosen) override;

  LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

 private:
  template <class T>
  friend LRESULT CALLBACK InstanceWindowProc(HWND, UINT, WPARAM, LPARAM);

  BOOL OnCreate(HWND hwnd, LPCREATESTRUCT create);
  void OnSize(HWND hwnd, UINT state, int cx, int cy);
  void OnCommand(HWND hwnd, int id, HWND control, UINT code);
  void OnActivate(HWND hwnd, UINT state, HWND other, BOOL minimized);
  void OnDestroy(HWND hwnd);
  LRESULT OnMouseWheel(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

  HWND hwnd_ = nullptr;
  HWND focus_ = nullptr;  // the control that had the focus when the window was left
  Font font_;
  MapImage image_;
  ScrollBox scroll_box_;
  vemora::MainFlow flow_{*this};
  SaveDialog save_dialog_;
  MapLoading loading_;
};

// The main loop: dispatches every message until WM_QUIT, letting the dialog
// manager move the focus with Tab in the main window. Returns WM_QUIT's code.
int RunMessageLoop(HWND main_window);

}  // namespace vemora::win32
