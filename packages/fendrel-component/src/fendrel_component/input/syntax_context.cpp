// Syntax contexts from a whole-text parse within a budget.
#include "fendrel_component/input/syntax_context.h"

#include <utility>

#include "fendrel_component/highlighter/registry.h"
#include "fendrel_component/highlighter/syntax_context_tree.h"

namespace fendrel_component::input::syntax_context {

namespace {

// The same text: the same snapshot, else equal lengths and bytes.
bool context_same_text(const Rope& a, const Rope& b) {
  if (a.same_snapshot(b))
    return true;
  if (a.len() != b.len())
    return false;
  return a == b;
}

}  // namespace

TreeSitterSyntaxContext::TreeSitterSyntaxContext(highlighter::Parser parser, highlighter::registry::Grammar grammar)
    : m_parser(std::move(parser)), m_grammar(std::move(grammar)) {}

std::optional<SyntaxContext> TreeSitterSyntaxContext::classify(std::string_view kind) {
  return highlighter::classify_node_kind(kind);
}

SyntaxContext TreeSitterSyntaxContext::context_at(const Rope& text, std::size_t offset) {
  offset = std::min(offset, text.len());
  auto cache = m_cache.borrow_mut();
  if (!*cache || !context_same_text((*cache)->text, text)) {
    // A parse that ran out of time left no tree for its text alone: any
    // change of the text is parsed again.
    auto parser = m_parser.borrow_mut();
    bool timed_out = false;
    ++m_parses;
    highlighter::Tree tree =
        highlighter::detail::parse_rope(parser->get(), nullptr, text, nullptr, &m_clock, m_budget, timed_out);
    if (timed_out || !tree)
      tree.reset();
    cache->emplace(Cache{text, std::move(tree)});
  }
  const Cache& current = **cache;
  if (!current.tree)
    return SyntaxContext::Code;
  return highlighter::syntax_context_in_tree(current.tree.get(), current.text, offset);
}

std::shared_ptr<fendrel_base::input::SyntaxContextProvider> syntax_context_provider(std::string_view name) {
  std::optional<highlighter::ParserAndGrammar> made = highlighter::context_parser(name);
  if (!made)
    return nullptr;
  return std::make_shared<TreeSitterSyntaxContext>(std::move(made->parser), std::move(made->grammar));
}

}  // namespace fendrel_component::input::syntax_context
