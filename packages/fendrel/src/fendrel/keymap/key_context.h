// Key contexts: the identifiers and key=value pairs with which elements mark
// their part of the tree ("Editor mode=full"), and their text form.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "fendrel/shared_string/shared_string.h"

namespace fendrel {

// One identifier of a context, with the value of a key=value pair. Plain value.
struct ContextEntry {
  SharedString key;
  std::optional<SharedString> value;

  friend bool operator==(const ContextEntry&, const ContextEntry&) = default;
};

// The entries of one element's context in the order they were added; no two
// have the same key. A list of contexts from the root inwards is a context
// stack. Plain value.
class KeyContext {
 public:
  KeyContext() = default;

  // A new context from `text` after its leading white space (see parse_expr).
  static KeyContext parse(std::string_view text);

  // Adds the entries of `text`: identifiers (letters, digits, "_" and "-")
  // separated by white space, each optionally followed by "=" and a value
  // identifier; white space may surround the "=". An entry whose key is
  // already present is dropped, so the first of a key wins. Cannot fail: at a
  // character outside that form (a comma, say) the reading ends, the entries
  // read so far are kept and the text is logged once as an error.
  void parse_expr(std::string_view text);

  // Appends an identifier, or a key=value pair, unless the key is present.
  void add(SharedString key, std::optional<SharedString> value = std::nullopt);

  bool contains(std::string_view key) const { return find(key) != nullptr; }
  // The entry of `key`, or null.
  const ContextEntry* find(std::string_view key) const;

  std::span<const ContextEntry> entries() const { return m_entries; }
  bool empty() const { return m_entries.empty(); }

  friend bool operator==(const KeyContext&, const KeyContext&) = default;

 private:
  std::vector<ContextEntry> m_entries;
};

// Letters and digits of any script, "_" and "-".
bool is_identifier_char(char32_t character);

}  // namespace fendrel
