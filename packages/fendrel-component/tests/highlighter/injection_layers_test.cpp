// Injection layers (script and style in HTML, fences in markdown, names
// from properties and captures, the limits, the combined order, reuse after
// edits, one budget across layers on a test clock), fold candidates
// (including a 50,000-deep tree), and seeded edits checked against a fresh
// highlighter.
#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "fendrel/util/log.h"
#include "fendrel_component/highlighter/highlighter.h"
#include "highlighter/highlight_print.h"

namespace fendrel_component::highlighter {
namespace {

using fendrel::ByteRange;
using fendrel::HighlightedRange;
using fendrel::HighlightStyle;
using fendrel::Hsla;

// Resolver that gives a style to any name it is asked for, so no capture stays invisible in a
// comparison. Two highlighters agree under it only if the same names land on the same ranges,
// apart from two names that share a hash remainder.
class IlNames final : public HighlightStyleResolver {
 public:
  std::optional<HighlightStyle> style(std::string_view name) const override {
    HighlightStyle style;
    // The remainder, 0 to 996, divided by 997 gives a hue of at least 0 and below 1; a remainder
    // of 498 gives about 0.4995. std::hash promises equal results only within one run of the
    // program, so tests compare these styles with each other and never with a written colour.
    style.color = Hsla{static_cast<float>(std::hash<std::string_view>{}(name) % 997) / 997.0f, 0.5f, 0.5f, 1};
    return style;
  }
};

// Captures log messages for as long as it is in scope. The sink is global, so an instance placed
// before a parse also collects whatever else is logged until the end of the scope.
class IlLog final : public fendrel::LogSink {
 public:
  // The object lives on the test's stack, so the shared pointer gets a deleter that does nothing;
  // the default one would delete a local variable. Installing happens while m_previous is
  // initialised, and records is declared ahead of it so that it already exists when the first
  // message may arrive.
  IlLog() : m_previous(fendrel::set_log_sink(std::shared_ptr<fendrel::LogSink>(this, [](fendrel::LogSink*) {}))) {}
  // Puts the earlier sink back before the members go away; otherwise the global sink would still
  // point at a destroyed object.
  ~IlLog() override { fendrel::set_log_sink(m_previous); }
  // Level and the middle argument are dropped, so a test that expects no records fails on a
  // message of any level that reaches the sink. The message is copied into a string of its own,
  // since the view need not outlive the call.
  void write(fendrel::LogLevel, std::string_view, std::string_view message) override {
    records.emplace_back(message);
  }
  std::vector<std::string> records;

 private:
  std::shared_ptr<fendrel::LogSink> m_previous;
};

// One name per layer, in the order of injection_layers(), with duplicates kept. Comparing the
// result therefore checks the number and the order of the layers as well as their languages.
std::vector<std::string> il_languages(const SyntaxHighlighter& highlighter) {
  std::vector<std::string> names;
  for (const InjectionLayer& layer : highlighter.injection_layers())
    names.emplace_back(layer.language.view());
  return names;
}

// Asks for the full byte range, so two results can be compared as whole documents. Both sides of
// such a comparison must come from the same run, because the colours are hashes.
std::vector<HighlightedRange> il_styles(const SyntaxHighlighter& highlighter) {
  return highlighter.styles({0, highlighter.text().len()}, IlNames());
}

// A language over a catalogue grammar with its own injection query.
void il_register(std::string_view name, std::string_view grammar_of, std::string_view injections) {
  // The base configuration is copied, so the new language keeps the grammar and the highlight
  // query and differs in its name and injections only. The base must already be registered, as the
  // lookup is dereferenced directly. The registry is a singleton, so the entry stays for later
  // tests of the same process.
  LanguageRegistry& registry = LanguageRegistry::singleton();
  registry::LanguageConfig config = *registry.language(grammar_of);
  config.name = fendrel::SharedString(name);
  config.injections = fendrel::SharedString(injections);
  registry.register_language(name, config);
}

// A fresh highlighter brought to the text in one update with no edits and no budget. It is the
// reference that incrementally edited highlighters are measured against. A failed update is
// recorded as a test failure, but the highlighter is still returned.
SyntaxHighlighter il_parsed(std::string_view language, std::string_view text) {
  SyntaxHighlighter highlighter = SyntaxHighlighter::create(language);
  EXPECT_TRUE(highlighter.update_edits({}, Rope(text)));
  return highlighter;
}

TEST(InjectionLayers, EmbeddedLanguagesGetTheirOwnLayers) {
  SyntaxHighlighter html =
      il_parsed("html", "<html><script>let a = 1;</script><style>p { color: red; }</style></html>\n");
  EXPECT_EQ(il_languages(html), (std::vector<std::string>{"javascript", "css"}));
  // The layer starts at the script's content, not at its tag: "<html>" is 6 bytes and "<script>"
  // 8, which makes 14.
  EXPECT_EQ(html.injection_layers()[0].start_byte, 14u);

  const std::string markdown = "# Notes\n\n```rust\nfn main() {}\n```\n";
  SyntaxHighlighter md = il_parsed("markdown", markdown);
  EXPECT_EQ(il_languages(md), (std::vector<std::string>{"rust"}));
  // The fence's "fn" is coloured as rust's keyword.
  const std::size_t fn = markdown.find("fn");
  // Stays false unless a segment covers exactly the two bytes of "fn", here 17 to 19. A segment
  // that is wider or split would fail the test even with the right colour.
  bool keyword = false;
  for (const HighlightedRange& segment : il_styles(md)) {
    if (segment.range.start == fn && segment.range.end == fn + 2)
      keyword = segment.style == *IlNames().style("keyword");
  }
  EXPECT_TRUE(keyword);

  // A property names the language over a capture.
  il_register("il_prop", "markdown",
              "(fenced_code_block (info_string (language) @injection.language) (code_fence_content) @injection.content "
              "(#set! injection.language \"json\"))");
  // The fence says rust and the pattern captures that word as the language too, yet the layer is
  // json: the property wins over the capture.
  EXPECT_EQ(il_languages(il_parsed("il_prop", "```rust\n{\"a\": 1}\n```\n")), (std::vector<std::string>{"json"}));

  // Names from the text: trimmed, at most 64 bytes, unknown ones skipped
  // without a message, hostile ones harmless.
  il_register("il_keys", "json",
              "(pair key: (string (string_content) @injection.language) value: (string (string_content) "
              "@injection.content))");
  // Installed after the registrations, so the check below concerns only what the parses of the
  // cases log.
  IlLog log;
  struct Case {
    std::string text;
    std::vector<std::string> languages;
  };
  // The length limit applies to the name before trimming. 30 spaces, "json" and 30 spaces are 64
  // bytes and give a layer; one more space makes 65 and gives none, although both trim to the same
  // word. The last row shows that an alias is reported under the language's own name, and that
  // layers follow the document.
  const Case cases[] = {
      {R"({" rust ": "fn a() {}"})", {"rust"}},
      {fmt::format(R"({{"{}json{}": "1"}})", std::string(30, ' '), std::string(30, ' ')), {"json"}},
      {fmt::format(R"({{"{}json{}": "1"}})", std::string(30, ' '), std::string(31, ' ')), {}},
      {R"({"nosuch": "1", "\"": "1", "\u0000": "1", "": "1"})", {}},
      {R"({"js": "let a = 1", "json": "[1]"})", {"javascript", "json"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(il_languages(il_parsed("il_keys", c.text)), c.languages) << c.text;
  // Rejected names must be silent as well as harmless, since a document can hold any number of
  // them.
  EXPECT_TRUE(log.records.empty());
  // A megabyte-long fence name is ignored whole.
  const std::string long_name = "```" + std::string(1 << 20, 'r') + "\ncode\n```\n";
  // The name is 1,048,576 bytes, far over the 64 allowed, so the fence yields no layer at all.
  EXPECT_TRUE(il_languages(il_parsed("markdown", long_name)).empty());
}

// A language whose own highlight query does not build gives no layer and
// one error naming the language as it was asked for.
TEST(InjectionLayers, ALanguageWhoseQueryDoesNotBuildIsReportedAndGetsNoLayer) {
  LanguageRegistry& registry = LanguageRegistry::singleton();
  registry::LanguageConfig config = *registry.language("json");
  config.name = fendrel::SharedString("il_broken");
  // The pattern lacks its closing parenthesis, so the query cannot compile. The json grammar is
  // untouched, which leaves the query as the only reason for the missing layer.
  config.highlights = fendrel::SharedString("((string) @unclosed");
  registry.register_language("il_broken", config);
  // Placed after the registration and before the parse, so that the count of one covers the parse
  // alone.
  IlLog log;
  SyntaxHighlighter md = il_parsed("markdown", "# A\n\n```il_broken\n{\"a\": 1}\n```\n\n```json\n[1]\n```\n");
  EXPECT_EQ(il_languages(md), (std::vector<std::string>{"json"})) << "the other fence keeps its layer";
  ASSERT_EQ(log.records.size(), 1u);
  EXPECT_TRUE(log.records[0].starts_with("failed to build injection query for \"il_broken\": ")) << log.records[0];
  // A record longer than the prefix proves that some detail was appended, without tying the test
  // to the wording of the query library.
  EXPECT_GT(log.records[0].size(), std::string_view("failed to build injection query for \"il_broken\": ").size())
      << "the query's own error follows";
}

// Two limits are reached here, 512 separate layers per document and 4,096 ranges per layer, each
// from just above where the exact number matters. A change of either limit has to be followed in
// these counts.
TEST(InjectionLayers, TheLimitsBoundHostileDocuments) {
  // Each test runs in a process of its own: the language is registered here too.
  il_register("il_keys", "json",
              "(pair key: (string (string_content) @injection.language) value: (string (string_content) "
              "@injection.content))");
  // The 513th separate injection gets no layer.
  std::string many = "{";
  // Pairs "json": "0" to "json": "512" make 513 injections. The repeated key is no obstacle,
  // because the grammar checks syntax and not uniqueness.
  for (int i = 0; i < 513; ++i)
    many += fmt::format("{}\"json\": \"{}\"", i ? ", " : "", i);
  many += "}";
  SyntaxHighlighter keys = il_parsed("il_keys", many);
  // Reaching the limit drops the surplus injection only; the 512 layers before it are kept.
  EXPECT_EQ(keys.injection_layers().size(), 512u);

  // 4,097 ranges: a separate injection is skipped, a combined one keeps 4,096.
  std::string numbers = "[";
  // One array of 4,097 numbers, each of which is a match of its own for the combined pattern
  // below.
  for (int i = 0; i < 4097; ++i)
    numbers += i ? ",1" : "1";
  numbers += "]";
  il_register("il_separate", "json",
              "((array (number) @injection.content (number) @injection.content (number) @injection.content) "
              "(#set! injection.language \"json\"))");
  il_register("il_combined", "json",
              "((array (number) @injection.content) (#set! injection.language \"json\") (#set! injection.combined))");
  SyntaxHighlighter combined = il_parsed("il_combined", numbers);
  // The matches of a combined injection share one layer, so too many of them shorten its range
  // list instead of removing the layer.
  ASSERT_EQ(combined.injection_layers().size(), 1u);
  EXPECT_EQ(combined.injection_layers()[0].ranges.size(), 4096u);
  EXPECT_TRUE(combined.injection_layers()[0].combined);
  std::string fewer = "[1,2,3]";
  SyntaxHighlighter small = il_parsed("il_separate", fewer);
  ASSERT_EQ(small.injection_layers().size(), 1u);
  // The three captures belong to one match, which makes them three ranges of a single layer and
  // not three layers.
  EXPECT_EQ(small.injection_layers()[0].ranges.size(), 3u);

  // 10,000 fences: at most 512 separate layers, and styles still cover.
  std::string fences;
  // Nearly twenty times the layer limit. The fences past the 512th must still be covered by the
  // markdown tree's own segments, which the check on the last segment's end shows.
  for (int i = 0; i < 10000; ++i)
    fences += "```json\n1\n```\n";
  SyntaxHighlighter md = il_parsed("markdown", fences);
  EXPECT_EQ(md.injection_layers().size(), 512u);
  const std::vector<HighlightedRange> styles = md.styles({0, md.text().len()}, IlNames());
  ASSERT_FALSE(styles.empty());
  EXPECT_EQ(styles.back().range.end, md.text().len());
  // Unterminated constructs parse and style too.
  for (const char* open : {"```rust\nfn main() {\n", "<script>let a = `", "/** never closed", "{\"a\": [1, {"}) {
    // Each fragment is parsed in all four languages, so most of the sixteen combinations are text
    // that is both unfinished and in the wrong language. Only coverage is asserted, because the
    // colours of such text are not specified.
    for (const char* language : {"markdown", "html", "javascript", "json"}) {
      SyntaxHighlighter h = il_parsed(language, open);
      const std::vector<HighlightedRange> s = il_styles(h);
      ASSERT_FALSE(s.empty());
      EXPECT_EQ(s.back().range.end, h.text().len()) << language << ": " << open;
    }
  }
}

TEST(InjectionLayers, CombinedLayersComeInTheOrderOfTheirFirstMatch) {
  // Both patterns capture the same document node, so position in the text cannot order the layers
  // and only the order of the matches is left. The second language swaps the patterns; an order
  // taken from names or from a hash table could not satisfy both expectations.
  il_register("il_two", "json",
              "((document) @injection.content (#set! injection.language \"json\") (#set! injection.combined))\n"
              "((document) @injection.content (#set! injection.language \"javascript\") (#set! injection.combined))");
  il_register("il_owt", "json",
              "((document) @injection.content (#set! injection.language \"javascript\") (#set! injection.combined))\n"
              "((document) @injection.content (#set! injection.language \"json\") (#set! injection.combined))");
  // Repeated with new highlighters, so that an order which varies from one instance to the next
  // has several chances to show.
  for (int run = 0; run < 5; ++run) {
    EXPECT_EQ(il_languages(il_parsed("il_two", "[1, 2]")), (std::vector<std::string>{"json", "javascript"}));
    EXPECT_EQ(il_languages(il_parsed("il_owt", "[1, 2]")), (std::vector<std::string>{"javascript", "json"}));
  }
}

// The layers' captures nest, a string inside a pair, and the host adds a capture of its own over
// the number. The expected segments thus cover both rules: how captures within a layer combine,
// and how the host's captures combine with the layer's.
TEST(InjectionLayers, LayerCapturesInsideAnEarlierOneAreDroppedUnlessTheyMayOverlap) {
  LanguageRegistry& registry = LanguageRegistry::singleton();
  // Builds the inner language. Its injections are emptied so that the layer starts no further
  // layers and the segments come from two trees only.
  const auto layer_language = [&registry](std::string_view name, std::string_view highlights) {
    registry::LanguageConfig config = *registry.language("json");
    config.name = fendrel::SharedString(name);
    config.highlights = fendrel::SharedString(highlights);
    config.injections = fendrel::SharedString();
    registry.register_language(name, config);
  };
  layer_language("il_layer_plain", "(pair) @outer\n(string) @inner\n");
  layer_language("il_layer_overlap", "(pair) @outer\n((string) @inner (#set! highlight.allow-overlap))\n");
  for (const char* layer : {"il_layer_plain", "il_layer_overlap"}) {
    // A host for each layer language. It colours numbers alone and hands the whole document to the
    // layer, so any other styled segment must come from the layer.
    registry::LanguageConfig host = *registry.language("json");
    const std::string name = std::string("il_host_") + layer;
    host.name = fendrel::SharedString(name);
    host.highlights = fendrel::SharedString("(number) @num\n");
    host.injections =
        fendrel::SharedString(fmt::format("((document) @injection.content (#set! injection.language \"{}\"))", layer));
    registry.register_language(name, host);
  }
  // The outer style sets only a colour and the inner one only a weight. If both apply, the merged
  // style differs from each of them, which makes a dropped capture and a merged one easy to tell
  // apart.
  HighlightStyle outer;
  outer.color = Hsla{0.1f, 0.5f, 0.5f, 1};
  HighlightStyle inner;
  inner.font_weight = fendrel::FontWeight{700};
  HighlightStyle number;
  number.color = Hsla{0.7f, 0.5f, 0.5f, 1};
  class Table final : public HighlightStyleResolver {
   public:
    std::vector<std::pair<std::string_view, HighlightStyle>> table;
    // Names outside the table get no style, unlike with IlNames, so the expected lists hold
    // nothing but the three captures under test. The keys are views and must refer to text that
    // outlives the table; here they are literals.
    std::optional<HighlightStyle> style(std::string_view name) const override {
      for (const auto& [key, style] : table)
        if (key == name)
          return style;
      return std::nullopt;
    }
  } resolver;
  resolver.table = {{"outer", outer}, {"inner", inner}, {"num", number}};
  HighlightStyle outer_inner = outer;
  outer_inner.font_weight = inner.font_weight;
  // {"a": 1}: the pair spans 1..7, its key 1..4, the number 6..7.
  SyntaxHighlighter plain = il_parsed("il_host_il_layer_plain", "{\"a\": 1}");
  ASSERT_EQ(il_languages(plain), (std::vector<std::string>{"il_layer_plain"}));
  // The key at 1..4 produces no segment of its own, because its capture lies inside the pair's.
  // The host's number style shows at 6..7 although the layer's pair covers it, and the braces keep
  // an empty style.
  EXPECT_EQ(plain.styles({0, 8}, resolver),
            (std::vector<HighlightedRange>{{{0, 1}, {}}, {{1, 6}, outer}, {{6, 7}, number}, {{7, 8}, {}}}));
  SyntaxHighlighter overlap = il_parsed("il_host_il_layer_overlap", "{\"a\": 1}");
  // With overlap allowed, the pair's stretch 1..6 splits at 4: the key carries the outer colour
  // and the inner weight, while the colon and the space have the outer style alone.
  EXPECT_EQ(overlap.styles({0, 8}, resolver),
            (std::vector<HighlightedRange>{
                {{0, 1}, {}}, {{1, 4}, outer_inner}, {{4, 6}, outer}, {{6, 7}, number}, {{7, 8}, {}}}));
}

TEST(InjectionLayers, ASeparateInjectionOfMoreThan4096RangesIsSkipped) {
  // The repetition puts a run of neighbouring comments into one match, one range per comment. That
  // is how a separate injection can be made to reach the range limit.
  il_register("il_comments", "javascript", "((comment)+ @injection.content (#set! injection.language \"json\"))");
  // One comment per line, so the argument is the number of ranges. The closing statement ends the
  // run of comments.
  const auto comments = [](std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
      text += "//1\n";
    return text + "let a = 1;\n";
  };
  SyntaxHighlighter three = il_parsed("il_comments", comments(3));
  ASSERT_FALSE(three.injection_layers().empty());
  EXPECT_EQ(three.injection_layers()[0].ranges.size(), 3u);
  SyntaxHighlighter many = il_parsed("il_comments", comments(4097));
  // Unlike a combined layer, a separate one is not cut down to the limit; one range too many
  // removes it. The 4,096 case below pins the boundary from the other side.
  EXPECT_TRUE(many.injection_layers().empty());
  SyntaxHighlighter most = il_parsed("il_comments", comments(4096));
  ASSERT_FALSE(most.injection_layers().empty());
  EXPECT_EQ(most.injection_layers()[0].ranges.size(), 4096u);
}

// The fence's index is the value assigned on its lines, so a search for "let v0 = 1;" finds the
// second fence and no other. Later tests rely on this and on "let v0" occurring once per fence.
std::string il_fences(std::size_t count, std::size_t body_lines) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    text += "```rust\n";
    for (std::size_t line = 0; line < body_lines; ++line)
      text += fmt::format("let v{} = {};\n", line, i);
    text += "```\n\n";
  }
  return text;
}

TEST(InjectionLayers, LayersNoEditReachedStandAndEditedOnesReparseFromTheirOldTrees) {
  const std::string text = il_fences(3, 2);
  SyntaxHighlighter md = il_parsed("markdown", text);
  ASSERT_EQ(md.injection_layers().size(), 3u);
  // Insert into the middle fence's content: its range grows exactly as the
  // edit says, so it reparses from its old tree; the others stand.
  std::string grown = text;
  // Skips "let " and lands on the variable's name, well inside the content, so neither fence line
  // is touched and the language stays the same.
  const std::size_t at = text.find("let v0 = 1;") + 4;
  grown.insert(at, "x");
  const Rope before(text);
  const Rope after(grown);
  const InputEdit edit = fendrel_base::input::input_edit(before, after, at, at, at + 1);
  // The counters are static and keep adding up across highlighters, so only differences mean
  // anything. Both readings must enclose the update alone; the fresh highlighters built for the
  // comparisons parse layers as well and would be counted.
  const auto counts = SyntaxHighlighter::layer_parse_counts();
  ASSERT_TRUE(md.update_edits(std::span(&edit, 1), after));
  const auto grown_counts = SyntaxHighlighter::layer_parse_counts();
  EXPECT_EQ(grown_counts.parses - counts.parses, 1u);
  EXPECT_EQ(grown_counts.from_old_tree - counts.from_old_tree, 1u);
  EXPECT_EQ(il_styles(md), il_styles(il_parsed("markdown", grown)));
  // An edit before every fence moves them all; none reparses.
  std::string moved = "Intro.\n\n" + grown;
  const Rope moved_rope(moved);
  // The eight bytes of "Intro.\n\n" are inserted at 0, so each layer's position shifts by 8 while
  // its content stays the same.
  const InputEdit shift = fendrel_base::input::input_edit(after, moved_rope, 0, 0, 8);
  const auto shift_counts = SyntaxHighlighter::layer_parse_counts();
  ASSERT_TRUE(md.update_edits(std::span(&shift, 1), moved_rope));
  const auto moved_counts = SyntaxHighlighter::layer_parse_counts();
  // The paragraph's inline text has no markup, so it gets no layer either.
  EXPECT_EQ(moved_counts.parses, shift_counts.parses);
  EXPECT_EQ(il_styles(md), il_styles(il_parsed("markdown", moved)));
  // Renaming a fence's language changes its layer: parsed without an old tree.
  std::string renamed = moved;
  // "rust" and "json" are both four bytes, so no later offset moves and only the language name can
  // be the cause of the new parse.
  const std::size_t info = renamed.find("```rust") + 3;
  renamed.replace(info, 4, "json");
  const Rope renamed_rope(renamed);
  const InputEdit rename = fendrel_base::input::input_edit(moved_rope, renamed_rope, info, info + 4, info + 4);
  const auto rename_counts = SyntaxHighlighter::layer_parse_counts();
  ASSERT_TRUE(md.update_edits(std::span(&rename, 1), renamed_rope));
  const auto renamed_counts = SyntaxHighlighter::layer_parse_counts();
  EXPECT_EQ(renamed_counts.parses - rename_counts.parses, 1u);
  // The old tree belongs to the rust grammar and is of no use to a json parse, hence a parse that
  // is not counted as one from an old tree.
  EXPECT_EQ(renamed_counts.from_old_tree, rename_counts.from_old_tree);
  EXPECT_EQ(il_languages(md)[0], "json");
}

// After an edit of a current tree, layers are looked for where the text
// changed only; the others stand. The result is the fresh highlighter's,
// whether the edit adds, removes, moves or renames a layer.
TEST(InjectionLayers, LayersAreLookedForWhereTheTextChanged) {
  std::string text;
  for (int i = 0; i < 40; ++i)
    text += fmt::format("/** Doc {0}. */\nfunction f{0}() {{ return {0}; }}\n", i);
  SyntaxHighlighter js = il_parsed("javascript", text);
  // Each documentation comment carries a layer, which gives forty separate places whose layers can
  // stand or be parsed again.
  ASSERT_EQ(il_languages(js).size(), 40u);
  // Language and bounds are enough to compare the layers of two highlighters; what the trees
  // contain is compared through the styles.
  const auto layer_facts = [](const SyntaxHighlighter& h) {
    std::vector<std::tuple<std::string, std::size_t, std::size_t>> facts;
    for (const InjectionLayer& layer : h.injection_layers())
      facts.emplace_back(std::string(layer.language.view()), layer.start_byte, layer.end_byte);
    return facts;
  };
  // The last field is how many layer parses the update may make. Equal styles alone would not show
  // that untouched layers were left standing.
  struct Case {
    const char* name;
    std::string from;
    std::string to;
    std::size_t parses;
  };
  // The cases build on each other: the text and the highlighter carry over from one to the next.
  // Removing a layer costs no parse, nor does shifting the layers below an inserted line; only new
  // or changed comment text does.
  const Case cases[] = {
      {"inside one comment", "Doc 7.", "Doc seven.", 1},
      {"a comment no longer documentation", "/** Doc 9.", "/* Doc 9.", 0},
      {"a new documentation comment", "function f3()", "/** New. */ function f3()", 1},
      {"a line before most of them", "function f0()", "// moved\nfunction fZero()", 0},
      {"code between comments", "return 20;", "return 20 + 1;", 0},
  };
  for (const Case& c : cases) {
    const std::size_t at = text.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.name;
    const Rope before(text);
    text.replace(at, c.from.size(), c.to);
    const Rope after(text);
    // The edit names the whole replaced string and not the smallest difference, so "Doc 7." to
    // "Doc seven." is reported as 6 old bytes and 10 new ones.
    const InputEdit edit = fendrel_base::input::input_edit(before, after, at, at + c.from.size(), at + c.to.size());
    // Read just before the update and again right after it, ahead of the fresh parse below, whose
    // forty or so layers would swamp the count.
    const auto counts = SyntaxHighlighter::layer_parse_counts();
    ASSERT_TRUE(js.update_edits(std::span(&edit, 1), after)) << c.name;
    EXPECT_EQ(SyntaxHighlighter::layer_parse_counts().parses - counts.parses, c.parses) << c.name;
    const SyntaxHighlighter fresh = il_parsed("javascript", text);
    EXPECT_EQ(layer_facts(js), layer_facts(fresh)) << c.name;
    EXPECT_EQ(il_styles(js), il_styles(fresh)) << c.name;
  }
}

// Readings of a clock frozen for its first `frozen` readings, then moving
// 1 ms at each.
struct IlClock {
  // Held through a shared pointer so that the function given to a highlighter and the test see the
  // same count, even after the function has been copied.
  std::shared_ptr<std::int64_t> readings = std::make_shared<std::int64_t>(0);
  std::int64_t frozen = 0;
  MonotonicClock clock() const {
    return [readings = readings, frozen = frozen] {
      // Counted before the comparison, so the first reading is number 1. With frozen at 3,
      // readings 1 to 3 return 0, the fourth 1 ms and the fifth 2 ms; with frozen at 0, the first
      // already returns 1 ms.
      const std::int64_t n = ++*readings;
      return std::chrono::nanoseconds(n <= frozen ? 0 : (n - frozen) * 1'000'000);
    };
  }
};

TEST(InjectionLayers, OneBudgetCoversTheMainTreeAndItsLayers) {
  // A markdown file with 300 fences, each then edited inside its content.
  const std::string text = il_fences(300, 1);
  std::string edited = text;
  std::vector<InputEdit> edits;
  {
    Rope rope(text);
    std::size_t from = 0;
    // The edits form a sequence: each is described against the text left by the one before it, so
    // the ropes advance with the loop. Offsets taken from the original text would be one byte
    // short for each earlier insertion.
    while (true) {
      const std::size_t at = edited.find("let v0", from);
      if (at == std::string::npos)
        break;
      const Rope before = rope;
      edited.insert(at + 4, "x");
      rope = Rope(edited);
      edits.push_back(fendrel_base::input::input_edit(before, rope, at + 4, at + 4, at + 5));
      from = at + 6;
    }
  }
  ASSERT_EQ(edits.size(), 300u);
  const Rope before(text);
  const Rope after(edited);
  // The main tree's part of the update: the same parse without layers.
  il_register("il_plain_md", "markdown", "");
  SyntaxHighlighter calibration = il_parsed("il_plain_md", text);
  // With the largest possible value the clock never moves, so the calibration cannot run out of
  // its budget and only counts how often the time is read.
  IlClock counting{.frozen = std::numeric_limits<std::int64_t>::max()};
  calibration.set_clock(counting.clock());
  ASSERT_TRUE(calibration.update_edits(edits, after, std::chrono::milliseconds(2)));
  const std::int64_t main_readings = *counting.readings;

  SyntaxHighlighter md = il_parsed("markdown", text);
  ASSERT_EQ(md.injection_layers().size(), 300u);
  // Time stands still for exactly as many readings as the main tree needed, so that parse finishes
  // at no cost. The 2 ms then run out within the first few readings made for the layers.
  IlClock clock{.frozen = main_readings};
  md.set_clock(clock.clock());
  EXPECT_FALSE(md.update_edits(edits, after, std::chrono::milliseconds(2)));
  // The layers' parses stopped within a few readings of the budget, not
  // once per layer.
  EXPECT_LE(*clock.readings - main_readings, 8);
  // The main tree is current; the layers stay, edited to follow the text.
  EXPECT_EQ(md.text().to_string(), edited);
  const SyntaxHighlighter fresh = il_parsed("markdown", edited);
  // The layers were not all parsed again, yet their number and bounds match the fresh ones,
  // because the edits were applied to their positions.
  ASSERT_EQ(md.injection_layers().size(), fresh.injection_layers().size());
  for (std::size_t i = 0; i < fresh.injection_layers().size(); ++i) {
    EXPECT_EQ(md.injection_layers()[i].start_byte, fresh.injection_layers()[i].start_byte) << i;
    EXPECT_EQ(md.injection_layers()[i].end_byte, fresh.injection_layers()[i].end_byte) << i;
  }
  // The next update of the same text, without a budget, finishes the work.
  md.set_clock(steady_monotonic_clock());
  // No edits are passed, since the text is already current; the call has to notice the unfinished
  // layers by itself. The real clock is restored first and no budget is given.
  EXPECT_TRUE(md.update_edits({}, after));
  EXPECT_EQ(il_styles(md), il_styles(fresh));

  // The computation alone gives nothing once its deadline passed.
  std::optional<InjectionParseData> data = fresh.injection_parse_data();
  ASSERT_TRUE(data);
  // Without earlier layers there is nothing to take over, so the computation would have to parse
  // each of them.
  data->layers.clear();
  IlClock stepping{.frozen = 0};
  data->clock = stepping.clock();
  // Both clocks come from the same IlClock and advance one shared count. The deadline starts at 0
  // with 2 ms to spend, which the third reading, at 3 ms, has passed.
  const ParseDeadline deadline{stepping.clock(), std::chrono::nanoseconds(0), std::chrono::milliseconds(2)};
  EXPECT_FALSE(SyntaxHighlighter::compute_injection_layers(std::move(*data), fresh.tree(), fresh.text(), &deadline));
  EXPECT_LE(*stepping.readings, 8);
}

// The default bounds take in the whole tree. The language and text are parsed anew on each call,
// so the cases below do not influence one another.
std::vector<FoldRange> il_folds(std::string_view language, std::string_view text, std::size_t start = 0,
                                std::size_t end = std::numeric_limits<std::size_t>::max()) {
  SyntaxHighlighter highlighter = il_parsed(language, text);
  return extract_fold_ranges_in_range(highlighter.tree(), start, end);
}

TEST(FoldRanges, NamedNodesOfThreeLinesOrMoreFoldOncePerStartLine) {
  EXPECT_TRUE(il_folds("json", "").empty());
  EXPECT_TRUE(il_folds("json", "[1, 2]").empty());
  const std::string rows = "[\n1,\n2,\n3,\n[4,\n5,\n6],\n[7,\n8]\n]\n";
  // Rows count from 0. The outer array spans rows 0 to 9 and the first inner one 4 to 6; the
  // second inner one covers only rows 7 and 8, one line short of a fold.
  EXPECT_EQ(il_folds("json", rows), (std::vector<FoldRange>{{0, 9}, {4, 6}}));
  // A function and its body starting on one row: the function's range.
  const std::string rust = "\n\n\n\n\n\n\n\n\n\nfn f() {\n    let a = 1;\n    a\n}\n";
  // Ten newlines put the function on row 10, and its body opens on the same row. One fold per
  // start line leaves a single entry.
  EXPECT_EQ(il_folds("rust", rust), (std::vector<FoldRange>{{10, 13}}));
  // Only nodes overlapping the range, and for an empty range only those
  // that strictly contain it.
  const std::size_t inner = rows.find("[4");
  EXPECT_EQ(il_folds("json", rows, inner + 1, inner + 2), (std::vector<FoldRange>{{0, 9}, {4, 6}}));
  // The inner array starts exactly at this offset and so does not strictly contain it; only the
  // outer array does. In the case above, the one-byte range over "4" lies inside both.
  EXPECT_EQ(il_folds("json", rows, inner, inner), (std::vector<FoldRange>{{0, 9}}));
  EXPECT_EQ(il_folds("json", rows, 0, 0), (std::vector<FoldRange>{}));
  EXPECT_EQ(il_folds("json", rows, rows.size(), rows.size()), (std::vector<FoldRange>{}));
  // A missing tree is a valid argument and simply has no folds.
  EXPECT_TRUE(extract_fold_ranges_in_range(nullptr, 0, 10).empty());
}

TEST(FoldRanges, DeeplyNestedArraysFoldAndStyleWithoutRecursion) {
  // Deep enough that one stack frame per nesting level would risk exhausting the stack, so a walk
  // that recursed would be likely to crash here.
  constexpr std::size_t k_depth = 50000;
  std::string text;
  text.reserve(k_depth * 4);
  for (std::size_t i = 0; i < k_depth; ++i)
    text += "[\n";
  for (std::size_t i = 0; i < k_depth; ++i)
    text += "]\n";
  SyntaxHighlighter json = il_parsed("json", text);
  const std::vector<FoldRange> folds = extract_fold_ranges_in_range(json.tree(), 0, text.size());
  ASSERT_FALSE(folds.empty());
  // Each level adds one opening and one closing line, 100,000 in all, so the last bracket stands
  // on row 99,999.
  EXPECT_EQ(folds.front(), (FoldRange{0, 2 * k_depth - 1}));
  const std::vector<HighlightedRange> styles = json.styles({0, text.size()}, IlNames());
  ASSERT_FALSE(styles.empty());
  EXPECT_EQ(styles.back().range.end, text.size());
}

// Random edits of documents with embedded languages, some only edited
// along (edit_tree), some parsed within a tiny budget: styles always cover
// the text, folds return, and a final update matches a fresh highlighter.
TEST(InjectionLayers, RandomEditsOfEmbeddingDocumentsEndAsAFreshHighlighter) {
  // Mostly delimiters, which open and close embedded regions when dropped at random places. The
  // empty piece makes a step a plain deletion, and "é" brings in a two-byte character.
  const std::vector<std::string> pieces = {"```", "`",  "\n", "<script>", "</script>", "*",  "[",  "](",
                                           "é",   "",   "/**", "*/",       "<?php",     "?>", "{",  "}"};
  for (const char* language : {"markdown", "html", "javascript", "svelte", "php"}) {
    // Seeded again for each language. The edits depend only on the text and on these numbers, so
    // all languages go through the same sequence, and a failing step can be repeated.
    std::mt19937 random(7);
    std::string text =
        "# T\n\n```rust\nfn a() {}\n```\n<script>let a = `x`;</script>\n/** doc */\n<?php echo 1; ?>\n*a* `b` [c](d)\n";
    SyntaxHighlighter highlighter = il_parsed(language, text);
    for (int step = 0; step < 400; ++step) {
      const Rope before(text);
      // The start is rounded down and the end up to a character boundary, so that a replacement
      // never cuts a character in half. The modulus is the size plus one, which allows an
      // insertion at the very end and also works on an empty text.
      const std::size_t start = before.floor_boundary(random() % (text.size() + 1));
      const std::size_t end = before.ceil_boundary(std::min(text.size(), start + random() % 8));
      const std::string& piece = pieces[random() % pieces.size()];
      text.replace(start, end - start, piece);
      const Rope after(text);
      const InputEdit edit = fendrel_base::input::input_edit(before, after, start, end, start + piece.size());
      // Every third step only moves the existing tree along, so the styles below are also asked of
      // a tree that has not been parsed for the current text.
      if (step % 3 == 0) {
        highlighter.edit_tree(edit, after);
      } else {
        // Steps such as 5, 10 and 20 get 20 microseconds; 15 does not, because the branch above
        // takes it. The update may stop early, which is why its result is ignored and only
        // coverage is checked.
        const std::optional<std::chrono::nanoseconds> budget =
            step % 5 == 0 ? std::optional(std::chrono::nanoseconds(20000)) : std::nullopt;
        highlighter.update_edits(std::span(&edit, 1), after, budget);
      }
      const std::vector<HighlightedRange> styles = il_styles(highlighter);
      ASSERT_EQ(styles.back().range.end, text.size()) << language << " step " << step;
      (void)extract_fold_ranges_in_range(highlighter.tree(), 0, text.size());
    }
    // One update without a budget has to make up for all skipped and interrupted parses before the
    // comparison.
    EXPECT_TRUE(highlighter.update_edits({}, Rope(text)));
    EXPECT_EQ(il_styles(highlighter), il_styles(il_parsed(language, text))) << language;
  }
}

// ---------------------------------------------------------------------------
// Seeded edits

// A 300-line TypeScript file of documented functions, template literals
// and classes.
std::string il_typescript() {
  std::string text;
  for (int i = 0; text.size() < 9000 || std::ranges::count(text, '\n') < 300; ++i) {
    text += fmt::format(
        "/**\n * Adds {0} to a value.\n * @param value the start\n */\nexport function add{0}(value: number): string {{\n"
        "  const label = `sum ${{value + {0}}}`;\n  return label;\n}}\n\n",
        i);
  }
  // The loop above adds nine lines at a time and runs until both the byte and the line minimum are
  // met, so it overshoots; this copy stops right after the 300th newline.
  std::string kept;
  std::size_t lines = 0;
  for (char c : text) {
    kept += c;
    if (c == '\n' && ++lines == 300)
      break;
  }
  return kept;
}

// Replaces `text[start, end)` with `insert` in both the string and the
// highlighter, as the editor hands it over.
void il_apply(SyntaxHighlighter& highlighter, std::string& text, std::size_t start, std::size_t end,
              std::string_view insert) {
  // The old rope must be taken before the string changes, because the edit is described from both
  // versions. Text and highlighter have to change together, since callers compute their next
  // offsets from the string.
  const Rope before(text);
  text.replace(start, end - start, insert);
  const Rope after(text);
  const InputEdit edit = fendrel_base::input::input_edit(before, after, start, end, start + insert.size());
  highlighter.update_edits(std::span(&edit, 1), after);
}

// Every edit is checked where it landed; the whole text against a fresh
// highlighter every 50 edits and after the last (a fresh parse of the file
// per edit would cost a minute under AddressSanitizer).
TEST(SeededEdits, WellFormedEditsKeepTheStylesOfAFreshHighlighter) {
  // Whole statements and identifiers, so the file stays well-formed.
  const std::vector<std::string> statements = {
      "  const extra = `tick ${value}`;\n", "  /** inner doc */\n", "  let count = value * 2;\n",
      "  if (value > 1) { return `${value}`; }\n", "  // plain comment\n"};
  const std::vector<std::string> identifiers = {"alpha", "beta", "gammaDelta", "x", "résumé"};
  std::mt19937 random(96);
  std::string text = il_typescript();
  SyntaxHighlighter highlighter = il_parsed("typescript", text);
  const std::string anchor = "  return label;\n";
  for (int step = 0; step < 2000; ++step) {
    // Searching from a random offset picks a random function. Past the last anchor the search
    // finds nothing and starts again from the top. The removals below never delete an anchor line,
    // so one is left at each step.
    std::size_t at = text.find(anchor, std::uniform_int_distribution<std::size_t>(0, text.size() - 1)(random));
    if (at == std::string::npos)
      at = text.find(anchor);
    ASSERT_NE(at, std::string::npos);
    std::size_t changed_end = at;
    switch (random() % 3) {
      case 0: {
        const std::string& statement = statements[random() % statements.size()];
        il_apply(highlighter, text, at, at, statement);
        changed_end = at + statement.size();
        break;
      }
      case 1: {
        const std::string& name = identifiers[random() % identifiers.size()];
        // The step number makes each declared name unique, as in "let alpha17 = alpha;". "résumé"
        // makes byte offsets differ from character counts.
        const std::string statement = fmt::format("  let {0}{1} = {0};\n", name, step);
        il_apply(highlighter, text, at, at, statement);
        changed_end = at + statement.size();
        break;
      }
      default: {
        // Remove the statement line just before the anchor, if one stands there.
        const std::size_t line = at == 0 ? std::string::npos : text.rfind('\n', at - 1 == 0 ? 0 : at - 2);
        // The byte before the anchor is the previous line's own newline, so the search starts one
        // byte further back. In "a;\nb;\n" with the anchor at 6, it finds the newline at 2, and
        // the line to remove starts at 3.
        const std::size_t start = line == std::string::npos ? 0 : line + 1;
        const std::string previous = text.substr(start, at - start);
        // The extracted line keeps its newline, as the listed statements do, so whole lines are
        // compared. Only lines of the kinds this test inserts are removed; the original "const
        // label" line fails both checks and stays.
        if (previous.starts_with("  let ") || std::ranges::find(statements, previous) != statements.end())
          il_apply(highlighter, text, start, at, "");
        break;
      }
    }
    ASSERT_EQ(highlighter.text().to_string(), text);
    const std::size_t window_start = at > 80 ? at - 80 : 0;
    const std::vector<HighlightedRange> local =
        highlighter.styles({window_start, std::min(text.size(), changed_end + 80)}, IlNames());
    ASSERT_FALSE(local.empty()) << step;
    // The step after each fiftieth edit relies on the highlighter's own state, so a wrong style
    // left behind by any edit still shows at the next full comparison, unless a later edit has
    // repaired it.
    if (step % 50 == 0 || step == 1999) {
      ASSERT_EQ(il_styles(highlighter), il_styles(il_parsed("typescript", text))) << "step " << step;
    }
  }
}

// Random byte edits: the segments around each edit, and of the whole text
// every 20 edits, stay contiguous, cover what was asked and lie on character
// boundaries.
TEST(SeededEdits, RandomByteEditsKeepSegmentsContiguousOnCharacterBoundaries) {
  std::mt19937 random(1996);
  std::string text = il_typescript();
  SyntaxHighlighter highlighter = il_parsed("typescript", text);
  const std::vector<std::string> pieces = {"{", "}", "`", "/*", "*/", "\"", "é", "日本", "\n", "${", "x", ""};
  for (int step = 0; step < 2000; ++step) {
    const Rope rope(text);
    std::size_t start = rope.floor_boundary(random() % (text.size() + 1));
    std::size_t end = rope.ceil_boundary(std::min(text.size(), start + random() % 6));
    const std::string& piece = pieces[random() % pieces.size()];
    // Unlike in the test before, the pieces may leave comments, strings and templates open, so the
    // shape of the segments is checked and not their colours.
    il_apply(highlighter, text, start, end, piece);
    const std::size_t n = text.size();
    const bool whole = step % 20 == 0 || step == 1999;
    const Rope edited(text);
    // Sixty bytes on either side of the edit, rounded outwards to character boundaries of the new
    // text. The old rope would not do for this, because the offsets behind the edit have moved.
    const ByteRange asked = whole ? ByteRange{0, n}
                                  : ByteRange{edited.floor_boundary(start > 60 ? start - 60 : 0),
                                              edited.ceil_boundary(std::min(n, start + piece.size() + 60))};
    const std::vector<HighlightedRange> segments = highlighter.styles(asked, IlNames());
    ASSERT_FALSE(segments.empty());
    ASSERT_EQ(segments.front().range.start, asked.start) << step;
    ASSERT_EQ(segments.back().range.end, asked.end) << step;
    const Rope now(text);
    for (std::size_t i = 0; i < segments.size(); ++i) {
      // Empty segments are allowed only where the asked range is itself empty, as it is once the
      // edits have removed all of the text.
      ASSERT_TRUE(asked.start == asked.end || segments[i].range.start < segments[i].range.end) << step;
      // Checking the starts is enough: each segment's end equals the next one's start, and the
      // last end equals the end of the asked range, which is a boundary already.
      ASSERT_TRUE(now.is_char_boundary(segments[i].range.start)) << step;
      if (i > 0) {
        ASSERT_EQ(segments[i - 1].range.end, segments[i].range.start) << step;
      }
    }
  }
}

}  // namespace
}  // namespace fendrel_component::highlighter
