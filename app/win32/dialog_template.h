// An in-memory dialog template for DialogBoxIndirectParamW: the box's frame
// and its controls. Positions are placeholders; the boxes lay themselves out
// in pixels when they open, with the system's message font.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace vemora::win32 {

class DialogTemplate {
 public:
  DialogTemplate(DWORD style, DWORD ex_style, const std::wstring& title);

  // A control of one of the system's predefined classes (0x0080 button,
  // 0x0082 static).
  void AddControl(WORD class_atom, WORD id, DWORD style, const std::wstring& text);
  // A control of a registered class given by name (the progress bar).
  void AddControl(const std::wstring& class_name, WORD id, DWORD style, const std::wstring& text);

  const DLGTEMPLATE* Get() const {
    return reinterpret_cast<const DLGTEMPLATE*>(words_.data());
  }

 private:
  void AlignToDword();
  void AddString(const std::wstring& text);
  void BeginControl(WORD id, DWORD style);

  std::vector<WORD> words_;  // WORD-aligned from the start, as the template must be
  std::size_t count_at_ = 0;
};

inline constexpr WORD kButtonAtom = 0x0080;
inline constexpr WORD kStaticAtom = 0x0082;

}  // namespace vemora::win32
