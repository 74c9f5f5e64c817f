// The language catalogue: the 38 languages the component library highlights
// with no set-up, each a canonical name, a tree-sitter grammar compiled into
// the program (or none) and its highlight, injection and locals query texts;
// and the highlight configuration record that the registry stores.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <tree_sitter/api.h>

#include "fendrel/shared_string/shared_string.h"

namespace fendrel_component::highlighter {

namespace registry {

// Owns one reference to a tree-sitter grammar: copies take another through
// ts_language_copy, and each copy gives its own back through
// ts_language_delete. Never null. Thread-safe to copy and destroy across
// threads, like the grammar itself.
class Grammar {
 public:
  // Takes over the reference of `language`, which must not be null.
  explicit Grammar(const TSLanguage* language) noexcept : m_language(language) {}
  Grammar(const Grammar& other) noexcept : m_language(ts_language_copy(other.m_language)) {}
  Grammar(Grammar&& other) noexcept : m_language(ts_language_copy(other.m_language)) {}
  Grammar& operator=(const Grammar& other) noexcept {
    if (this != &other) {
      const TSLanguage* copy = ts_language_copy(other.m_language);
      ts_language_delete(m_language);
      m_language = copy;
    }
    return *this;
  }
  Grammar& operator=(Grammar&& other) noexcept { return *this = other; }
  ~Grammar() { ts_language_delete(m_language); }

  const TSLanguage* get() const noexcept { return m_language; }
  // The ABI the grammar was generated for (tree-sitter's language version).
  std::uint32_t abi_version() const noexcept { return ts_language_abi_version(m_language); }

  friend bool operator==(const Grammar& a, const Grammar& b) noexcept { return a.m_language == b.m_language; }

 private:
  const TSLanguage* m_language;
};

// The highlight configuration of one language: its name, its grammar (absent
// for the plain-text language and for catalogue rows with no grammar), the
// languages its injection query names (carried along, read by nothing), and
// its three query texts, each empty when the language has none. Copies share
// the strings and take their own grammar reference. Plain value.
struct LanguageConfig {
  fendrel::SharedString name;
  std::optional<Grammar> language;
  std::vector<fendrel::SharedString> injection_languages;
  fendrel::SharedString highlights;
  fendrel::SharedString injections;
  fendrel::SharedString locals;

  // A record with the grammar present: copies the name and the three texts,
  // and takes over `grammar` and the list.
  static LanguageConfig create(std::string_view name, Grammar grammar,
                               std::vector<fendrel::SharedString> injection_languages, std::string_view highlights,
                               std::string_view injections, std::string_view locals);

  friend bool operator==(const LanguageConfig&, const LanguageConfig&) = default;
};

}  // namespace registry

// One catalogue row. Its values follow the catalogue's order, the first
// "json" and the second the plain-text language "text". Plain value.
struct Language {
  enum Value : std::uint8_t {
    Json,
    Text,
    Astro,
    Bash,
    C,
    Cmake,
    Csharp,
    Cpp,
    Css,
    Diff,
    Ejs,
    Elixir,
    Erb,
    Go,
    Graphql,
    Html,
    Java,
    Javascript,
    Jsdoc,
    Kotlin,
    Lua,
    Make,
    Markdown,
    MarkdownInline,
    Php,
    Proto,
    Python,
    Ruby,
    Rust,
    Scala,
    Sql,
    Svelte,
    Swift,
    Toml,
    Tsx,
    Typescript,
    Yaml,
    Zig,
  };
  static constexpr std::size_t k_count = 38;

  Value value = Json;

  // Every row, in the catalogue's order.
  static const std::array<Language, k_count>& all();

  // The row whose canonical name, or one of whose aliases ("js", "md",
  // "markdown-inline", …), equals `name` exactly: no lower-casing, no
  // trimming. Otherwise nothing.
  static std::optional<Language> from_name(std::string_view name);

  // The canonical name ("markdown_inline", "csharp"), a static text.
  std::string_view name() const;

  // A fresh record of the row: its name, its grammar (none for "text" and
  // for the rows whose grammar the program lacks), its declared injection
  // languages and its three query texts.
  registry::LanguageConfig config() const;

  // The grammar's entry point compiled into the program, or null: "text"
  // has none, and neither have "astro", "cmake", "diff", "graphql" and
  // "proto", whose grammars no usable package provides.
  const TSLanguage* (*entry_point() const)();

  friend constexpr bool operator==(Language, Language) = default;
};

}  // namespace fendrel_component::highlighter
