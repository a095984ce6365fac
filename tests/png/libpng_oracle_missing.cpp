// Stands in for the independent decoder where libpng is not built for the
// system (the Windows build from Linux).
#include "libpng_oracle.h"

namespace vemora::png::test {

OracleResult OracleDraw(const std::string&, int, int) { return {}; }

const char* OracleMissing() {
  return "no libpng for this system here; scripts/test-windows compares these surfaces "
         "with the Linux build's, which are compared with libpng";
}

}  // namespace vemora::png::test
