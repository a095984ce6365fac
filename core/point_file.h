// The point list file: the name it is written under, and writing it without
// ever losing the file it replaces.
#pragma once

#include <string>
#include <string_view>

namespace vemora {

// Tells whether a byte starts a two-byte character in a double-byte code
// page, whose second byte may look like a delimiter or a '.'.
using LeadByteTest = bool (*)(unsigned char);

// The system's path (and drive) delimiters: "/" on POSIX systems; "\\", "/"
// and the drive's ":" on Windows.
extern const std::string_view kPathDelimiters;
// The lead-byte test of the names the core handles: nullptr on every system,
// since they are UTF-8 (bytes on POSIX systems), where no byte of a
// multi-byte character is a delimiter or a '.'. A caller holding names in a
// double-byte code page passes that code page's test instead.
extern const LeadByteTest kNameLeadByte;

// Replaces what follows the last '.' of the last path component with
// `extension`, or appends `extension` when there is none. `delimiters` are
// the path (and drive) delimiters; with `is_lead_byte`, the byte after a lead
// byte belongs to its character and is never a delimiter or a '.'.
std::string ReplaceExtension(std::string_view name, std::string_view extension,
                             std::string_view delimiters = kPathDelimiters,
                             LeadByteTest is_lead_byte = kNameLeadByte);

// Writes `text` as the whole content of the file `target`. One
// implementation per system (point_file_posix.cpp, point_file_windows.cpp).
// Throws Failure: "Cannot create file ..." when the file cannot be created or
// replaced, "Stream write error" when writing fails. An existing target is
// never left emptied or cut short by a failed save.
void WritePointFile(const std::string& target, std::string_view text);

}  // namespace vemora
