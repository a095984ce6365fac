// vemora-inspect.exe: what a window inspector shows of the windows on the
// desktop, for the end-to-end tests under Wine, which cannot see into a
// Windows program's controls from the X side (Wine draws them all into the
// top-level X window).
//
//   vemora-inspect windows        every visible top-level window and its
//                                 descendants, one JSON object per line
//   vemora-inspect system-text N  the system's text for error code N, as
//                                 FormatMessage gives it, JSON-quoted
//
// Nothing here waits for the inspected program: texts are the ones the
// system keeps, and the one message sent (a check box's state) has a short
// timeout.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

namespace {

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                    nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

std::string Quoted(const std::wstring& text) {
  std::string out = "\"";
  for (const unsigned char c : Utf8(text)) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
  return out;
}

// The text the system keeps for the window (captions, and what static
// controls and buttons show), read without a message to the window, so a
// program that is busy cannot hold the inspector up.
std::wstring TextOf(HWND hwnd) {
  std::vector<wchar_t> buffer(4096);
  const int n = InternalGetWindowText(hwnd, buffer.data(), static_cast<int>(buffer.size()));
  return std::wstring(buffer.data(), n > 0 ? static_cast<std::size_t>(n) : 0);
}

std::wstring ClassOf(HWND hwnd) {
  wchar_t name[256];
  const int n = GetClassNameW(hwnd, name, 256);
  return std::wstring(name, n > 0 ? n : 0);
}

std::string Rect(const RECT& r) {
  char text[96];
  std::snprintf(text, sizeof text, "[%ld, %ld, %ld, %ld]", r.left, r.top, r.right, r.bottom);
  return text;
}

std::string Handle(HWND hwnd) {
  char text[32];
  std::snprintf(text, sizeof text, "%llu",
                static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(hwnd)));
  return text;
}

// The client area in screen coordinates.
RECT ClientOnScreen(HWND hwnd) {
  RECT r{};
  GetClientRect(hwnd, &r);
  POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
  MapWindowPoints(hwnd, nullptr, corners, 2);
  return RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

// One window's own fields, without its children.
std::string Fields(HWND hwnd) {
  RECT window{};
  GetWindowRect(hwnd, &window);
  std::string out = "\"hwnd\": " + Handle(hwnd);
  out += ", \"class\": " + Quoted(ClassOf(hwnd));
  out += ", \"text\": " + Quoted(TextOf(hwnd));
  out += ", \"id\": " + std::to_string(GetDlgCtrlID(hwnd));
  out += ", \"rect\": " + Rect(window);
  out += ", \"client\": " + Rect(ClientOnScreen(hwnd));
  out += ", \"style\": " + std::to_string(static_cast<unsigned long>(GetWindowLongW(hwnd, GWL_STYLE)));
  out += ", \"exstyle\": " +
         std::to_string(static_cast<unsigned long>(GetWindowLongW(hwnd, GWL_EXSTYLE)));
  out += ", \"visible\": " + std::string(IsWindowVisible(hwnd) ? "true" : "false");
  out += ", \"enabled\": " + std::string(IsWindowEnabled(hwnd) ? "true" : "false");
  const LONG kind = GetWindowLongW(hwnd, GWL_STYLE) & BS_TYPEMASK;
  if (_wcsicmp(ClassOf(hwnd).c_str(), L"Button") == 0 &&
      (kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX)) {
    // A check box's state, asked with a short wait.
    DWORD_PTR checked = 0;
    if (SendMessageTimeoutW(hwnd, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 500, &checked)) {
      out += ", \"checked\": " + std::to_string(checked);
    }
  }
  return out;
}

// The direct children of `parent`, in their Z order (which is also the
// order in which the dialog manager tabs through them).
std::vector<HWND> ChildrenOf(HWND parent) {
  std::vector<HWND> children;
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    children.push_back(child);
  }
  return children;
}

std::string Tree(HWND hwnd) {
  std::string out = "{";
  out += Fields(hwnd);
  out += ", \"children\": [";
  bool first = true;
  for (HWND child : ChildrenOf(hwnd)) {
    if (!first) out += ", ";
    first = false;
    out += Tree(child);
  }
  out += "]}";
  return out;
}

BOOL CALLBACK OneTopLevel(HWND hwnd, LPARAM) {
  if (!IsWindowVisible(hwnd)) return TRUE;
  DWORD pid = 0;
  const DWORD tid = GetWindowThreadProcessId(hwnd, &pid);
  if (pid == GetCurrentProcessId()) return TRUE;
  GUITHREADINFO gui{};
  gui.cbSize = sizeof gui;
  GetGUIThreadInfo(tid, &gui);
  std::string line = Tree(hwnd);
  line.pop_back();  // the closing brace
  line += ", \"pid\": " + std::to_string(pid);
  line += ", \"owner\": " + Handle(GetWindow(hwnd, GW_OWNER));
  line += ", \"focus\": " + Handle(gui.hwndFocus);
  line += ", \"active\": " + Handle(gui.hwndActive);
  line += ", \"foreground\": " + std::string(GetForegroundWindow() == hwnd ? "true" : "false");
  line += "}\n";
  std::fputs(line.c_str(), stdout);
  return TRUE;
}

std::wstring SystemText(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring out(text ? text : L"", n);
  LocalFree(text);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "windows" && argc == 2) {
    EnumWindows(OneTopLevel, 0);
    return 0;
  }
  if (command == "system-text" && argc == 3) {
    std::puts(Quoted(SystemText(static_cast<DWORD>(std::strtoul(argv[2], nullptr, 0)))).c_str());
    return 0;
  }
  std::fputs("usage: vemora-inspect windows | system-text CODE\n", stderr);
  return 2;
}
