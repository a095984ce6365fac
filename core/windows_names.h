// File names and system texts on Windows. The core passes names around in
// UTF-8, which holds every name a Windows file system can hold; they are
// turned into UTF-16 only here, at the edge, for the system's wide ("W")
// functions, and what those functions give back (full names, error texts)
// comes back as UTF-8. Windows only.
#pragma once

#include <string>

namespace vemora::windows {

// The exact UTF-16 form of the UTF-8 `name`, or false with the system's
// error code in *error: ERROR_NO_UNICODE_TRANSLATION when the bytes are not
// UTF-8 (a stray or cut-off byte, an over-long form, an encoded surrogate),
// ERROR_INVALID_NAME when they hold a NUL, which no name can hold.
bool WideName(const std::string& name, std::wstring* wide, unsigned long* error);

// The UTF-8 form of a UTF-16 text (a full name, a system text). A lone
// surrogate, which is no character, becomes U+FFFD.
std::string NarrowName(const std::wstring& wide);

// The full name of `wide` against the current directory (GetFullPathNameW),
// or false with the system's error code.
bool FullName(const std::wstring& wide, std::wstring* full, unsigned long* error);

// The system's description of an error code in the user's language
// (FormatMessageW), in UTF-8 and as the system words it, line break and all;
// empty when the system has no text for the code.
std::string SystemText(unsigned long error);

}  // namespace vemora::windows
