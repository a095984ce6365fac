// Every text the reader reports, in one table.
#include <string>

#include "map_file.h"
#include "png_reader.h"

namespace vemora::png {

namespace {

// Pairs an error with the fixed start of its text. Message finds the entry by its error value, so
// the order of the table is free, but of two entries with the same error only the first would be
// used.
struct Entry {
  Error error;
  // Points at a string literal, so nothing has to be freed. The texts for kZlib and kReadFailed
  // end in a space because Message appends the details straight after them.
  const char* text;
};

// Line breaks inside messages are CR LF, as the error box expects.
constexpr Entry kMessages[] = {
    {Error::kReadFailed, "The \"Portable Network Graphics\" image could not be read. "},
    {Error::kBadSignature,
     "The file being readed is not a valid \"Portable Network Graphics\" image because it "
     "contains an invalid header. This file may be corruped, try obtaining it again."},
    {Error::kIhdrNotFirst,
     "This \"Portable Network Graphics\" image is not supported or it might be invalid.\r\n"
     "(IHDR chunk is not the first)"},
    {Error::kIhdrTooShort,
     "The \"Portable Network Graphics\" image could not be loaded because one of its main piece "
     "of data (ihdr) might be corrupted"},
    {Error::kTooLarge,
     "This \"Portable Network Graphics\" image is not supported because either it's width or "
     "height exceeds the maximum size, which is 65535 pixels length."},
    {Error::kBadCompression,
     "This \"Portable Network Graphics\" image is encoded with an unknown compression scheme "
     "which could not be decoded."},
    {Error::kBadInterlace,
     "This \"Portable Network Graphics\" image uses an unknown interlace scheme which could not "
     "be decoded."},
    {Error::kBadCrc,
     "This \"Portable Network Graphics\" image is not valid because it contains invalid pieces "
     "of data (crc error)"},
    {Error::kUnknownCritical,
     "This \"Portable Network Graphics\" image contains an unknown critical part which could not "
     "be decoded."},
    {Error::kBadPalette, "The \"Portable Network Graphics\" image contains an invalid palette."},
    {Error::kZlib,
     "Could not decompress the image because it contains invalid compressed data.\r\n"
     " Description: "},
    {Error::kMissingImageParts,
     "This \"Portable Network Graphics\" image is invalid because it has missing image parts."},
    {Error::kUnexpectedEof,
     "This \"Portable Network Graphics\" image is invalid because the decoder found an "
     "unexpected end of the file."},
    {Error::kNoData, "This \"Portable Network Graphics\" image contains no data."},
    {Error::kBadColourType,
     "This \"Portable Network Graphics\" image uses a colour type and bit depth combination "
     "which is not supported."},
    {Error::kNotEnoughData,
     "This \"Portable Network Graphics\" image is invalid because its image data ends before "
     "the last row."},
    {Error::kMissingPalette,
     "This \"Portable Network Graphics\" image is invalid because it uses a palette but has "
     "none."},
    {Error::kExtraData,
     "This \"Portable Network Graphics\" image is invalid because it contains data after the "
     "end of its compressed image data."},
    {Error::kBadFilter,
     "This \"Portable Network Graphics\" image uses an unknown filter type which could not be "
     "decoded."},
    {Error::kOutOfMemory,
     "The \"Portable Network Graphics\" image could not be loaded because there is not enough "
     "memory."},
    {Error::kZeroSize,
     "This \"Portable Network Graphics\" image is invalid because its width or height is 0."},
    {Error::kBadFilterMethod,
     "This \"Portable Network Graphics\" image uses an unknown filter method which could not be "
     "decoded."},
    {Error::kTooMuchData,
     "This \"Portable Network Graphics\" image is invalid because its image data is longer than "
     "the picture needs."},
    {Error::kBadChunkLength,
     "This \"Portable Network Graphics\" image is invalid because one of its chunks has an "
     "invalid length."},
    {Error::kDuplicateIhdr,
     "This \"Portable Network Graphics\" image is invalid because it contains more than one "
     "header (IHDR chunk)."},
    {Error::kNoSuchPaletteEntry, "There is no such palette entry."},
};

// zlib's own descriptions of its codes.
const char* ZlibDescription(int code) {
  // The numbers are zlib's return codes. Each case returns a literal, so the result stays valid
  // for the whole run and is never null, which lets Message build a string from it unchecked.
  switch (code) {
    // The positive codes are not errors in zlib's own terms, yet they get a text too, so that a
    // kZlib outcome carrying one is still described.
    case 2: return "need dictionary";
    case 1: return "stream end";
    case -1: return "file error";
    case -2: return "stream error";
    case -3: return "data error";
    case -4: return "insufficient memory";
    case -5: return "buffer error";
    case -6: return "incompatible version";
    // Code 0, zlib's success, also ends up here, as does any number outside -6 to 2.
    default: return "unknown error";
  }
}

}  // namespace

// Turns an outcome into the text to show, or an empty string when there is nothing to say. The
// codes in the outcome are read only for the two errors that append details.
std::string Message(const Outcome& outcome) {
  // A load error hides a draw error: with both set, only the loading text is reported.
  const Error e = outcome.load != Error::kNone ? outcome.load : outcome.draw;
  // These three have no table entry and give an empty text, so an empty result does not by itself
  // mean success: a file that could not be opened gives one too.
  if (e == Error::kNone || e == Error::kCannotOpen || e == Error::kStopped) return {};
  for (const Entry& m : kMessages) {
    if (m.error != e) continue;
    // Copies the text, so the details are appended to this string and the table stays unchanged.
    std::string s = m.text;
    // With zlib_code -3 the message ends in "Description: data error (-3)". The number is kept
    // beside the words because unlisted codes all share one description.
    if (e == Error::kZlib)
      s += std::string(ZlibDescription(outcome.zlib_code)) + " (" + std::to_string(outcome.zlib_code) + ")";
    else if (e == Error::kReadFailed)
      s += MapFile::SystemText(outcome.os_error);
    return s;
  }
  // Reached only by an error that has neither a table entry nor a place in the early return above.
  // A new Error value without an entry would therefore show no text at all.
  return {};
}

}  // namespace vemora::png
