// Where an offset of a parsed text lies, read from its syntax tree: in
// code, in a string literal or in a comment. The code editor's syntax
// contexts (input/syntax_context.h) answer with it.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include <tree_sitter/api.h>

#include "fendrel_base/input/base/rope.h"
#include "fendrel_base/input/editor/language.h"
#include "fendrel_component/highlighter/registry.h"

namespace fendrel_component::highlighter {

using fendrel_base::input::SyntaxContext;

// The context a node kind stands for, on its ASCII lower case:
// "template_substitution" and "interpolation" are code, a kind holding
// "comment" a comment (before the string test), one holding "string" a
// string; any other kind decides nothing.
std::optional<SyntaxContext> classify_node_kind(std::string_view kind);

// A new parser set to the registry's grammar of `name`, with the grammar;
// none for a language the registry does not know, one without a grammar,
// or a grammar tree-sitter refuses (ABI outside 13 to 15).
std::optional<ParserAndGrammar> context_parser(std::string_view name);

// The context of `offset` (at most the text's length) in `tree`, the tree
// of `text`: the innermost named node that decides, where the cursor right
// before a string's opening delimiter counts as code; at the end of a "//"
// or "#" line comment, a comment.
SyntaxContext syntax_context_in_tree(const TSTree* tree, const fendrel_base::input::Rope& text, std::size_t offset);

}  // namespace fendrel_component::highlighter
