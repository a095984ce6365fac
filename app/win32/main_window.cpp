#include "main_window.h"

#include <windowsx.h>

#include "app_title.h"
#include "core/clean.h"
#include "placement.h"
#include "unicode.h"
#include "window.h"

namespace vemora::win32 {

namespace {

constexpr const wchar_t* kToolBarClassName = L"VemoraToolBar";

// The toolbar strip: a plain panel on the button-face colour. What its
// controls report belongs to the main window.
void OnToolBarCommand(HWND hwnd, int id, HWND control, UINT code) {
  SendMessageW(GetParent(hwnd), WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(control));
}

LRESULT CALLBACK ToolBarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    HANDLE_MSG(hwnd, WM_COMMAND, OnToolBarCommand);
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

void RegisterClasses() {
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = InstanceWindowProc<TfrmMain>;
    wc.hInstance = ProgramInstance();
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = TfrmMain::kClassName;
    wc.hIcon = static_cast<HICON>(LoadImageW(ProgramInstance(), MAKEINTRESOURCEW(kIconId), IMAGE_ICON,
                                             GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
    wc.hIconSm = static_cast<HICON>(LoadImageW(ProgramInstance(), MAKEINTRESOURCEW(kIconId), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON),
                                               GetSystemMetrics(SM_CYSMICON), 0));
    bool ok = RegisterClassExW(&wc) != 0;
    WNDCLASSEXW bar{};
    bar.cbSize = sizeof bar;
    bar.lpfnWndProc = ToolBarProc;
    bar.hInstance = ProgramInstance();
    bar.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    bar.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    bar.lpszClassName = kToolBarClassName;
    ok = RegisterClassExW(&bar) != 0 && ok;
    return ok;
  }();
  if (!registered) throw vemora::Failure("Out of system resources");
}

HWND MakeControl(const wchar_t* window_class, const wchar_t* text, DWORD style, int left, int top,
                 int width, int height, HWND parent, int id, DWORD ex_style = 0) {
  return CreateWindowExW(ex_style, window_class, text, WS_CHILD | style, left, top, width, height,
                         parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ProgramInstance(),
                         nullptr);
}

// Shows the wait pointer for as long as it lives. Pointer moves wait in the
// queue meanwhile, so nothing puts the arrow back before Clean is over.
class WaitCursor {
 public:
  WaitCursor() : previous_(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) {}
  ~WaitCursor() { SetCursor(previous_); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  HCURSOR previous_;
};

}  // namespace

std::wstring FontFace(HFONT font) {
  const WindowDc dc(nullptr);
  const Selection selected(dc.Get(), font);
  wchar_t face[LF_FACESIZE] = {};
  GetTextFaceW(dc.Get(), LF_FACESIZE, face);
  return face;
}

Font MakeDesignedFont() {
  // Character height 11 pixels: 8 points at 96 pixels per inch.
  for (const wchar_t* face :
       {L"MS Sans Serif", L"Microsoft Sans Serif", L"Tahoma", L"Arial", L"Liberation Sans"}) {
    Font font(CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                          OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                          DEFAULT_PITCH | FF_SWISS, face));
    if (font && _wcsicmp(FontFace(font.Get()).c_str(), face) == 0) return font;
  }
  // The system's choice for a plain sans serif of that size.
  return Font(CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                          OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                          DEFAULT_PITCH | FF_SWISS, nullptr));
}

TfrmMain::TfrmMain() = default;

TfrmMain::~TfrmMain() {
  if (hwnd_) DestroyWindow(hwnd_);
}

void TfrmMain::Create() {
  RegisterClasses();
  font_ = MakeDesignedFont();
  const POINT at = MainWindowTopLeft(PrimaryScreen());
  CreateWindowExW(WS_EX_CONTROLPARENT, kClassName, kInitialTitle,
                  WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, at.x, at.y, kDesignedFrameWidth,
                  kDesignedFrameHeight, nullptr, nullptr, ProgramInstance(), this);
  if (!hwnd_) throw vemora::Failure("Out of system resources");
}

BOOL TfrmMain::OnCreate(HWND hwnd, LPCREATESTRUCT /*create*/) {
  RECT client;
  GetClientRect(hwnd, &client);
  const int width = client.right;

  // Created in the designed order: the scroll box with its picture and the
  // hidden Memo first, then the toolbar and what stands on it.
  ScrollBox1 = scroll_box_.Create(hwnd, 0, kToolBarHeight, width,
                                  std::max<int>(0, client.bottom - kToolBarHeight));
  if (!ScrollBox1) return FALSE;
  SetWindowLongPtrW(ScrollBox1, GWLP_ID, kScrollBox1Id);
  Image = image_.Create(ScrollBox1, 0, 0);
  if (!Image) return FALSE;
  SetWindowLongPtrW(Image, GWLP_ID, kImageId);
  scroll_box_.SetContent(Image);
  // Never visible; the point list itself lives in the flow.
  Memo = MakeControl(L"EDIT", L"", ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL, 192, 144, 185, 89,
                     ScrollBox1, kMemoId, WS_EX_CLIENTEDGE);

  ToolBar1 = MakeControl(kToolBarClassName, L"", WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, width,
                         kToolBarHeight, hwnd, kToolBar1Id, WS_EX_CONTROLPARENT);
  Button1 = MakeControl(L"BUTTON", L"Clean", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, kToolTop,
                        75, kToolHeight, ToolBar1, kButton1Id);
  ToolButton1 = MakeControl(L"STATIC", L"", WS_VISIBLE, 75, kToolTop, 8, kToolHeight, ToolBar1,
                            kToolButton1Id);
  Button2 = MakeControl(L"BUTTON", L"Save Clicked Points", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                        83, kToolTop, 126, kToolHeight, ToolBar1, kButton2Id);
  ToolButton2 = MakeControl(L"STATIC", L"", WS_VISIBLE, 209, kToolTop, 8, kToolHeight, ToolBar1,
                            kToolButton2Id);
  CheckBox1 = MakeControl(L"BUTTON", L"Draw Lines", WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 217,
                          kToolTop, 80, kToolHeight, ToolBar1, kCheckBox1Id);
  ToolButton3 = MakeControl(L"STATIC", L"", WS_VISIBLE, 297, kToolTop, 8, kToolHeight, ToolBar1,
                            kToolButton3Id);
  Panel1 = MakeControl(L"STATIC", kCredit, WS_VISIBLE | SS_CENTER | SS_CENTERIMAGE | SS_NOPREFIX, 305,
                       kToolTop, 296, kToolHeight, ToolBar1, kPanel1Id);
  for (HWND control : {Memo, ToolBar1, Button1, ToolButton1, Button2, ToolButton2, CheckBox1,
                       ToolButton3, Panel1}) {
    if (!control) return FALSE;
    SetWindowFont(control, font_.Get(), FALSE);
  }
  // Tab follows the window order: "Draw Lines" comes right after "Clean",
  // then "Save Clicked Points", not left to right.
  SetWindowPos(CheckBox1, Button1, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  focus_ = Button1;

  // Event bindings. Each handler runs through Dispatch, which shows a
  // failure in the error box.
  image_.OnMouseMove = [this](ShiftState shift, int x, int y) {
    Dispatch(hwnd_, [&] { ImageMouseMove(Image, shift, x, y); });
  };
  image_.OnMouseDown = [this](MouseButton button, ShiftState shift, int x, int y) {
    Dispatch(hwnd_, [&] { ImageMouseDown(Image, button, shift, x, y); });
  };
  return TRUE;
}

LRESULT TfrmMain::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    HANDLE_MSG(hwnd, WM_CREATE, OnCreate);
    HANDLE_MSG(hwnd, WM_SIZE, OnSize);
    HANDLE_MSG(hwnd, WM_COMMAND, OnCommand);
    HANDLE_MSG(hwnd, WM_ACTIVATE, OnActivate);
    HANDLE_MSG(hwnd, WM_DESTROY, OnDestroy);
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
      return OnMouseWheel(hwnd, message, wParam, lParam);
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

void TfrmMain::OnSize(HWND /*hwnd*/, UINT state, int cx, int cy) {
  if (state == SIZE_MINIMIZED) return;
  // The toolbar keeps its height over the full width; the scroll box fills the rest.
  MoveWindow(ToolBar1, 0, 0, cx, kToolBarHeight, TRUE);
  MoveWindow(ScrollBox1, 0, kToolBarHeight, cx, std::max(0, cy - kToolBarHeight), TRUE);
}

void TfrmMain::OnCommand(HWND /*hwnd*/, int id, HWND /*control*/, UINT code) {
  if (code != BN_CLICKED) return;
  if (id == kButton1Id) Dispatch(hwnd_, [&] { Button1Click(Button1); });
  if (id == kButton2Id) Dispatch(hwnd_, [&] { Button2Click(Button2); });
}

void TfrmMain::OnActivate(HWND /*hwnd*/, UINT state, HWND /*other*/, BOOL minimized) {
  // The control that had the focus gets it back when the window comes back.
  if (state == WA_INACTIVE) {
    const HWND focus = GetFocus();
    if (focus && IsChild(hwnd_, focus)) focus_ = focus;
  } else if (!minimized) {
    SetFocus(focus_ && IsWindow(focus_) ? focus_ : Button1);
  }
}

void TfrmMain::OnDestroy(HWND /*hwnd*/) {
  // Closing the main window ends the run, with nothing asked and nothing saved.
  if (QuitOnClose) PostQuitMessage(0);
}

LRESULT TfrmMain::OnMouseWheel(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // The wheel comes to the focused control and up to here; it scrolls the
  // scroll box when the pointer is over it.
  const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  RECT box;
  GetWindowRect(ScrollBox1, &box);
  if (PtInRect(&box, at)) return SendMessageW(ScrollBox1, message, wParam, lParam);
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

void TfrmMain::DoCreate() {
  Dispatch(hwnd_, [&] { FormCreate(this); });
}

void TfrmMain::Show(int nCmdShow) {
  ShowWindow(hwnd_, nCmdShow);
  UpdateWindow(hwnd_);
}

void TfrmMain::FormCreate(void* /*Sender*/) {
  // Exactly the Clean action, with no sender: no click is simulated.
  Button1Click(nullptr);
}

void TfrmMain::ImageMouseMove(void* /*Sender*/, ShiftState /*Shift*/, int X, int Y) {
  flow_.ImageMouseMove(X, Y);
}

void TfrmMain::ImageMouseDown(void* /*Sender*/, MouseButton /*Button*/, ShiftState /*Shift*/, int X,
                              int Y) {
  // Every button and every press is handled alike: first the question, then
  // the path, whatever the answer.
  flow_.ImageMouseDown(X, Y);
}

void TfrmMain::Button1Click(void* /*Sender*/) {
  // A large picture loads for a while: the window repaints meanwhile, and a
  // cancelled load changes nothing.
  const WaitCursor busy;
  vemora::LoadedMap loaded = LoadWithProgress(hwnd_, vemora::MapFileName, loading_);
  flow_.FinishClean(vemora::MapFileName, std::move(loaded), image_);
}

void TfrmMain::Button2Click(void* /*Sender*/) { flow_.SavePoints(); }

std::string TfrmMain::Caption() const {
  const int length = GetWindowTextLengthW(hwnd_);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(hwnd_, text.data(), length + 1)));
  return Utf8(text);
}

void TfrmMain::SetCaption(const std::string& text) { SetWindowTextW(hwnd_, Wide(text).c_str()); }

void TfrmMain::SetAppTitle(const std::string& text) { win32::SetAppTitle(Wide(text)); }

bool TfrmMain::Confirm(const std::string& question) { return AskYesNo(hwnd_, question); }

bool TfrmMain::DrawLinesChecked() const { return Button_GetCheck(CheckBox1) == BST_CHECKED; }

void TfrmMain::MoveTo(vemora::PixelPos p) { image_.MoveTo(p); }

void TfrmMain::LineTo(vemora::PixelPos p) { image_.LineTo(p); }

bool TfrmMain::RunSaveDialog(std::string* chosen) {
  if (!save_dialog_.Execute(hwnd_)) return false;
  *chosen = Utf8(save_dialog_.FileName);
  return true;
}

int RunMessageLoop(HWND main_window) {
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    // The dialog manager moves the focus with Tab and the arrow keys.
    if (main_window && IsDialogMessageW(main_window, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return static_cast<int>(msg.wParam);
}

}  // namespace vemora::win32
