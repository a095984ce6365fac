// Recognises the one class of zlib streams on which the fast inflater and
// zlib may differ; see accepted_difference.h.
#include "accepted_difference.h"

#include <zlib.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace vemora::fuzz {

namespace {

// zlib's message for a stream, inflated in one go.
std::string ZlibMessage(const std::uint8_t* data, std::size_t size) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) std::abort();
  std::vector<std::uint8_t> out(1 << 16);
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(size);
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    rc = inflate(&z, Z_NO_FLUSH);
  }
  std::string msg = z.msg ? z.msg : "";
  inflateEnd(&z);
  return msg;
}

// Bit offsets of the starts of the deflate blocks zlib reads, up to where it stops.
std::vector<std::size_t> BlockStarts(const std::uint8_t* data, std::size_t size) {
  std::vector<std::size_t> starts;
  z_stream z{};
  if (inflateInit(&z) != Z_OK) std::abort();
  std::vector<std::uint8_t> out(1 << 16);
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(size);
  for (;;) {
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = inflate(&z, Z_BLOCK);
    if (rc != Z_OK) break;
    // After a block's end or the zlib header, inflate stops at the next block.
    if ((z.data_type & 128) && z.avail_out > 0) {
      const std::size_t bit = (size - z.avail_in) * 8 - (z.data_type & 7);
      if (starts.empty() || starts.back() != bit) starts.push_back(bit);
      if (z.data_type & 64) break;  // that was the last block
    }
    if (z.avail_in == 0 && z.avail_out > 0) break;
  }
  inflateEnd(&z);
  return starts;
}

class Bits {
 public:
  Bits(const std::uint8_t* data, std::size_t size, std::size_t bit) : data_(data), size_(size), bit_(bit) {}
  bool Get(int n, unsigned* v) {
    *v = 0;
    for (int i = 0; i < n; ++i, ++bit_) {
      if (bit_ / 8 >= size_) return false;
      *v |= ((data_[bit_ / 8] >> (bit_ % 8)) & 1u) << i;
    }
    return true;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_, bit_;
};

// 2^15 times the Kraft sum of a set of code lengths (0: unused).
long Kraft(const unsigned* lengths, int n) {
  long sum = 0;
  for (int i = 0; i < n; ++i)
    if (lengths[i]) sum += 1L << (15 - lengths[i]);
  return sum;
}

// Decodes one symbol of the canonical code `lengths` (MSB-first codes);
// false on a code that is not in the set.
bool Decode(Bits& bits, const unsigned* lengths, int n, int* symbol) {
  unsigned code = 0;
  for (unsigned len = 1; len <= 15; ++len) {
    unsigned b;
    if (!bits.Get(1, &b)) return false;
    code = (code << 1) | b;
    unsigned first = 0;
    int count_before = 0;
    // Canonical code: the first code of each length follows from the counts.
    unsigned c = 0;
    for (unsigned l = 1; l <= len; ++l) {
      int count = 0;
      for (int i = 0; i < n; ++i) count += lengths[i] == l;
      if (l == len) {
        first = c;
        count_before = count;
      }
      c = (c + static_cast<unsigned>(count)) << 1;
    }
    if (code - first < static_cast<unsigned>(count_before)) {
      unsigned k = code - first;
      for (int i = 0; i < n; ++i)
        if (lengths[i] == len && k-- == 0) {
          *symbol = i;
          return true;
        }
    }
  }
  return false;
}

// Whether the dynamic block header at `bit` declares codes none of which is
// over-subscribed and one of which is incomplete (beyond the single one-bit
// code zlib allows): the accepted class.
bool IncompleteCodeBlock(const std::uint8_t* data, std::size_t size, std::size_t bit) {
  Bits bits(data, size, bit);
  unsigned final_block, type, hlit, hdist, hclen;
  if (!bits.Get(1, &final_block) || !bits.Get(2, &type) || type != 2) return false;
  if (!bits.Get(5, &hlit) || !bits.Get(5, &hdist) || !bits.Get(4, &hclen)) return false;
  static const int kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  unsigned cl[19] = {};
  for (unsigned i = 0; i < hclen + 4; ++i)
    if (!bits.Get(3, &cl[kOrder[i]])) return false;
  const long full = 1L << 15;
  const long cl_sum = Kraft(cl, 19);
  if (cl_sum > full) return false;
  bool incomplete = cl_sum < full;
  const int nlen = static_cast<int>(hlit) + 257, ndist = static_cast<int>(hdist) + 1;
  unsigned lengths[320] = {};
  for (int i = 0; i < nlen + ndist;) {
    int sym;
    if (!Decode(bits, cl, 19, &sym)) return false;
    unsigned repeat = 0, value = 0, extra;
    if (sym < 16) {
      lengths[i++] = static_cast<unsigned>(sym);
      continue;
    }
    if (sym == 16) {
      if (i == 0 || !bits.Get(2, &extra)) return false;
      value = lengths[i - 1];
      repeat = 3 + extra;
    } else if (sym == 17) {
      if (!bits.Get(3, &extra)) return false;
      repeat = 3 + extra;
    } else {
      if (!bits.Get(7, &extra)) return false;
      repeat = 11 + extra;
    }
    if (i + static_cast<int>(repeat) > nlen + ndist) return false;
    while (repeat--) lengths[i++] = value;
  }
  if (lengths[256] == 0) return false;  // no end of block: another failure
  for (const auto& [first, n] : {std::pair<int, int>{0, nlen}, {nlen, ndist}}) {
    const long sum = Kraft(lengths + first, n);
    if (sum > full) return false;
    int used = 0;
    for (int i = 0; i < n; ++i) used += lengths[first + i] != 0;
    // zlib lets one code of one bit stand alone, and an empty distance code.
    if (sum < full && !(used == 1 && sum == full / 2) && !(first == nlen && used == 0)) incomplete = true;
  }
  return incomplete;
}

}  // namespace

bool InAcceptedClass(const std::uint8_t* data, std::size_t size) {
  const std::string msg = ZlibMessage(data, size);
  if (msg != "invalid literal/lengths set" && msg != "invalid distances set" && msg != "invalid code lengths set")
    return false;
  const std::vector<std::size_t> starts = BlockStarts(data, size);
  return !starts.empty() && IncompleteCodeBlock(data, size, starts.back());
}


}  // namespace vemora::fuzz
