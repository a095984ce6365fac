#include "point_file.h"

#include "failure.h"

namespace vemora {

std::string ReplaceExtension(std::string_view name, std::string_view extension,
                             std::string_view delimiters) {
  const std::size_t at = name.find_last_of(std::string(delimiters) + '.');
  std::string out;
  if (at != std::string_view::npos && name[at] == '.') {
    out = name.substr(0, at);
  } else {
    out = name;
  }
  out += extension;
  return out;
}

}  // namespace vemora
