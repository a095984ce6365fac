// Working memory of a load (the file block, the ring of row buffers), kept
// from one load to the next. Fresh memory costs a page fault for every 4 KB
// first touched, and glibc hands blocks of this size back to the system when
// they are freed: on a 3000 x 3000 map that was about a tenth of the
// inflating thread's time, for every Clean.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vemora::png {

class ScratchBlock {
 public:
  // At least `size` bytes, contents unspecified; empty when there is no memory.
  static ScratchBlock Get(std::size_t size);

  ScratchBlock() = default;
  ScratchBlock(ScratchBlock&& other) noexcept;
  ScratchBlock& operator=(ScratchBlock&& other) noexcept;
  ScratchBlock(const ScratchBlock&) = delete;
  ScratchBlock& operator=(const ScratchBlock&) = delete;
  // Gives the memory back for the next load.
  ~ScratchBlock();

  std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  explicit operator bool() const { return data_ != nullptr; }

 private:
  ScratchBlock(std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace vemora::png
