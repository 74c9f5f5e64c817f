// The syntax highlighter: construction with the plain-text fallback and its
// one warning, the errors' outermost messages, updates (unchanged texts,
// empty edit lists, budgets on a test clock, edits that contradict the
// texts), edit_tree, the text predicates with their compiled-once regular
// expressions, and the diff line highlighter.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "fendrel/util/log.h"
#include "fendrel_component/highlighter/highlighter.h"
#include "fendrel_component/highlighter/theme.h"
#include "highlighter/highlight_print.h"

namespace fendrel_component::highlighter {
namespace {

using fendrel::ByteRange;
using fendrel::HighlightedRange;
using fendrel::HighlightStyle;
using fendrel::Hsla;

class ShLog final : public fendrel::LogSink {
 public:
  ShLog() : m_previous(fendrel::set_log_sink(std::shared_ptr<fendrel::LogSink>(this, [](fendrel::LogSink*) {}))) {}
  ~ShLog() override { fendrel::set_log_sink(m_previous); }
  void write(fendrel::LogLevel level, std::string_view, std::string_view message) override {
    records.push_back(fmt::format("{} {}", fendrel::log_level_name(level), message));
  }
  std::vector<std::string> records;

 private:
  std::shared_ptr<fendrel::LogSink> m_previous;
};

// Every name its own colour, so equal segments mean equal captures.
class ShNames final : public HighlightStyleResolver {
 public:
  std::optional<HighlightStyle> style(std::string_view name) const override {
    HighlightStyle style;
    style.color = Hsla{static_cast<float>(std::hash<std::string_view>{}(name) % 997) / 997.0f, 0.5f, 0.5f, 1};
    return style;
  }
};

// A clock that moves `step` on at every reading, counting them.
struct ShClock {
  std::shared_ptr<std::int64_t> readings = std::make_shared<std::int64_t>(0);
  std::chrono::nanoseconds step;
  MonotonicClock clock() const {
    return [readings = readings, step = step] { return step * ++*readings; };
  }
};

std::vector<HighlightedRange> sh_styles(const SyntaxHighlighter& highlighter) {
  return highlighter.styles({0, highlighter.text().len()}, ShNames());
}

std::vector<HighlightedRange> sh_fresh_styles(std::string_view language, const Rope& text) {
  SyntaxHighlighter fresh = SyntaxHighlighter::create(language);
  EXPECT_TRUE(fresh.update_edits({}, text));
  return sh_styles(fresh);
}

std::string sh_rust_lines(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i)
    text += fmt::format("fn f{}(x: u32) -> u32 {{ let y = x + {}; y * 2 }}\n", i, i);
  return text;
}

TEST(SyntaxHighlighter, ConstructionFallsBackToPlainTextWithOneWarning) {
  ShLog log;
  SyntaxHighlighter unknown = SyntaxHighlighter::create("no-such-language");
  EXPECT_EQ(unknown.language().view(), "text");
  EXPECT_EQ(unknown.query(), nullptr);
  EXPECT_EQ(unknown.injection_query(), nullptr);
  ASSERT_EQ(log.records.size(), 1u);
  EXPECT_EQ(log.records[0],
            "WARN SyntaxHighlighter init failed, fallback to use `text`, language \"no-such-language\" is not "
            "registered in `LanguageRegistry`");
  // A plain-text highlighter takes every text and never gets a tree.
  EXPECT_TRUE(unknown.update_edits({}, Rope("fn main() {}")));
  EXPECT_EQ(unknown.text().to_string(), "fn main() {}");
  EXPECT_EQ(unknown.tree(), nullptr);
  EXPECT_EQ(sh_styles(unknown), (std::vector<HighlightedRange>{{{0, 12}, {}}}));

  // Aliases resolve to the canonical name; languages without a grammar
  // keep their own name; a quote in the name is escaped in the message.
  EXPECT_EQ(SyntaxHighlighter::create("rs").language().view(), "rust");
  EXPECT_EQ(SyntaxHighlighter::create("proto").language().view(), "proto");
  base::Result<SyntaxHighlighter> quoted = SyntaxHighlighter::build_for_language("a\"b");
  ASSERT_FALSE(quoted);
  EXPECT_EQ(quoted.error().message, "language \"a\\\"b\" is not registered in `LanguageRegistry`");
  EXPECT_EQ(log.records.size(), 1u);
}

// Every catalogue language builds as it is: its queries compile joined and
// their text predicates are well-formed; those with a grammar get a query.
TEST(SyntaxHighlighter, EveryCatalogueLanguageBuilds) {
  for (const Language language : Language::all()) {
    base::Result<SyntaxHighlighter> built = SyntaxHighlighter::build_for_language(language.name());
    ASSERT_TRUE(built) << language.name() << ": " << built.error().message;
    EXPECT_EQ(built->language().view(), language.name());
    EXPECT_EQ(built->query() != nullptr, language.entry_point() != nullptr) << language.name();
    EXPECT_EQ(built->injection_query() != nullptr,
              language.entry_point() != nullptr && !language.config().injections.view().empty())
        << language.name();
  }
}

TEST(SyntaxHighlighter, ABrokenQueryFailsWithTheContextMessageFirst) {
  LanguageRegistry& registry = LanguageRegistry::singleton();
  registry::LanguageConfig json = *registry.language("json");
  registry::LanguageConfig broken = json;
  broken.name = fendrel::SharedString("sh_broken");
  broken.highlights = fendrel::SharedString("(no_such_node) @x");
  registry.register_language("sh_broken", broken);
  base::Result<SyntaxHighlighter> built = SyntaxHighlighter::build_for_language("sh_broken");
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error().message.substr(0, built.error().message.find('\n')), "new query");
  EXPECT_NE(built.error().message.find("kind: NodeType"), std::string::npos) << built.error().message;
  ShLog log;
  EXPECT_EQ(SyntaxHighlighter::create("sh_broken").language().view(), "text");
  EXPECT_EQ(log.records, (std::vector<std::string>{"WARN SyntaxHighlighter init failed, fallback to use `text`, new query"}));

  // An injection query that fails alone leaves injections off, silently.
  registry::LanguageConfig lonely = json;
  lonely.name = fendrel::SharedString("sh_lonely");
  lonely.injections = fendrel::SharedString("(string) @injection.content (#set! injection.language \"json\") (");
  lonely.highlights = fendrel::SharedString("(string) @string)");
  registry.register_language("sh_lonely", lonely);
  base::Result<SyntaxHighlighter> lone = SyntaxHighlighter::build_for_language("sh_lonely");
  ASSERT_TRUE(lone) << lone.error().message;
  EXPECT_EQ(lone->injection_query(), nullptr);
}

TEST(SyntaxHighlighter, UpdatesKeepTheirStatesAsDocumented) {
  // An unchanged text: true, nothing touched, even with edits passed.
  SyntaxHighlighter markdown = SyntaxHighlighter::create("markdown");
  const Rope text("# Title\n\n```rust\nfn main() {}\n```\n");
  ASSERT_TRUE(markdown.update_edits({}, text));
  ASSERT_NE(markdown.tree(), nullptr);
  const TSTree* tree = markdown.tree();
  ASSERT_FALSE(markdown.injection_layers().empty());
  const TSTree* layer_tree = markdown.injection_layers()[0].tree.get();
  const InputEdit bogus{0, 3, 1, {}, {0, 3}, {0, 1}};
  EXPECT_TRUE(markdown.update_edits(std::span(&bogus, 1), Rope(text)));
  EXPECT_EQ(markdown.tree(), tree);
  EXPECT_EQ(markdown.injection_layers()[0].tree.get(), layer_tree);

  // An empty edit list with a changed text: a parse from scratch, no old
  // layer reused.
  const auto before = SyntaxHighlighter::layer_parse_counts();
  const Rope changed("# Title\n\n```rust\nfn main() { 1 }\n```\n");
  EXPECT_TRUE(markdown.update_edits({}, changed));
  const auto after = SyntaxHighlighter::layer_parse_counts();
  EXPECT_GT(after.parses, before.parses);
  EXPECT_EQ(after.from_old_tree, before.from_old_tree);
  EXPECT_EQ(sh_styles(markdown), sh_fresh_styles("markdown", changed));

  // edit_tree without an edit drops the layers and keeps the tree.
  const TSTree* kept = markdown.tree();
  markdown.edit_tree(std::nullopt, changed);
  EXPECT_EQ(markdown.tree(), kept);
  EXPECT_TRUE(markdown.injection_layers().empty());

  // A language with no injection text never has layers.
  SyntaxHighlighter json = SyntaxHighlighter::create("json");
  EXPECT_EQ(json.injection_query(), nullptr);
  EXPECT_TRUE(json.update_edits({}, Rope("{\"a\": [1, 2]}")));
  EXPECT_TRUE(json.injection_layers().empty());
}

TEST(SyntaxHighlighter, ABudgetThatRunsOutOnAFirstParseLeavesTheEditedEmptyTree) {
  SyntaxHighlighter rust = SyntaxHighlighter::create("rust");
  ShClock clock{.step = std::chrono::milliseconds(1)};
  rust.set_clock(clock.clock());
  const Rope text(sh_rust_lines(400));
  EXPECT_FALSE(rust.update_edits({}, text, std::chrono::milliseconds(2)));
  EXPECT_EQ(rust.text().to_string(), text.to_string());
  ASSERT_NE(rust.tree(), nullptr);
  EXPECT_EQ(ts_node_child_count(ts_tree_root_node(rust.tree())), 0u);
  // The progress check read the clock a few times, not once per token.
  EXPECT_LT(*clock.readings, 10);
  // A budget exactly used up still continues: with a frozen clock the same
  // parse finishes within a zero budget.
  SyntaxHighlighter frozen = SyntaxHighlighter::create("rust");
  frozen.set_clock([] { return std::chrono::nanoseconds(5); });
  EXPECT_TRUE(frozen.update_edits({}, text, std::chrono::nanoseconds(0)));
  // A clock running backwards counts as no time elapsed.
  SyntaxHighlighter backwards = SyntaxHighlighter::create("rust");
  auto now = std::make_shared<std::int64_t>(1'000'000'000);
  backwards.set_clock([now] { return std::chrono::nanoseconds(*now -= 1000); });
  EXPECT_TRUE(backwards.update_edits({}, text, std::chrono::nanoseconds(1)));
  // Without a budget the parse always finishes, and styles come from it.
  EXPECT_TRUE(rust.update_edits({}, text));
  EXPECT_EQ(sh_styles(rust), sh_fresh_styles("rust", text));
}

TEST(SyntaxHighlighter, EditsThatContradictTheTextsParseFromScratch) {
  const std::string base_text = sh_rust_lines(6);
  const Rope before(base_text);
  std::string inserted = base_text;
  inserted.insert(20, "/* note */");
  const Rope after(inserted);
  const std::size_t old_len = before.len();
  const std::size_t new_len = after.len();
  struct Case {
    const char* name;
    InputEdit edit;
  };
  const Case cases[] = {
      {"start after old end", {30, 20, 30, {0, 30}, {0, 20}, {0, 30}}},
      {"start after new end", {20, 20, 10, {0, 20}, {0, 20}, {0, 10}}},
      {"old end past the old text", {20, old_len + 5, 30, {0, 20}, {9, 0}, {0, 30}}},
      {"new end past the new text", {20, 20, new_len + 40, {0, 20}, {0, 20}, {9, 0}}},
      {"lengths that do not add up", {20, 20, 21, {0, 20}, {0, 20}, {0, 21}}},
      {"offsets past 32 bits", {20, 20, std::size_t{1} << 40, {0, 20}, {0, 20}, {0, 30}}},
  };
  const std::vector<HighlightedRange> expected = sh_fresh_styles("rust", after);
  for (const Case& c : cases) {
    SyntaxHighlighter rust = SyntaxHighlighter::create("rust");
    ASSERT_TRUE(rust.update_edits({}, before));
    EXPECT_TRUE(rust.update_edits(std::span(&c.edit, 1), after)) << c.name;
    EXPECT_EQ(sh_styles(rust), expected) << c.name;
    // edit_tree drops what it cannot move; the next update starts afresh.
    SyntaxHighlighter stale = SyntaxHighlighter::create("rust");
    ASSERT_TRUE(stale.update_edits({}, before));
    stale.edit_tree(c.edit, after);
    EXPECT_EQ(stale.tree(), nullptr) << c.name;
    EXPECT_TRUE(stale.update_edits(std::span(&c.edit, 1), after)) << c.name;
    EXPECT_EQ(sh_styles(stale), expected) << c.name;
  }
  // The truthful edit reaches the same styles incrementally.
  SyntaxHighlighter rust = SyntaxHighlighter::create("rust");
  ASSERT_TRUE(rust.update_edits({}, before));
  const InputEdit real = fendrel_base::input::input_edit(before, after, 20, 20, 30);
  EXPECT_TRUE(rust.update_edits(std::span(&real, 1), after));
  EXPECT_EQ(sh_styles(rust), expected);
}

TEST(SyntaxHighlighter, AnUnchangedLargeTextCostsNoContentComparison) {
  std::string big;
  while (big.size() < 3'000'000)
    big += "let value = compute(alpha, beta); // a line of a large generated file\n";
  const Rope rope(big);
  SyntaxHighlighter plain = SyntaxHighlighter::create("text");
  const std::uint64_t start = SyntaxHighlighter::text_content_comparisons();
  EXPECT_TRUE(plain.update_edits({}, rope));
  EXPECT_TRUE(plain.update_edits({}, Rope(rope)));
  EXPECT_TRUE(plain.update_edits({}, rope));
  // A different length is told apart without reading the text.
  EXPECT_TRUE(plain.update_edits({}, Rope("short")));
  EXPECT_EQ(SyntaxHighlighter::text_content_comparisons(), start);
  // An equal text built anew is the one case that compares bytes.
  EXPECT_TRUE(plain.update_edits({}, Rope("short")));
  EXPECT_EQ(SyntaxHighlighter::text_content_comparisons(), start + 1);
}

// Node text through the chunks: a node across chunk ends, and the pieces
// stop at the node's end and the rope's end.
TEST(SyntaxHighlighter, ByteChunksYieldTheRangeInPiecesNeverPastTheEnd) {
  std::string text;
  for (int i = 0; i < 400; ++i)
    text += "abcdé";
  const Rope rope(text);
  const auto joined = [&rope](std::size_t start, std::size_t end) {
    std::string out;
    std::size_t pieces = 0;
    ByteChunks chunks(rope, start, end);
    while (const std::optional<std::string_view> piece = chunks.next()) {
      EXPECT_FALSE(piece->empty());
      out += *piece;
      ++pieces;
    }
    return std::pair(out, pieces);
  };
  EXPECT_EQ(joined(0, rope.len()).first, text);
  EXPECT_GT(joined(0, rope.len()).second, 1u);
  EXPECT_EQ(joined(1000, 1500).first, text.substr(1000, 500));
  EXPECT_EQ(joined(5, 5).first, "");
  EXPECT_EQ(joined(rope.len() - 3, rope.len() + 100).first, text.substr(text.size() - 3));
  EXPECT_EQ(joined(rope.len() + 1, rope.len() + 9).first, "");
  EXPECT_EQ(joined(9, 3).first, "");
  // Inside a character: the bytes from there on, as asked.
  EXPECT_EQ(joined(5, 9).first, text.substr(5, 4));
}

TEST(SyntaxHighlighter, TextPredicatesHoldAsTheQueryLanguageDefines) {
  const TSLanguage* json = LanguageRegistry::singleton().language("json")->language->get();
  const Rope text(R"(["alpha", "beta", "gamma", "alpha"])");
  SyntaxHighlighter host = SyntaxHighlighter::create("json");
  ASSERT_TRUE(host.update_edits({}, text));
  struct Case {
    const char* predicate;
    std::vector<std::string> matched;
  };
  const Case cases[] = {
      {R"((#eq? @s "alpha"))", {"alpha", "alpha"}},
      {R"((#not-eq? @s "alpha"))", {"beta", "gamma"}},
      {R"((#match? @s "^[ab]"))", {"alpha", "beta", "alpha"}},
      {R"((#not-match? @s "a$"))", {}},
      {R"((#match? @s "mm"))", {"gamma"}},
      {R"((#any-of? @s "beta" "gamma"))", {"beta", "gamma"}},
      {R"((#not-any-of? @s "beta" "gamma"))", {"alpha", "alpha"}},
      // Other predicates are kept and not evaluated.
      {R"((#lua-match? @s "^b"))", {"alpha", "beta", "gamma", "alpha"}},
      {R"((#is-not? local))", {"alpha", "beta", "gamma", "alpha"}},
  };
  for (const Case& c : cases) {
    base::Result<Query> query = Query::compile(json, fmt::format("((string_content) @s {})", c.predicate));
    ASSERT_TRUE(query) << c.predicate << ": " << query.error().message;
    std::vector<std::string> matched;
    const TextProvider provider(text);
    for_each_query_match(*query, ts_tree_root_node(host.tree()), std::nullopt, provider,
                         [&](const TSQueryMatch& match) {
                           std::string scratch;
                           matched.emplace_back(provider.joined(match.captures[0].node, scratch));
                         });
    EXPECT_EQ(matched, c.matched) << c.predicate;
  }
  const auto count = [&](std::string_view source) {
    base::Result<Query> query = Query::compile(json, source);
    EXPECT_TRUE(query) << query.error().message;
    std::size_t n = 0;
    for_each_query_match(*query, ts_tree_root_node(host.tree()), std::nullopt, TextProvider(text),
                         [&](const TSQueryMatch&) { ++n; });
    return n;
  };
  // Two captures compared.
  EXPECT_EQ(count(R"(((array . (string (string_content) @a) (string) (string) (string (string_content) @b) .)
                      (#eq? @a @b)))"),
            1u);
  // Properties are read with their values.
  base::Result<Query> props = Query::compile(json, R"(((string) @s (#set! injection.language "x") (#set! flag)))");
  ASSERT_TRUE(props);
  ASSERT_EQ(props->properties(0).size(), 2u);
  EXPECT_EQ(props->property(0, "injection.language")->value, std::optional<std::string>("x"));
  EXPECT_EQ(props->property(0, "flag")->value, std::nullopt);
  // A text predicate of the wrong shape is a query error.
  EXPECT_FALSE(Query::compile(json, R"(((string) @s (#eq? @s)))"));
  EXPECT_FALSE(Query::compile(json, R"(((string) @s (#match? "x" @s)))"));
}

TEST(SyntaxHighlighter, RegularExpressionsCompileOncePerQueryAndARefusedOneLogsOnce) {
  const TSLanguage* json = LanguageRegistry::singleton().language("json")->language->get();
  std::string numbers = "[";
  for (int i = 0; i < 300; ++i)
    numbers += i ? ", \"x\"" : "\"x\"";
  numbers += "]";
  const Rope text(numbers);
  SyntaxHighlighter host = SyntaxHighlighter::create("json");
  ASSERT_TRUE(host.update_edits({}, text));
  ShLog log;
  const std::uint64_t before = Query::regex_compilations();
  base::Result<Query> query =
      Query::compile(json, R"(((string_content) @s (#match? @s "^x$")) ((string_content) @t (#match? @t "(")))");
  ASSERT_TRUE(query);
  EXPECT_EQ(query->compiled_regex_count(), 2u);
  EXPECT_EQ(Query::regex_compilations(), before + 2);
  ASSERT_EQ(log.records.size(), 1u);
  EXPECT_NE(log.records[0].find("\"(\""), std::string::npos) << log.records[0];
  std::size_t good = 0;
  std::size_t refused = 0;
  for (int run = 0; run < 3; ++run) {
    for_each_query_match(*query, ts_tree_root_node(host.tree()), std::nullopt, TextProvider(text),
                         [&](const TSQueryMatch& match) { ++(match.pattern_index == 0 ? good : refused); });
  }
  EXPECT_EQ(good, 900u);
  EXPECT_EQ(refused, 0u);
  EXPECT_EQ(Query::regex_compilations(), before + 2);
  EXPECT_EQ(log.records.size(), 1u);
  // The highlighter's own queries compile each expression once, however
  // often it styles.
  SyntaxHighlighter js = SyntaxHighlighter::create("javascript");
  const std::uint64_t built = Query::regex_compilations();
  ASSERT_TRUE(js.update_edits({}, Rope("/** doc */\nconst a = /x+/g;\n")));
  for (int i = 0; i < 5; ++i)
    (void)sh_styles(js);
  // Only the layers' highlight queries, compiled once per computation.
  const std::uint64_t per_update = Query::regex_compilations() - built;
  for (int i = 0; i < 5; ++i)
    (void)sh_styles(js);
  EXPECT_EQ(Query::regex_compilations() - built, per_update);
}

// The plain highlighter for diffs: whole lines by their first characters,
// file headers first, line ends left out.
TEST(SyntaxHighlighter, DiffLinesTakeTheirKindsStyles) {
  auto theme = std::make_shared<HighlightTheme>();
  const auto set = [&theme](std::optional<ThemeStyle> SyntaxColors::*member, float hue) {
    theme->style.syntax.*member = ThemeStyle{Hsla{hue, 0.5f, 0.5f, 1}, std::nullopt, std::nullopt};
  };
  set(&SyntaxColors::string, 0.1f);
  set(&SyntaxColors::keyword, 0.2f);
  set(&SyntaxColors::comment, 0.3f);
  set(&SyntaxColors::title, 0.4f);
  const HighlightThemeResolver resolver(theme);
  const auto style = [](float hue) {
    HighlightStyle s;
    s.color = Hsla{hue, 0.5f, 0.5f, 1};
    return s;
  };
  SyntaxHighlighter diff = SyntaxHighlighter::create("diff");
  EXPECT_EQ(diff.language().view(), "diff");
  struct Case {
    const char* name;
    std::string text;
    std::vector<HighlightedRange> expected;
  };
  const Case cases[] = {
      {"four kinds",
       "diff --git a/x b/x\n@@ -1 +1 @@\n-old\n+new\n same\n",
       {{{0, 18}, style(0.4f)},
        {{18, 19}, {}},
        {{19, 30}, style(0.3f)},
        {{30, 31}, {}},
        {{31, 35}, style(0.2f)},
        {{35, 36}, {}},
        {{36, 40}, style(0.1f)},
        {{40, 47}, {}}}},
      {"headers win over added and removed", "--- a/x\n+++ b/x\nindex 1..2\n",
       {{{0, 7}, style(0.4f)}, {{7, 8}, {}}, {{8, 15}, style(0.4f)}, {{15, 16}, {}}, {{16, 26}, style(0.4f)},
        {{26, 27}, {}}}},
      {"CRLF line ends", "+a\r\n-b\r\n", {{{0, 2}, style(0.1f)}, {{2, 4}, {}}, {{4, 6}, style(0.2f)}, {{6, 8}, {}}}},
      {"a last line without a newline", " x\n+y", {{{0, 3}, {}}, {{3, 5}, style(0.1f)}}},
      {"a lone plus", "+\n", {{{0, 1}, style(0.1f)}, {{1, 2}, {}}}},
  };
  for (const Case& c : cases) {
    const Rope text(c.text);
    EXPECT_TRUE(diff.update_edits({}, text));
    EXPECT_EQ(diff.styles({0, text.len()}, resolver), c.expected) << c.name;
  }
  // Part of a line, and past the end.
  const Rope text("+added line\n");
  ASSERT_TRUE(diff.update_edits({}, text));
  EXPECT_EQ(diff.styles({3, 20}, resolver),
            (std::vector<HighlightedRange>{{{3, 11}, style(0.1f)}, {{11, 20}, {}}}));
}

}  // namespace
}  // namespace fendrel_component::highlighter
