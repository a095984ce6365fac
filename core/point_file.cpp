#include "point_file.h"

#include <string>

namespace vemora {

std::string ReplaceExtension(std::string_view name, std::string_view extension,
                             std::string_view delimiters, LeadByteTest is_lead_byte) {
  // The last '.' or delimiter met from the end, found from the front so that
  // the second byte of a double-byte character is passed over with its lead
  // byte and never taken for a delimiter.
  std::size_t last = std::string_view::npos;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c == '.' || delimiters.find(c) != std::string_view::npos) {
      last = i;
    } else if (is_lead_byte && is_lead_byte(static_cast<unsigned char>(c)) && i + 1 < name.size()) {
      ++i;
    }
  }
  std::string out;
  if (last != std::string_view::npos && name[last] == '.') {
    out = name.substr(0, last);
  } else {
    out = name;
  }
  out += extension;
  return out;
}

}  // namespace vemora
