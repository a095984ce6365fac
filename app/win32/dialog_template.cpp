/*
 * Builds a dialog template as one growing run of WORDs: the constructor writes the header, menu,
 * class, title and font, and each AddControl appends an item and raises the header's item count. A
 * pointer from Get holds only until the next AddControl, which may reallocate the vector.
 */
#include "dialog_template.h"

#include <cstring>

namespace vemora::win32 {

namespace {
void Put(std::vector<WORD>* words, const void* data, std::size_t bytes) {
  const std::size_t at = words->size();
  words->resize(at + bytes / sizeof(WORD));
  std::memcpy(words->data() + at, data, bytes);
}
}  // namespace

DialogTemplate::DialogTemplate(DWORD style, DWORD ex_style, const std::wstring& title) {
  DLGTEMPLATE head{};
  head.style = style;
  head.dwExtendedStyle = ex_style;
  head.cdit = 0;
  head.cx = 100;
  head.cy = 50;
  static_assert(sizeof head % sizeof(WORD) == 0);
  Put(&words_, &head, sizeof head);
  // An index rather than a pointer, since words_ may move as it grows.
  count_at_ = offsetof(DLGTEMPLATE, cdit) / sizeof(WORD);
  words_.push_back(0);  // no menu
  words_.push_back(0);  // the dialog class
  AddString(title);
  if (style & DS_SETFONT) {
    // Point size and face name belong here only when DS_SETFONT is set.
    words_.push_back(8);
    AddString(L"MS Shell Dlg");
  }
}

void DialogTemplate::AlignToDword() {
  // Item headers must start on a DWORD boundary: 37 words become 38.
  if (words_.size() % 2) words_.push_back(0);
}

void DialogTemplate::AddString(const std::wstring& text) {
  words_.insert(words_.end(), text.begin(), text.end());
  words_.push_back(0);
}

void DialogTemplate::BeginControl(WORD id, DWORD style) {
  AlignToDword();
  DLGITEMTEMPLATE item{};
  item.style = style | WS_CHILD | WS_VISIBLE;
  item.x = 0;
  item.y = 0;
  item.cx = 10;
  item.cy = 10;
  item.id = id;
  Put(&words_, &item, sizeof item);
  ++words_[count_at_];
}

void DialogTemplate::AddControl(WORD class_atom, WORD id, DWORD style, const std::wstring& text) {
  BeginControl(id, style);
  // 0xFFFF says that a class atom follows, not a name.
  words_.push_back(0xFFFF);
  words_.push_back(class_atom);
  AddString(text);
  words_.push_back(0);  // no creation data
}

void DialogTemplate::AddControl(const std::wstring& class_name, WORD id, DWORD style,
                                const std::wstring& text) {
  BeginControl(id, style);
  AddString(class_name);
  AddString(text);
  words_.push_back(0);
}

}  // namespace vemora::win32
