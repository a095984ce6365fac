// The application title: the program's own title text, shown in the task
// list (through the main window's caption) and used as the title of the
// confirmation box, the load box and every error box. It starts as "Vemora"
// and the pointer readout rewrites it; nothing ever puts it back. One for the
// whole application, as the desktop shows one entry for it.
#pragma once

#include <string>

namespace vemora::win32 {

inline constexpr const wchar_t* kInitialTitle = L"Vemora";

const std::wstring& AppTitle();
void SetAppTitle(const std::wstring& title);

}  // namespace vemora::win32
