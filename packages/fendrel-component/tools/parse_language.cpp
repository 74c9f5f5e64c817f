// The gallery's parse check of one file in one catalogue language.
#include "parse_language.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/bounded_file.h"
#include "base/saturate.h"
#include "fendrel_component/highlighter/registry.h"

namespace fendrel_component::tools {

namespace {

// Larger files are refused: tree-sitter reads at most 4 GiB.
constexpr std::uint64_t k_parse_file_limit = 1024ull * 1024 * 1024;

// Walks the tree depth first with one cursor and no recursion, so a deeply nested file does not
// use up the call stack. The count starts at 1 for the root and includes unnamed nodes such as
// punctuation. For a root with children A and C, where A holds B, it counts A, B, climbs from B to
// A, counts C and ends at 4.
std::uint64_t parse_count_nodes(TSNode root) {
  TSTreeCursor cursor = ts_tree_cursor_new(root);
  std::uint64_t count = 1;
  for (;;) {
    if (ts_tree_cursor_goto_first_child(&cursor)) {
      ++count;
      continue;
    }
    bool next = false;
    // Climbs until some ancestor has a next sibling. Parents passed on the way up were counted on
    // the way down, so they are not counted again.
    while (!(next = ts_tree_cursor_goto_next_sibling(&cursor))) {
      if (!ts_tree_cursor_goto_parent(&cursor))
        break;
    }
    // No sibling was found and the climb stopped at the root, so the whole tree has been visited.
    if (!next)
      break;
    ++count;
  }
  ts_tree_cursor_delete(&cursor);
  return count;
}

}  // namespace

int parse_language_main(std::string_view language, std::string_view path, std::ostream& out, std::ostream& err) {
  highlighter::LanguageRegistry& registry = highlighter::LanguageRegistry::singleton();
  base::Result<highlighter::ParserAndGrammar> made = registry.parser(language);
  if (!made) {
    err << "fendrel-component-gallery: " << made.error().message << "\n";
    return 1;
  }
  const std::string file(path);
  const base::Result<std::string> text = base::read_whole_file(std::filesystem::path(file), k_parse_file_limit);
  if (!text) {
    err << file << ": " << text.error().message << "\n";
    return 1;
  }
  // tree-sitter returns false for a grammar built for an ABI version its library does not support.
  if (!ts_parser_set_language(made->parser.get(), made->grammar.get())) {
    err << "fendrel-component-gallery: tree-sitter refuses the grammar of \"" << language << "\"\n";
    return 1;
  }
  // The length parameter has 32 bits. The file limit of 1 GiB is below 4 GiB, so the cast does not
  // shorten any text that gets here.
  TSTree* tree = ts_parser_parse_string(made->parser.get(), nullptr, text->data(),
                                        base::saturate_cast<std::uint32_t>(text->size()));
  if (!tree) {
    err << file << ": the parse stopped\n";
    return 1;
  }
  const TSNode root = ts_tree_root_node(tree);
  // Looked up again for the printed name, so an alias is shown under the name in its config;
  // without a config the argument is printed as given.
  const std::optional<highlighter::registry::LanguageConfig> config = registry.language(language);
  out << "language: " << (config ? config->name.view() : language) << "\n"
      << "root: " << ts_node_type(root) << "\n"
      << "nodes: " << parse_count_nodes(root) << "\n"
      << "errors: " << (ts_node_has_error(root) ? "yes" : "no") << "\n";
  // Nodes point into the tree, so it is deleted after the last use of `root`.
  ts_tree_delete(tree);
  return 0;
}

}  // namespace fendrel_component::tools
