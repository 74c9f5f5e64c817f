// The code editor's syntax contexts: whether an offset of the editor's text
// lies in code, in a string or in a comment, from a tree-sitter parse of the
// whole text in the editor's language. The editor asks it before closing a
// typed bracket or quote.
//
// Threading: main-thread-only; a provider is called by one editor at a time,
// never from inside its own call (that stops the program, "already
// borrowed").
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "fendrel/util/checked_cell.h"
#include "fendrel_base/input/base/rope.h"
#include "fendrel_base/input/editor/language.h"
#include "fendrel_component/highlighter/highlighter.h"

namespace fendrel_component::input::syntax_context {

using fendrel_base::input::Rope;
using fendrel_base::input::SyntaxContext;

// How long one answer may spend parsing.
inline constexpr std::chrono::nanoseconds k_context_parse_budget = std::chrono::milliseconds(5);

// Holds a parser for one language and the last text it parsed with its tree
// (none when that parse was abandoned). An unchanged text is parsed once. A
// text whose parse ran out of the budget answers `Code`, and so does every
// later text at least as long, without a parse: a large file does not pay
// the budget at every typed bracket.
class TreeSitterSyntaxContext final : public fendrel_base::input::SyntaxContextProvider {
 public:
  TreeSitterSyntaxContext(highlighter::Parser parser, highlighter::registry::Grammar grammar);

  // The context a node kind stands for, or none.
  static std::optional<SyntaxContext> classify(std::string_view kind);

  SyntaxContext context_at(const Rope& text, std::size_t offset) override;

  // For tests: the clock and budget of the parses, and how many ran.
  void set_clock(highlighter::MonotonicClock clock) { m_clock = std::move(clock); }
  void set_budget(std::chrono::nanoseconds budget) { m_budget = budget; }
  std::uint64_t parse_count() const { return m_parses; }

 private:
  struct Cache {
    Rope text;
    highlighter::Tree tree;
  };

  fendrel::CheckedCell<highlighter::Parser> m_parser;
  fendrel::CheckedCell<std::optional<Cache>> m_cache;
  highlighter::registry::Grammar m_grammar;
  highlighter::MonotonicClock m_clock = highlighter::steady_monotonic_clock();
  std::chrono::nanoseconds m_budget = k_context_parse_budget;
  std::uint64_t m_parses = 0;
};

// A provider for the registry's language of `name`; none for a language the
// registry does not know, one without a grammar, or a grammar tree-sitter
// refuses.
std::shared_ptr<fendrel_base::input::SyntaxContextProvider> syntax_context_provider(std::string_view name);

}  // namespace fendrel_component::input::syntax_context
