// File languages by name, and the registry adjustments of the Files page
// checked through the real grammars.
#include "desktop/files/fs/language.h"

#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <tree_sitter/api.h>

#include "desktop/files/syntax.h"
#include "fendrel_component/highlighter/registry.h"

namespace desktop::files::fs {
namespace {

TEST(LanguageForPathTest, NamesThenExtensions) {
  // A whole name wins over its extension: CMakeLists.txt is cmake although ".txt" is plain text.
  // Otherwise the last extension decides, so types.d.ts goes by "ts". Case is ignored in both,
  // which makes main.H C and not C++. A trailing slash is dropped, paths without a file name give
  // plaintext, and invalid bytes before a known extension do no harm.
  const std::pair<const char*, const char*> cases[] = {
      {"CMakeLists.txt", "cmake"},      {"sub/cmakelists.TXT", "cmake"}, {"Makefile.am", "plaintext"},
      {"GNUmakefile", "make"},          {"makefile", "make"},            {"Gemfile.lock", "plaintext"},
      {"Gemfile", "ruby"},              {".bashrc", "bash"},             {".ZSHRC", "bash"},
      {".bash_profile", "bash"},        {"profile", "plaintext"},        {".gitignore", "plaintext"},
      {"main.H", "c"},                  {"x.hh", "cpp"},                 {"types.d.ts", "typescript"},
      {"name.", "plaintext"},           {"README", "plaintext"},         {"a/..", "plaintext"},
      {"", "plaintext"},                {"/", "plaintext"},              {"\xff\xfe.rs", "rust"},
      {"archive.tar.gz", "plaintext"},  {".eslintrc.json", "json"},      {"/abs/path/App.TSX", "tsx"},
      {"src/main.rs/", "rust"},         {"x.\xff", "plaintext"},         {"\xc3\x89T\xc3\x89.PY", "python"},
      {"notes.md", "markdown"},         {"q.graphql", "graphql"},        {"a.svelte", "svelte"},
      {"b.patch", "diff"},              {"c.jsonc", "json"},             {"d.mk", "make"},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(language_for_path(path), expected) << path;
}

// Ordered by text, then capture, so a set keeps both entries when one piece of text is captured
// under two names.
struct Captured {
  std::string text;
  std::string capture;
  friend bool operator<(const Captured& a, const Captured& b) {
    return a.text != b.text ? a.text < b.text : a.capture < b.capture;
  }
};

// Every (text, capture) pair the language's registered highlight query
// gives on `source`.
std::set<Captured> captures(std::string_view language, std::string_view source) {
  auto& registry = fendrel_component::highlighter::LanguageRegistry::singleton();
  auto config = registry.language(language);
  EXPECT_TRUE(config && config->language);
  // The expectation above only records a failure and goes on, so this return keeps the lines below
  // from using a missing grammar.
  if (!config || !config->language) return {};
  TSParser* parser = ts_parser_new();
  // The language has to be set before parsing; without one the parser returns no tree.
  ts_parser_set_language(parser, config->language->get());
  TSTree* tree = ts_parser_parse_string(parser, nullptr, source.data(), static_cast<uint32_t>(source.size()));
  std::uint32_t offset = 0;
  TSQueryError error = TSQueryErrorNone;
  const std::string_view query_text = config->highlights.view();
  TSQuery* query = ts_query_new(config->language->get(), query_text.data(), static_cast<uint32_t>(query_text.size()),
                                &offset, &error);
  // A query that does not compile comes back null, with `offset` at the faulty byte. The test
  // relies on this to show that the joined rule texts form one valid query.
  EXPECT_EQ(error, TSQueryErrorNone) << "at byte " << offset;
  std::set<Captured> out;
  if (query) {
    TSQueryCursor* cursor = ts_query_cursor_new();
    ts_query_cursor_exec(cursor, query, ts_tree_root_node(tree));
    TSQueryMatch match;
    std::uint32_t index = 0;
    // Each step yields one capture, and `index` says which of the match's captures it is. The
    // tree-sitter library leaves text predicates such as #match? to its caller and none are
    // applied here, so the set may hold pairs that a predicate would rule out. Callers should look
    // for expected pairs, not compare the whole set.
    while (ts_query_cursor_next_capture(cursor, &match, &index)) {
      const TSQueryCapture& capture = match.captures[index];
      std::uint32_t length = 0;
      const char* name = ts_query_capture_name_for_id(query, capture.index, &length);
      const auto start = ts_node_start_byte(capture.node);
      const auto end = ts_node_end_byte(capture.node);
      // Nodes hold byte offsets, not text, so the text is cut from the same `source` that was
      // parsed.
      out.insert(Captured{std::string(source.substr(start, end - start)), std::string(name, length)});
    }
    ts_query_cursor_delete(cursor);
    ts_query_delete(query);
  }
  // The tree goes after the cursor, whose captured nodes point into it.
  ts_tree_delete(tree);
  ts_parser_delete(parser);
  return out;
}

// Moves on by one byte after each hit, so overlapping hits count: "aa" is found twice in "aaa".
std::size_t occurrences(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Copies the rule texts before init, because the expected results are built from the unadjusted
// ones.
TEST(SyntaxInitTest, AddsTheJsxRulesOnceAndPutsTheCRulesFirst) {
  auto& registry = fendrel_component::highlighter::LanguageRegistry::singleton();
  const std::string typescript(registry.language("typescript")->highlights.view());
  const std::string javascript(registry.language("javascript")->highlights.view());
  const std::string c(registry.language("c")->highlights.view());
  const std::string cpp(registry.language("cpp")->highlights.view());
  // The generation tells whether init registered anything. If the first call leaves it unchanged,
  // an earlier test already ran init, and the copies above hold the adjusted rules, so the
  // comparisons further down would mean nothing.
  const auto before = registry.generation();
  syntax::init();
  const auto after = registry.generation();
  syntax::init();
  EXPECT_EQ(registry.generation(), after) << "a second call registers nothing";
  // Tests before this one may have run init already.
  if (after == before) GTEST_SKIP() << "the registry was adjusted earlier in this process";

  EXPECT_TRUE(syntax::k_jsx_additions.starts_with('\n'));
  EXPECT_TRUE(syntax::k_jsx_additions.ends_with('\n'));
  const std::string tsx(registry.language("tsx")->highlights.view());
  // The tsx rules are built from the typescript ones. The additions begin with a line break of
  // their own, so a blank line separates the two parts.
  EXPECT_EQ(tsx, typescript + "\n" + std::string(syntax::k_jsx_additions));
  EXPECT_EQ(occurrences(tsx, syntax::k_jsx_additions), 1u);
  EXPECT_EQ(std::string(registry.language("javascript")->highlights.view()),
            javascript + "\n" + std::string(syntax::k_jsx_additions));
  // The order matters here: the C rules come first and the C++ rules follow.
  EXPECT_EQ(std::string(registry.language("cpp")->highlights.view()), c + "\n" + cpp);
  EXPECT_EQ(registry.language("cmake")->highlights.view(), syntax::k_cmake_highlights);

  // Runs the adjusted rules through the real grammar: a component (Panel) and a plain element
  // (span) are both tags, and attributes are found with a string value as well as with one in
  // braces.
  const auto found = captures("tsx", "const x = <Panel title=\"a\"><span id={1} /></Panel>;\n");
  for (const Captured& expected : {Captured{"Panel", "tag"}, Captured{"span", "tag"}, Captured{"title", "attribute"},
                                   Captured{"id", "attribute"}})
    EXPECT_TRUE(found.contains(expected)) << expected.text << " " << expected.capture;
}

}  // namespace
}  // namespace desktop::files::fs
