#include "boxes.h"

#include <commdlg.h>
#include <windowsx.h>

#include <algorithm>

#include "app_title.h"
#include "dialog_template.h"
#include "gdi.h"
#include "placement.h"
#include "unicode.h"
#include "window.h"

namespace vemora::win32 {

namespace {

// Before the main window first shows (a failure at start-up) a box stands
// on its own.
HWND OwnerIfShown(HWND owner) { return owner && IsWindowVisible(owner) ? owner : nullptr; }

// What the confirmation box ends with when closed from its title bar.
constexpr INT_PTR kClosedWithoutAnswer = IDCLOSE;

struct ConfirmBoxData {
  HWND owner;
  const std::wstring* question;
  HFONT font;
};

// Enter and Esc count in the box only while none of Shift, Ctrl and Alt is
// held. The dialog manager would take them with any of those, so they are
// dropped before it sees them. The hook lives while one box is open.
thread_local HWND g_filtered_box = nullptr;

bool ModifierHeld() {
  return GetKeyState(VK_SHIFT) < 0 || GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0;
}

LRESULT CALLBACK FilterEnterAndEsc(int code, WPARAM wParam, LPARAM lParam) {
  if (code == MSGF_DIALOGBOX && g_filtered_box) {
    const MSG* msg = reinterpret_cast<const MSG*>(lParam);
    const bool key_message = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN ||
                             msg->message == WM_CHAR || msg->message == WM_SYSCHAR;
    // VK_RETURN and VK_ESCAPE are also the character codes of the two keys.
    const bool enter_or_esc = msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE;
    const bool in_box = msg->hwnd == g_filtered_box || IsChild(g_filtered_box, msg->hwnd);
    if (key_message && enter_or_esc && in_box && ModifierHeld()) return TRUE;
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

class KeyFilter {
 public:
  KeyFilter() : hook_(SetWindowsHookExW(WH_MSGFILTER, FilterEnterAndEsc, nullptr, GetCurrentThreadId())) {}
  ~KeyFilter() {
    if (hook_) UnhookWindowsHookEx(hook_);
    g_filtered_box = nullptr;
  }
  KeyFilter(const KeyFilter&) = delete;
  KeyFilter& operator=(const KeyFilter&) = delete;

 private:
  HHOOK hook_;
};

SIZE TextExtent(HDC dc, const std::wstring& text, UINT format, int wrap_width) {
  RECT r{0, 0, wrap_width, 0};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, format | DT_CALCRECT);
  return {r.right - r.left, r.bottom - r.top};
}

// The message box's own proportions: buttons twice as high as a line of
// text and twice as wide as the longer caption (at least twice as wide as
// high), a third of a button between buttons; the text 16 pixels in and 8
// down, the buttons 8 below it; the box at least as wide as its buttons.
void LayOutConfirmBox(HWND box, const ConfirmBoxData& data) {
  const HWND text = GetDlgItem(box, kConfirmTextId);
  const HWND yes = GetDlgItem(box, kConfirmYesId);
  const HWND no = GetDlgItem(box, kConfirmNoId);
  for (HWND control : {text, yes, no}) SetWindowFont(control, data.font, FALSE);

  const WindowDc dc(text);
  const Selection font(dc.Get(), data.font);
  int bw = 1, bh = 1;
  for (const wchar_t* caption : {L"&Yes", L"&No"}) {
    const SIZE size = TextExtent(dc.Get(), caption, DT_LEFT | DT_EXPANDTABS, 0);
    bw = std::max<int>(bw, size.cx);
    bh = std::max<int>(bh, size.cy);
  }
  bw = std::max(bw, bh * 2) * 2;
  bh *= 2;
  const int bspace = bw / 3;
  // Lines wrap at half the screen width.
  const int wrap = GetSystemMetrics(SM_CXSCREEN) / 2;
  const SIZE question = TextExtent(dc.Get(), *data.question,
                                   DT_LEFT | DT_EXPANDTABS | DT_WORDBREAK | DT_NOPREFIX, wrap);
  const int tleft = 16;
  const int buttons_width = (bw + bspace) * 2 + bspace;
  const int twidth = std::max<int>(buttons_width - tleft, question.cx);
  const int theight = question.cy;
  const int tiheight = 16 + theight;
  const int client_width = tleft + twidth + tleft;
  const int client_height = 8 + tiheight + bh;

  SetWindowPos(text, nullptr, tleft, 8, twidth, theight, SWP_NOZORDER | SWP_NOACTIVATE);
  int left = (client_width - buttons_width + 2 * bspace) / 2;
  for (HWND button : {yes, no}) {
    SetWindowPos(button, nullptr, left, tiheight, bw, bh, SWP_NOZORDER | SWP_NOACTIVATE);
    left += bw + bspace;
  }

  PlaceBox(box, client_width, client_height, data.owner);
}

INT_PTR CALLBACK ConfirmBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      const auto* data = reinterpret_cast<const ConfirmBoxData*>(lParam);
      g_filtered_box = box;
      SetDlgItemTextW(box, kConfirmTextId, data->question->c_str());
      LayOutConfirmBox(box, *data);
      SendMessageW(box, DM_SETDEFID, kConfirmYesId, 0);
      SetFocus(GetDlgItem(box, kConfirmYesId));
      return FALSE;  // the focus is set
    }
    case WM_COMMAND:
      switch (GET_WM_COMMAND_ID(wParam, lParam)) {
        case kConfirmYesId:
          EndDialog(box, IDYES);
          return TRUE;
        case kConfirmNoId:
        case IDCANCEL:  // Esc: the dialog manager's Cancel, here an answer of No
          EndDialog(box, IDNO);
          return TRUE;
      }
      return FALSE;
    case WM_CLOSE:  // the close button, the system menu, Alt+F4: no answer
      EndDialog(box, kClosedWithoutAnswer);
      return TRUE;
  }
  return FALSE;
}

UINT_PTR CALLBACK SaveDialogHook(HWND child, UINT message, WPARAM /*wParam*/, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    const auto* ofn = reinterpret_cast<const OPENFILENAMEW*>(lParam);
    SetWindowLongPtrW(child, DWLP_USER, ofn->lCustData);
    return FALSE;
  }
  if (message == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lParam)->code == CDN_INITDONE) {
    // The dialog is built: move it, keeping its size.
    const HWND dialog = GetParent(child);
    const HWND owner = reinterpret_cast<HWND>(GetWindowLongPtrW(child, DWLP_USER));
    RECT r;
    GetWindowRect(dialog, &r);
    const POINT at = SaveDialogTopLeft(MonitorOf(owner), SIZE{r.right - r.left, r.bottom - r.top});
    SetWindowPos(dialog, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  return 0;
}

}  // namespace

void ShowErrorBox(HWND owner, const std::string& message) {
  MessageBoxW(OwnerIfShown(owner), Wide(vemora::ErrorBoxText(message)).c_str(), AppTitle().c_str(),
              MB_ICONSTOP | MB_OK);
}

ConfirmAnswer RunConfirmBox(HWND owner, const std::wstring& title, const std::wstring& question) {
  DialogTemplate dialog(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
                        WS_EX_DLGMODALFRAME, title);
  dialog.AddControl(kStaticAtom, static_cast<WORD>(kConfirmTextId),
                    SS_LEFT | SS_NOPREFIX | WS_GROUP, L"");
  dialog.AddControl(kButtonAtom, kConfirmYesId, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, L"&Yes");
  dialog.AddControl(kButtonAtom, kConfirmNoId, BS_PUSHBUTTON | WS_TABSTOP, L"&No");

  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
    throw vemora::Failure("Out of system resources");
  const Font font(CreateFontIndirectW(&metrics.lfMessageFont));
  if (!font) throw vemora::Failure("Out of system resources");

  const HWND shown_owner = OwnerIfShown(owner);
  ConfirmBoxData data{shown_owner, &question, font.Get()};
  const KeyFilter filter;
  const INT_PTR answer = DialogBoxIndirectParamW(ProgramInstance(), dialog.Get(), shown_owner,
                                                 ConfirmBoxProc, reinterpret_cast<LPARAM>(&data));
  switch (answer) {
    case IDYES: return ConfirmAnswer::kYes;
    case IDNO: return ConfirmAnswer::kNo;
    case kClosedWithoutAnswer: return ConfirmAnswer::kClosed;
  }
  throw vemora::Failure("Out of system resources");  // the box could not be made
}

bool AskYesNo(HWND owner, const std::string& question) {
  return RunConfirmBox(owner, AppTitle(), Wide(question)) == ConfirmAnswer::kYes;
}

bool SaveDialog::Execute(HWND owner) {
  wchar_t name[kNameBufferLength] = {};
  FileName.copy(name, kNameBufferLength - 1);
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = L"TXT-File (*.txt)\0*.txt\0";
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = name;
  ofn.nMaxFile = kNameBufferLength;
  // Exactly these requests: no question before replacing, no default
  // extension, the current directory not restored.
  ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_ENABLEHOOK;
  ofn.lpfnHook = SaveDialogHook;
  ofn.lCustData = reinterpret_cast<LPARAM>(owner);
  if (!GetSaveFileNameW(&ofn)) return false;  // Cancel, closed, or failed: all the same
  FileName = name;
  return true;
}

}  // namespace vemora::win32
