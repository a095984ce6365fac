// The point list file: the name it is written under, and writing it without
// ever losing the file it replaces.
#pragma once

#include <string>
#include <string_view>

namespace vemora {

// Replaces what follows the last '.' of the last path component with
// `extension`, or appends `extension` when there is none. `delimiters` are
// the platform's path (and drive) delimiters: "/" here, "\\:" on Windows.
std::string ReplaceExtension(std::string_view name, std::string_view extension,
                             std::string_view delimiters = "/");

// Writes `text` as the whole content of the file `target`.
// Throws Failure: "Cannot create file ..." when the file cannot be created or
// replaced, "Stream write error" when writing fails. An existing target is
// never left emptied or cut short by a failed save.
void WritePointFile(const std::string& target, std::string_view text);

}  // namespace vemora
