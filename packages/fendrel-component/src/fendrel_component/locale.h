// The component library's interface texts by translation key. An element
// asks for "Input.Copy" rather than writing "Copy"; the key is looked up in
// built-in tables for five locales ("en", "it", "zh-CN", "zh-HK", "zh-TW")
// starting from the process-wide current locale, shortening it towards "en",
// and a key with no text anywhere shows as the key itself, so no menu entry
// is ever blank.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "fendrel_component/translation_table.h"

namespace fendrel_component::locale {

// The text of `key` in `locale` itself: the extension slot first (when it
// has been filled), then the built-in table of exactly that locale. Locales
// and keys match byte for byte; any bytes are accepted and simply match
// nothing. The returned view points into the program's read-only data or
// the extension's storage and stays valid for the life of the process.
// Never fails; any thread.
std::optional<std::string_view> backend_translate(std::string_view locale, std::string_view key);

// The text of `key` for `locale`, following the fallbacks: the locale
// itself, then shortened at its last "-" again and again (dropping every
// trailing "-x", the private-use marker, after each cut), then "en". So
// "zh-Hant-TW" tries itself, "zh-Hant", "zh" and "en"; "en-x-priv" tries
// itself and "en"; "" tries "" and "en". None when no step has a text.
// Never fails; any thread.
std::optional<std::string_view> try_translate(std::string_view locale, std::string_view key);

// What an element shows for `key`: its text in the current locale after the
// fallbacks, else the key itself (the returned view then aliases `key`).
// Any thread.
std::string_view translate(std::string_view key);

// The current locale, "en" until `set_locale` changes it. The common read
// takes no lock: each thread keeps its own copy and reads the shared text
// again only when the global version has moved. Any thread.
std::string current_locale();

// Replaces the current locale for every thread. Nothing in the program
// changes it; tests do. Any thread.
void set_locale(std::string_view locale);

// A second source of texts, asked before the built-in tables with the
// locale and the namespaced key ("namespace.Input.Copy"). It must be safe to
// call from any thread and must return views that stay valid for the life
// of the process.
using TranslationSource = std::function<std::optional<std::string_view>(std::string_view locale,
                                                                          std::string_view key)>;

// Fills the extension slot, once: false (and nothing changes) when it was
// already filled or `source` is empty. Nothing in the program fills it; the
// slot is there for a host that brings texts of its own. Any thread.
bool fill_extension_slot(std::string name_space, TranslationSource source);

// The built-in locales in their load order, and each one's table (sorted by
// key); an unknown locale has an empty table. For tests and tools.
std::span<const std::string_view> built_in_locales();
std::span<const TranslationEntry> built_in_table(std::string_view locale);

}  // namespace fendrel_component::locale
