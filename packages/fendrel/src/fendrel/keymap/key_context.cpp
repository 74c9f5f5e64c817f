// Reading key contexts from their text form.
#include "fendrel/keymap/key_context.h"

#include <cstddef>
#include <utility>

#include <unicode/uchar.h>

#include "base/text.h"
#include "fendrel/platform/keystroke.h"
#include "fendrel/util/log.h"

namespace fendrel {

bool is_identifier_char(char32_t character) {
  if (character < 0x80) {
    return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z') ||
           (character >= '0' && character <= '9') || character == '_' || character == '-';
  }
  auto c = static_cast<UChar32>(character);
  return u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || (U_GET_GC_MASK(c) & U_GC_N_MASK) != 0;
}

// The end of the run of identifier characters that starts at `at`.
static std::size_t identifier_end(std::string_view text, std::size_t at) {
  while (at < text.size()) {
    auto character = base::unicode::decode(text, at);
    if (!character || !is_identifier_char(character->value))
      break;
    at += character->length;
  }
  return at;
}

static std::size_t whitespace_end(std::string_view text, std::size_t at) {
  return text.size() - skip_whitespace(text.substr(at)).size();
}

KeyContext KeyContext::parse(std::string_view text) {
  KeyContext context;
  context.parse_expr(skip_whitespace(text));
  return context;
}

void KeyContext::parse_expr(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t key_end = identifier_end(text, at);
    std::string_view key = text.substr(at, key_end - at);
    std::size_t next = whitespace_end(text, key_end);
    std::optional<SharedString> value;
    if (next < text.size() && text[next] == '=') {
      std::size_t value_start = whitespace_end(text, next + 1);
      std::size_t value_end = identifier_end(text, value_start);
      value.emplace(text.substr(value_start, value_end - value_start));
      next = whitespace_end(text, value_end);
    }
    if (next == at) {
      // Nothing of the form starts here; reading on would make no progress.
      log_error("fendrel::keymap",
                "key context \"{}\" has a character outside its form at byte {}; the rest is ignored",
                base::unicode::escape_controls(text), at);
      return;
    }
    add(SharedString(key), std::move(value));
    at = next;
  }
}

void KeyContext::add(SharedString key, std::optional<SharedString> value) {
  if (contains(key))
    return;
  m_entries.push_back(ContextEntry{std::move(key), std::move(value)});
}

const ContextEntry* KeyContext::find(std::string_view key) const {
  for (const ContextEntry& entry : m_entries) {
    if (entry.key == key)
      return &entry;
  }
  return nullptr;
}

}  // namespace fendrel
