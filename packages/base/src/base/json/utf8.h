// UTF-8 sequence checks shared by the JSON reader and writer.
#pragma once

#include <cstddef>

namespace base::json::utf8 {

// Length of the well-formed UTF-8 sequence at p (1..4), or 0 when the bytes
// at p do not start one. `invalid_length` then receives the length of the
// maximal subpart to replace by one U+FFFD (at least 1).
inline std::size_t sequence(const unsigned char* p, const unsigned char* end,
                            std::size_t* invalid_length = nullptr) {
  unsigned char lead = p[0];
  std::size_t need;
  unsigned char low = 0x80, high = 0xBF;
  if (lead < 0x80) {
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    need = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 3;
    if (lead == 0xE0)
      low = 0xA0;  // no overlong forms
    else if (lead == 0xED)
      high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 4;
    if (lead == 0xF0)
      low = 0x90;
    else if (lead == 0xF4)
      high = 0x8F;  // nothing above U+10FFFF
  } else {
    if (invalid_length)
      *invalid_length = 1;
    return 0;
  }
  std::size_t have = 1;
  for (; have < need; ++have) {
    if (p + have >= end)
      break;
    unsigned char byte = p[have];
    unsigned char lo = have == 1 ? low : 0x80;
    unsigned char hi = have == 1 ? high : 0xBF;
    if (byte < lo || byte > hi)
      break;
  }
  if (have == need)
    return need;
  if (invalid_length)
    *invalid_length = have;
  return 0;
}

}  // namespace base::json::utf8
