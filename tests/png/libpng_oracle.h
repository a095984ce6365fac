// The independent decoder the conformance tests compare with: libpng decodes
// the file to raw samples, and the drawing rules are applied here, written
// out plainly, onto a white canvas.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vemora::png::test {

struct OracleResult {
  bool loaded = false;              // libpng read the whole file
  bool palette_error = false;       // a drawn pixel or the colour key names no palette entry
  std::vector<std::uint8_t> rgb;    // canvas_w x canvas_h, 3 bytes a pixel
};

OracleResult OracleDraw(const std::string& path, int canvas_w, int canvas_h);

// Why there is no independent decoder in this build (libpng is not built for
// every system here), or nullptr when there is one. Without it the tests that
// compare with it check what they can and say so.
const char* OracleMissing();

}  // namespace vemora::png::test
