// The reader with its inner choices made by the caller: which fast inflater
// is tried first, and from what size a picture is drawn on a second thread.
// For tests of how the reader hands a file over to zlib and of its two ways
// of drawing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "inflate.h"
#include "png_reader.h"

namespace vemora::png {

// Makes the inflater tried first; an empty function or a null result means
// zlib alone.
using FastInflaterFactory = std::function<std::unique_ptr<Inflater>()>;

struct ReaderOptions {
  FastInflaterFactory fast = MakeFastInflater;
  // Pictures with at least this many bytes of image data are drawn on a
  // second thread, beside the inflating.
  std::uint64_t threaded_bytes = std::uint64_t{4} << 20;
  // On two threads, whether the second one draws too. Without, every row is
  // drawn by the inflating thread while it waits for a buffer, or at the
  // end: how a drawing side that falls behind looks, made certain.
  bool worker_draws = true;
};

Outcome LoadAndDrawMemoryWith(const std::uint8_t* data, std::size_t size, const Canvas* canvas,
                              LoadObserver* observer, const ReaderOptions& options);

}  // namespace vemora::png
