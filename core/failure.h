// Failures and the texts the error box shows for them.
#pragma once

#include <stdexcept>
#include <string>

namespace vemora {

// A failure that ends a handler; its message goes to the error box as it is.
class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The error box text: a full stop is added when the message's last character
// has a code above that of '.', so "...error" gets one and "...error)" does not.
std::string ErrorBoxText(const std::string& message);

// A system error description with trailing blanks, control characters and
// full stops removed, ready to stand behind a fixed text.
std::string CleanSystemText(const std::string& text);

// The system's description of an error code (errno on POSIX systems,
// GetLastError() on Windows), cleaned; empty when the system has no text.
// One implementation per system (failure_posix.cpp, failure_windows.cpp).
std::string SystemErrorText(int errnum);

// `name` made absolute against the current working directory the system's
// way, without resolving links (the name the user would recognise).
std::string AbsoluteName(const std::string& name);

// "Cannot open file "<abs>". <system text>"
std::string CannotOpenFileMessage(const std::string& name, int errnum);

// "Cannot create file "<abs>". <system text>"
std::string CannotCreateFileMessage(const std::string& name, int errnum);

}  // namespace vemora
