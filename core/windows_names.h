// File names on Windows. The core passes names around as narrow strings in
// the active code page, as the system's narrow ("A") functions and dialogs
// give them; the file functions are called with the UTF-16 form, which for
// such a name is exact. Windows only.
#pragma once

#include <string>

namespace vemora::windows {

// The UTF-16 form of `name`, or false with the system's error code in *error
// when the bytes are not a name in the active code page (or hold a NUL).
bool WideName(const std::string& name, std::wstring* wide, unsigned long* error);

// A UTF-16 name in the active code page, for messages; a character the code
// page lacks becomes its default character ('?'), as in the narrow functions.
std::string NarrowName(const std::wstring& wide);

// The full name of `wide` against the current directory (GetFullPathNameW),
// or false with the system's error code.
bool FullName(const std::wstring& wide, std::wstring* full, unsigned long* error);

}  // namespace vemora::windows
