// Built without the fast inflater: zlib inflates everything.
#include "inflate.h"

namespace vemora::png {

std::unique_ptr<Inflater> MakeFastInflater() { return nullptr; }

}  // namespace vemora::png
