// The reader with another fast inflater, for tests of how the reader hands a
// file over to zlib.
#pragma once

#include <functional>
#include <memory>

#include "inflate.h"
#include "png_reader.h"

namespace vemora::png {

// Makes the inflater tried first; an empty function or a null result means
// zlib alone.
using FastInflaterFactory = std::function<std::unique_ptr<Inflater>()>;

Outcome LoadAndDrawMemoryWith(const std::uint8_t* data, std::size_t size, const Canvas* canvas,
                              LoadObserver* observer, const FastInflaterFactory& fast);

}  // namespace vemora::png
