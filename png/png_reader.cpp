// Placeholder until the reader lands: rejects every file.
#include "png_reader.h"

namespace vemora::png {
Outcome LoadAndDrawMemory(const std::uint8_t*, std::size_t, const Canvas*) {
  Outcome o;
  o.load = Error::kBadSignature;
  return o;
}
Outcome LoadAndDraw(const char*, const Canvas*) { return LoadAndDrawMemory(nullptr, 0, nullptr); }
std::string Message(const Outcome&) { return "not implemented"; }
}  // namespace vemora::png
