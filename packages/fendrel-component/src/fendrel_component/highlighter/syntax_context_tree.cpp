// The two passes over a syntax tree that place an offset.
#include "fendrel_component/highlighter/syntax_context_tree.h"

#include <algorithm>
#include <string>

namespace fendrel_component::highlighter {

namespace {

using fendrel_base::input::Rope;

// A node spans the empty range at `offset` when it starts at or before it
// and ends at or after it.
bool context_spans(TSNode node, std::size_t offset) {
  return !ts_node_is_null(node) && ts_node_start_byte(node) <= offset && ts_node_end_byte(node) >= offset;
}

// The kinds whose node starting at the cursor puts the cursor before the
// opening delimiter.
bool context_opens_string(std::string_view kind) {
  return kind == "string" || kind == "string_start" || kind == "string_literal" || kind == "template_string" ||
         kind == "raw_string_literal";
}

// Whether the text from `start` begins with `prefix`.
bool context_text_begins_with(const Rope& text, std::size_t start, std::string_view prefix) {
  if (start > text.len() || text.len() - start < prefix.size())
    return false;
  std::string head;
  Rope::Chunks chunks = text.chunks_from(text.floor_boundary(start));
  std::size_t skip = start - text.floor_boundary(start);
  while (head.size() < prefix.size()) {
    const std::optional<std::string_view> piece = chunks.next();
    if (!piece)
      break;
    std::string_view rest = *piece;
    const std::size_t dropped = std::min(skip, rest.size());
    rest.remove_prefix(dropped);
    skip -= dropped;
    head.append(rest.substr(0, prefix.size() - head.size()));
  }
  return head == prefix;
}

}  // namespace

std::optional<ParserAndGrammar> context_parser(std::string_view name) {
  base::Result<ParserAndGrammar> made = LanguageRegistry::singleton().parser(name);
  if (!made)
    return std::nullopt;
  // The registry's parser is not used: the context keeps one of its own.
  registry::Grammar grammar = std::move(made->grammar);
  made->parser.reset();
  Parser parser(ts_parser_new());
  if (!set_language(parser.get(), grammar))
    return std::nullopt;
  return ParserAndGrammar{std::move(parser), std::move(grammar)};
}

std::optional<SyntaxContext> classify_node_kind(std::string_view kind) {
  std::string lower(kind);
  std::ranges::transform(lower, lower.begin(),
                         [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  if (lower == "template_substitution" || lower == "interpolation")
    return SyntaxContext::Code;
  if (lower.find("comment") != std::string::npos)
    return SyntaxContext::Comment;
  if (lower.find("string") != std::string::npos)
    return SyntaxContext::String;
  return std::nullopt;
}

SyntaxContext syntax_context_in_tree(const TSTree* tree, const Rope& text, std::size_t offset) {
  if (!tree)
    return SyntaxContext::Code;
  offset = std::min(offset, text.len());
  const TSNode root = ts_tree_root_node(tree);
  const auto at = static_cast<std::uint32_t>(std::min<std::size_t>(offset, UINT32_MAX));

  // 1. Inside the node at the offset.
  TSNode node = ts_node_descendant_for_byte_range(root, at, at);
  if (!context_spans(node, offset) && offset > 0)
    node = ts_node_descendant_for_byte_range(root, at - 1, at - 1);
  if (context_spans(node, offset) || (offset > 0 && context_spans(node, offset - 1))) {
    for (TSNode up = node; !ts_node_is_null(up); up = ts_node_parent(up)) {
      if (!ts_node_is_named(up))
        continue;
      const std::string_view kind = ts_node_type(up);
      const std::optional<SyntaxContext> decided = classify_node_kind(kind);
      if (!decided)
        continue;
      if (*decided == SyntaxContext::String && ts_node_start_byte(up) == offset && context_opens_string(kind))
        return SyntaxContext::Code;
      return *decided;
    }
  }
  if (offset == 0)
    return SyntaxContext::Code;

  // 2. The end of a line comment, which the half-open node ranges leave out.
  const std::optional<char32_t> before = text.char_at(text.floor_boundary(offset - 1));
  if (before == U'\n' || before == U'\r')
    return SyntaxContext::Code;
  const TSNode last = ts_node_descendant_for_byte_range(root, at - 1, at);
  if (ts_node_is_null(last))
    return SyntaxContext::Code;
  for (TSNode up = last; !ts_node_is_null(up); up = ts_node_parent(up)) {
    if (ts_node_end_byte(up) != offset)
      continue;
    const std::string_view kind = ts_node_type(up);
    if (classify_node_kind(kind) != SyntaxContext::Comment)
      continue;
    if (kind == "line_comment")
      return SyntaxContext::Comment;
    if (kind == "comment" && (context_text_begins_with(text, ts_node_start_byte(up), "//") ||
                              context_text_begins_with(text, ts_node_start_byte(up), "#")))
      return SyntaxContext::Comment;
  }
  return SyntaxContext::Code;
}

}  // namespace fendrel_component::highlighter
