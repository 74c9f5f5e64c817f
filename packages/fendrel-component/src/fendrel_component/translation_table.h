// The shape of a built-in translation table: (key, text) pairs kept in the
// program's read-only data, sorted by key in byte order so a lookup is a
// binary search. The order is checked while compiling, so a table that is
// out of order or repeats a key never reaches a user.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace fendrel_component::locale {

// One entry: a translation key ("Input.Copy") and its text, both UTF-8.
// Plain value.
struct TranslationEntry {
  std::string_view key;
  std::string_view text;
};

// Whether every key is greater than the one before it, byte by byte (as
// `std::string_view` compares): sorted, with no key repeated.
template <std::size_t N>
consteval bool keys_strictly_ascending(const TranslationEntry (&entries)[N]) {
  for (std::size_t i = 1; i < N; ++i) {
    if (!(entries[i - 1].key < entries[i].key))
      return false;
  }
  return true;
}

// The text of `key` in a table whose keys are strictly ascending, or none.
// Pure; any thread.
constexpr std::optional<std::string_view> find_in_table(std::span<const TranslationEntry> table,
                                                        std::string_view key) {
  const auto at = std::lower_bound(table.begin(), table.end(), key,
                                   [](const TranslationEntry& entry, std::string_view k) { return entry.key < k; });
  if (at == table.end() || at->key != key)
    return std::nullopt;
  return at->text;
}

}  // namespace fendrel_component::locale
