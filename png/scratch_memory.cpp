#include "scratch_memory.h"

#include <mutex>
#include <new>
#include <utility>

namespace vemora::png {

namespace {

// A load holds two blocks at a time; two loads at once (tests, a thread of
// a program's own) simply allocate their own.
constexpr int kKept = 2;

struct Kept {
  std::uint8_t* data = nullptr;
  std::size_t size = 0;
};

std::mutex g_mutex;
Kept g_kept[kKept];

}  // namespace

ScratchBlock ScratchBlock::Get(std::size_t size) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    // The smallest kept block that is large enough.
    Kept* best = nullptr;
    for (Kept& k : g_kept)
      if (k.data != nullptr && k.size >= size && (best == nullptr || k.size < best->size)) best = &k;
    if (best != nullptr) {
      const Kept k = std::exchange(*best, Kept{});
      return ScratchBlock(k.data, k.size);
    }
  }
  return ScratchBlock(new (std::nothrow) std::uint8_t[size], size);
}

ScratchBlock::ScratchBlock(ScratchBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

ScratchBlock& ScratchBlock::operator=(ScratchBlock&& other) noexcept {
  if (this != &other) {
    ScratchBlock old(std::move(*this));
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

ScratchBlock::~ScratchBlock() {
  if (data_ == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    // An empty place, else the place of a smaller block: the larger blocks
    // serve every load.
    Kept* place = nullptr;
    for (Kept& k : g_kept)
      if (place == nullptr || k.size < place->size) place = &k;
    if (place->data == nullptr || place->size < size_) {
      std::swap(place->data, data_);
      std::swap(place->size, size_);
    }
  }
  delete[] data_;
}

}  // namespace vemora::png
