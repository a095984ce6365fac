/*
 * Serves bytes through one window, pos_ to end_, over the caller's memory or the latest block read
 * from a file. Read and Peek call Refill once the window is empty; without a file, that simply
 * reports the end. Peek consumes nothing, so Skip must follow it with no more than the size it
 * returned.
 */
#include "png_input.h"

#include <cstring>

namespace vemora::png {

Input::Input(const std::uint8_t* data, std::size_t size)
    : begin_(data), pos_(data), end_(data + (data ? size : 0)), memory_size_(data ? size : 0) {}

Input::Input(MapFile* file, std::uint8_t* block)
    : begin_(block), pos_(block), end_(block), file_(file), block_(block) {}

bool Input::Refill() {
  if (!file_ || read_error_ != 0) return false;
  const std::ptrdiff_t n = file_->Read(block_, kBlockSize, &read_error_);
  if (n <= 0) return false;
  // Must run before end_ moves, since it adds the old block's length: 0 on the first fill, 262144
  // after a full block.
  block_offset_ += static_cast<std::uint64_t>(end_ - begin_);
  pos_ = block_;
  end_ = block_ + n;
  return true;
}

std::size_t Input::Read(std::uint8_t* dst, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    if (pos_ == end_ && !Refill()) break;
    std::size_t k = static_cast<std::size_t>(end_ - pos_);
    if (k > n - done) k = n - done;
    std::memcpy(dst + done, pos_, k);
    pos_ += k;
    done += k;
  }
  return done;
}

const std::uint8_t* Input::Peek(std::size_t max, std::size_t* size) {
  if (pos_ == end_ && !Refill()) {
    *size = 0;
    return nullptr;
  }
  const std::size_t k = static_cast<std::size_t>(end_ - pos_);
  *size = k < max ? k : max;
  return pos_;
}

std::uint64_t Input::Offset() const { return block_offset_ + static_cast<std::uint64_t>(pos_ - begin_); }

bool Input::Rewind(std::uint64_t offset) {
  if (!file_) {
    pos_ = begin_ + (offset < memory_size_ ? offset : memory_size_);
    return true;
  }
  if (offset >= block_offset_ && read_error_ == 0) {
    // Still in the block at hand.
    pos_ = begin_ + (offset - block_offset_);
    return true;
  }
  // A second reading gets a second chance at a read that failed.
  read_error_ = 0;
  if (!file_->Seek(offset, &read_error_)) return false;
  block_offset_ = offset;
  // An empty window makes the next Refill add 0, keeping block_offset_ at the sought position.
  pos_ = end_ = begin_;
  return true;
}

}  // namespace vemora::png
