// The program's text edge on Windows: the window side speaks UTF-16 with the
// system, the core keeps its texts and file names in UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace vemora::win32 {

// UTF-16 from the system (captions, dialogs) to the core's UTF-8. A lone
// surrogate becomes U+FFFD.
std::string Utf8(std::wstring_view text);

// The core's UTF-8 (messages, names) to UTF-16 for the system. Bytes that are
// not UTF-8 become U+FFFD.
std::wstring Wide(std::string_view text);

}  // namespace vemora::win32
