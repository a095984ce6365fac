#include <cstring>
#include <filesystem>

#include "failure.h"

namespace vemora {

std::string SystemErrorText(int errnum) {
  // In the user's language where the system has translations (the toolkit
  // sets the locale from the environment at start-up), English otherwise.
  char buf[256];
  const char* text = strerror_r(errnum, buf, sizeof buf);
  return CleanSystemText(text ? text : "");
}

std::string AbsoluteName(const std::string& name) {
  std::error_code ec;
  auto abs = std::filesystem::absolute(name, ec);
  if (ec) return name;
  return abs.lexically_normal().string();
}

}  // namespace vemora
