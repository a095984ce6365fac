// The one accepted difference between the fast inflater and zlib: a zlib
// stream with a dynamic block that declares an incomplete Huffman code (none
// over-subscribed) and never uses its missing codes. zlib refuses it ("invalid
// literal/lengths set", "invalid distances set" or "invalid code lengths
// set"); ISA-L decodes it. No encoder writes such a stream.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vemora::fuzz {

// Whether zlib refuses `data` for that reason, checked independently of both
// inflaters by reading the header of the block zlib stopped at.
bool InAcceptedClass(const std::uint8_t* data, std::size_t size);

}  // namespace vemora::fuzz
