// Sign-in code checks.
#include "engine/accounts/valid_code.h"

#include <cstdint>
#include <optional>

#include "base/text.h"
#include "engine/base_names.h"

namespace engine::accounts {

namespace {

// Checks a pasted sign-in code and returns it without surrounding white space. A first pass
// decodes the whole text and finds the trimmed range; a second counts characters and looks for
// control characters in that range only, so a trailing line feed is dropped but a tab inside the
// code refuses it.
bool is_control(std::uint32_t cp) { return cp <= 0x1F || (cp >= 0x7F && cp <= 0x9F); }

}  // namespace

Result<std::string> valid_code(std::string_view text) {
  // Walk the characters once, remembering where the trimmed part begins and ends.
  std::size_t begin = std::string_view::npos;
  std::size_t end = 0;
  std::size_t count = 0;
  bool control = false;
  for (std::size_t at = 0; at < text.size();) {
    auto decoded = unicode::decode(text, at);
    if (!decoded)
      return failure(std::string(k_invalid_code_error));
    if (!unicode::is_white_space(decoded->value)) {
      if (begin == std::string_view::npos)
        begin = at;
      // Moves on with each later visible character, so inner spaces stay: " a b " gives "a b".
      end = at + decoded->length;
    }
    at += decoded->length;
  }
  if (begin == std::string_view::npos)
    return failure(std::string(k_invalid_code_error));
  std::string_view trimmed = text.substr(begin, end - begin);
  for (std::size_t at = 0; at < trimmed.size();) {
    // Needs no check, since the first pass decoded these same characters.
    auto decoded = unicode::decode(trimmed, at);
    control = control || is_control(decoded->value);
    ++count;
    at += decoded->length;
  }
  if (control || count > 4096)
    return failure(std::string(k_invalid_code_error));
  return std::string(trimmed);
}

}  // namespace engine::accounts
