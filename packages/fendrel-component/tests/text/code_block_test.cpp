// Code-block highlighting: one highlighter per language name and thread,
// names that resolve to nothing sharing one plain entry, the four shared
// functions per thread and their generation, streamed blocks parsed as
// appends, huge blocks shown plain, and the compatibility text view's
// choice of function.
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/testing/pointer_fixture.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel_base/text/document.h"
#include "fendrel_base/text/state.h"
#include "fendrel_base/text/text_view.h"
#include "fendrel_component/highlighter/languages.h"
#include "fendrel_component/highlighter/registry.h"
#include "fendrel_component/text/code_block.h"
#include "fendrel_component/text/compat.h"
#include "fendrel_component/theme/theme.h"

namespace fendrel_component::text {
namespace {

using fendrel::HighlightedRange;
using fendrel::HighlightStyle;
using fendrel::SharedString;
using highlighter::HighlightTheme;
using highlighter::LanguageRegistry;

std::vector<HighlightedRange> code_block_ranges(std::optional<std::string> language, const std::string& code) {
  std::optional<SharedString> name;
  if (language)
    name = SharedString(*language);
  return highlight_code_block(HighlightTheme::default_light(), name, SharedString(code));
}

// In order, without gaps or overlaps, from 0 to `length`.
void code_block_expect_covering(const std::vector<HighlightedRange>& ranges, std::size_t length) {
  ASSERT_FALSE(ranges.empty());
  std::size_t at = 0;
  for (const HighlightedRange& range : ranges) {
    EXPECT_EQ(range.range.start, at);
    EXPECT_GT(range.range.end, range.range.start);
    at = range.range.end;
  }
  EXPECT_EQ(at, length);
}

std::vector<HighlightedRange> code_block_plain(std::size_t length) {
  return {HighlightedRange{{0, length}, HighlightStyle{}}};
}

// Each case in a thread of its own, so the thread's caches start empty.
template <class F>
void on_fresh_thread(F&& f) {
  std::thread thread(std::forward<F>(f));
  thread.join();
}

TEST(CodeBlockHighlighting, NamesAliasesAndBlocksWithoutALanguage) {
  on_fresh_thread([] {
    const std::string code = "const x: number = 1; // one";
    EXPECT_TRUE(code_block_ranges(std::nullopt, code).empty()) << "no language, no ranges";
    const std::vector<HighlightedRange> ts = code_block_ranges("ts", code);
    const std::vector<HighlightedRange> typescript = code_block_ranges("typescript", code);
    EXPECT_EQ(ts, typescript);
    EXPECT_GT(ts.size(), 1u);
    code_block_expect_covering(ts, code.size());
    EXPECT_EQ(code_block_cache_counts().named, 2u) << "two names, two highlighters";
    EXPECT_EQ(code_block_highlighter_language("ts"), SharedString("typescript"));
    EXPECT_EQ(code_block_highlighter_language("typescript"), SharedString("typescript"));

    // The registry is case-sensitive: "JS" is no language.
    const std::string js = "let a = 1;";
    EXPECT_EQ(code_block_ranges("JS", js), code_block_plain(js.size()));
    EXPECT_EQ(code_block_cache_counts().named, 2u);
    EXPECT_TRUE(code_block_cache_counts().plain);
  });
}

TEST(CodeBlockHighlighting, TheSameBlockTwiceAndALongThenAShortBlock) {
  on_fresh_thread([] {
    const std::string long_code = "fn main() {\n    let s = \"a long string\";\n    println!(\"{s}\");\n}\n";
    const std::vector<HighlightedRange> first = code_block_ranges("rust", long_code);
    EXPECT_EQ(code_block_ranges("rust", long_code), first);
    const std::string short_code = "let x = 1;";
    const std::vector<HighlightedRange> shorter = code_block_ranges("rust", short_code);
    code_block_expect_covering(shorter, short_code.size());
    EXPECT_EQ(code_block_ranges("rust", long_code), first);
  });
}

// A block streamed piece by piece is parsed as appends and ends as the
// one-shot result; each step covers its code without gaps.
TEST(CodeBlockHighlighting, AStreamedBlockEqualsTheOneShotResult) {
  const std::string code =
      "```rust\nfn f() {}\n```\n\n# Title\n\nSome *text* with `code`.\n\n```python\ndef g():\n    return 1\n```\n"
      "- item\n- item two\n";
  std::vector<HighlightedRange> one_shot;
  on_fresh_thread([&] { one_shot = code_block_ranges("markdown", code); });
  on_fresh_thread([&] {
    for (std::size_t end = 3; end < code.size(); end += 7)
      code_block_expect_covering(code_block_ranges("markdown", code.substr(0, end)), end);
    EXPECT_EQ(code_block_ranges("markdown", code), one_shot);
    const CodeBlockCacheCounts counts = code_block_cache_counts();
    EXPECT_EQ(counts.replacements, 1u) << "only the first piece replaces the (empty) text";
    EXPECT_GE(counts.appends, code.size() / 7 - 1);
  });
  on_fresh_thread([&] {
    // Rust, where a later piece changes what an earlier one meant.
    const std::string rust = "fn main() {\n    let s = \"a /* not a comment */ b\";\n}\n/* a comment */\n";
    std::vector<HighlightedRange> whole;
    std::thread([&] { whole = code_block_ranges("rust", rust); }).join();
    for (std::size_t end = 1; end < rust.size(); ++end)
      code_block_expect_covering(code_block_ranges("rust", rust.substr(0, end)), end);
    EXPECT_EQ(code_block_ranges("rust", rust), whole);
  });
}

TEST(CodeBlockHighlighting, ABlockOverOneMebibyteIsOnePlainRange) {
  on_fresh_thread([] {
    std::string code;
    while (code.size() <= k_code_block_highlight_limit)
      code += "fn f() { let a = 1; }\n";
    EXPECT_EQ(code_block_ranges("rust", code), code_block_plain(code.size()));
    EXPECT_EQ(code_block_cache_counts().named, 0u) << "nothing parsed";
    // At the limit the block goes through its highlighter (plain text here,
    // which parses nothing); one byte more does not.
    const std::string at_limit(k_code_block_highlight_limit, 'a');
    EXPECT_EQ(code_block_ranges("text", at_limit), code_block_plain(at_limit.size()));
    EXPECT_EQ(code_block_cache_counts().named, 1u);
    const std::uint64_t replaced = code_block_cache_counts().replacements;
    EXPECT_EQ(code_block_ranges("text", at_limit + "b"), code_block_plain(at_limit.size() + 1));
    EXPECT_EQ(code_block_cache_counts().replacements, replaced);
  });
}

// Thousands of fence names that resolve to nothing share one plain entry
// and are reported a bounded number of times; empty and non-UTF-8 names too.
TEST(CodeBlockHighlighting, UnknownNamesShareOnePlainEntry) {
  fendrel::testing::TestAppContext cx;
  on_fresh_thread([] {
    for (int i = 0; i < 3000; ++i) {
      const std::string name = "lang-" + std::to_string(i);
      EXPECT_EQ(code_block_ranges(name, "a b"), code_block_plain(3));
    }
    EXPECT_EQ(code_block_ranges("", "a"), code_block_plain(1));
    EXPECT_EQ(code_block_ranges("\xff\xfe", "ab"), code_block_plain(2));
    EXPECT_EQ(code_block_ranges(std::string(100000, 'q'), "abc"), code_block_plain(3));
    const CodeBlockCacheCounts counts = code_block_cache_counts();
    EXPECT_EQ(counts.named, 0u);
    EXPECT_TRUE(counts.plain);
  });
  const std::vector<std::string> warnings =
      cx.logs().messages(fendrel::LogLevel::Warn, highlighter::k_highlighter_log_target);
  EXPECT_LE(warnings.size(), 258u);
  EXPECT_GE(warnings.size(), 2u);
  for (const std::string& warning : warnings)
    EXPECT_LT(warning.size(), 200u) << "names are cut";
}

// A language whose query does not compile is shown plain, reported once.
TEST(CodeBlockHighlighting, ALanguageWhoseQueryFailsIsPlainWithOneLine) {
  fendrel::testing::TestAppContext cx;
  highlighter::registry::LanguageConfig broken = highlighter::Language{highlighter::Language::Rust}.config();
  broken.name = SharedString("broken-rust");
  broken.highlights = SharedString("(((");
  LanguageRegistry::singleton().register_language("broken-rust", broken);
  on_fresh_thread([] {
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ(code_block_ranges("broken-rust", "fn f() {}"), code_block_plain(9));
  });
  EXPECT_EQ(cx.logs().messages(fendrel::LogLevel::Warn, highlighter::k_highlighter_log_target).size(), 1u);
}

// A name that first fell back and is registered later gets a highlighter
// of its own at its next block.
TEST(CodeBlockHighlighting, ANameRegisteredLaterIsRebuilt) {
  on_fresh_thread([] {
    const std::string code = "let a = 1;";
    EXPECT_EQ(code_block_ranges("later-js", code), code_block_plain(code.size()));
    LanguageRegistry::singleton().register_language("later-js",
                                                    highlighter::Language{highlighter::Language::Javascript}.config());
    EXPECT_GT(code_block_ranges("later-js", code).size(), 1u);
    EXPECT_EQ(code_block_highlighter_language("later-js"), SharedString("javascript"));
  });
}

std::shared_ptr<const HighlightTheme> code_block_theme() {
  return std::make_shared<const HighlightTheme>(*HighlightTheme::default_light());
}

// Four functions per thread, oldest evicted first however recently used; a
// new generation hands out new ones; every component function is new.
TEST(CodeBlockHighlighting, SharedFunctionsPerThemeAndGeneration) {
  on_fresh_thread([] {
    const std::uint64_t generation = LanguageRegistry::singleton().generation();
    const std::shared_ptr<const HighlightTheme> themes[] = {code_block_theme(), code_block_theme(), code_block_theme(),
                                                            code_block_theme(), code_block_theme()};
    std::shared_ptr<const CodeHighlighter> made[4];
    for (int i = 0; i < 4; ++i)
      made[i] = shared_code_block_highlighter_at(generation, themes[i]);
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(shared_code_block_highlighter_at(generation, themes[i]), made[i]);
    EXPECT_NE(shared_code_block_highlighter_at(generation, code_block_theme()), made[0])
        << "an equal theme is not the same theme";
    // That fifth theme evicted the first, though the first was used last
    // but three; the others stay.
    EXPECT_NE(shared_code_block_highlighter_at(generation, themes[0]), made[0]);
    EXPECT_EQ(shared_code_block_highlighter_at(generation, themes[3]), made[3]);

    LanguageRegistry::singleton().register_language(
        "generation-probe", highlighter::Language{highlighter::Language::Javascript}.config());
    const std::uint64_t next = LanguageRegistry::singleton().generation();
    ASSERT_NE(next, generation);
    EXPECT_NE(shared_code_block_highlighter_at(next, themes[3]), made[3]);

    // The function itself: the theme's colours over the block's code.
    const fendrel_base::text::CodeBlock block(SharedString("fn f() {}"), SharedString("rust"), std::nullopt);
    EXPECT_EQ((*made[3])(block), highlight_code_block(themes[3], SharedString("rust"), SharedString("fn f() {}")));
  });
}

// The compatibility text view: a style on the default light theme (that
// very object) leaves the view's function alone; another theme gets the
// thread's shared function for it, the same one frame after frame, and a
// new one after a registration.
TEST(CodeBlockHighlighting, TheTextViewTakesTheSharedFunctionOfAnotherTheme) {
  std::optional<fendrel::Entity<fendrel_base::text::text_view::TextViewState>> state;
  style::TextViewStyle chosen;
  chosen.highlight_theme = code_block_theme();
  fendrel::testing::PointerWindow w([&](fendrel::Window&, fendrel::App& app) -> fendrel::AnyElement {
    if (!app.has_global<theme::Theme>())
      theme::init(app);
    if (!state)
      return fendrel::into_any_element(fendrel::div());
    return fendrel::into_any_element(compat::TextView(*state).style(chosen));
  });
  state = w.cx.update([&](fendrel::App& app) {
    return app.new_entity<fendrel_base::text::text_view::TextViewState>(
        [&](fendrel::Context<fendrel_base::text::text_view::TextViewState>& cx) {
          return fendrel_base::text::text_view::TextViewState(false, "```rust\nfn main() {}\n```\n", cx);
        });
  });
  w.frame();
  auto hook = [&] {
    return w.cx.update([&](fendrel::App& app) { return state->read(app).callbacks().code_highlighter; });
  };
  const std::shared_ptr<const CodeHighlighter> first = hook();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, shared_code_block_highlighter_at(LanguageRegistry::singleton().generation(), chosen.highlight_theme));
  w.frame();
  EXPECT_EQ(hook(), first) << "the same function every frame";
  LanguageRegistry::singleton().register_language("view-probe",
                                                  highlighter::Language{highlighter::Language::Javascript}.config());
  w.frame();
  EXPECT_NE(hook(), first);

  chosen.highlight_theme = HighlightTheme::default_light();
  w.frame();
  w.cx.update([&](fendrel::App& app) {
    const auto& defaults = app.global<fendrel_base::text::text_view::TextViewDefaults>();
    EXPECT_EQ(state->read(app).callbacks().code_highlighter, defaults.code_highlighter);
  });
}

// Every synchronisation of the theme installs a new function for the
// theme's current highlight theme.
TEST(CodeBlockHighlighting, EachThemeSynchronisationInstallsANewFunction) {
  fendrel::testing::TestAppContext cx;
  cx.update([](fendrel::App& app) { theme::init(app); });
  const auto installed = [&] {
    return cx.update([](fendrel::App& app) {
      return app.global<fendrel_base::text::text_view::TextViewDefaults>().code_highlighter;
    });
  };
  const std::shared_ptr<const CodeHighlighter> first = installed();
  ASSERT_NE(first, nullptr);
  cx.update([](fendrel::App& app) { theme::Theme::sync_base(app); });
  const std::shared_ptr<const CodeHighlighter> second = installed();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  const fendrel_base::text::CodeBlock block(SharedString("fn f() {}"), SharedString("rust"), std::nullopt);
  EXPECT_EQ((*second)(block),
            highlight_code_block(HighlightTheme::default_light(), SharedString("rust"), SharedString("fn f() {}")));
}

}  // namespace
}  // namespace fendrel_component::text
