/*
 * Builds failure texts from a fixed phrase, the absolute file name and the system's description,
 * and trims or adds the closing full stop.
 */
#include "failure.h"

namespace vemora {

std::string ErrorBoxText(const std::string& message) {
  // Compared as unsigned, so UTF-8 bytes from 0x80 up count as above '.' even where char is
  // signed.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + '.';
  return message;
}

std::string CleanSystemText(const std::string& text) {
  std::string out = text;
  while (!out.empty()) {
    const auto c = static_cast<unsigned char>(out.back());
    // Mixed endings go in any order: "denied. \r\n" becomes "denied".
    if (c <= ' ' || c == '.' || c == 0x7f) {
      out.pop_back();
    } else {
      break;
    }
  }
  return out;
}

static std::string FileMessage(const char* verb, const std::string& name, int errnum) {
  return std::string("Cannot ") + verb + " file \"" + AbsoluteName(name) + "\". " +
         SystemErrorText(errnum);
}

std::string CannotOpenFileMessage(const std::string& name, int errnum) {
  return FileMessage("open", name, errnum);
}

std::string CannotCreateFileMessage(const std::string& name, int errnum) {
  return FileMessage("create", name, errnum);
}

}  // namespace vemora
