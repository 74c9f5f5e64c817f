/*
 * Escapes a string for a URI in one pass over its bytes, so a character of several UTF-8 bytes
 * becomes several escapes.
 */
#include "base/percent_encoding.h"

namespace base {

std::string percent_encode(std::string_view bytes, std::string_view also_kept) {
  static constexpr char k_hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    // Unsigned, because a negative char would shift to a negative index into k_hex.
    const auto byte = static_cast<unsigned char>(c);
    const bool kept = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
                      byte == '-' || byte == '.' || byte == '_' || byte == '~' ||
                      also_kept.find(c) != std::string_view::npos;
    if (kept) {
      out += c;
    } else {
      out += '%';
      out += k_hex[byte >> 4];
      out += k_hex[byte & 15];
    }
  }
  return out;
}

}  // namespace base
