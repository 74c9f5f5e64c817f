// The code editor's highlighter adapter on the test platform, with the
// virtual clock and the test dispatcher: the synchronous path up to the size
// limit and the background path past it, the quiet time that folds a burst
// of misses into one parse, cancellation by a later synchronous parse and by
// closing the editor, stale results, folding, and the factory.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "editor_fixture.h"
#include "fendrel_component/highlighter/input_adapter.h"
#include "fendrel_component/highlighter/registry.h"
#include "fendrel_component/highlighter/theme.h"

namespace fendrel_component::highlighter {
namespace {

using namespace std::chrono_literals;
using editor_testing::EditorHarness;
using editor_testing::EditorState;
using fendrel::Context;
using fendrel::Window;

// Small limits, so small texts show both paths; a budget no parse of them
// reaches on a loaded machine.
InputHighlighterSettings adapter_settings(std::size_t limit = 256) {
  InputHighlighterSettings settings;
  settings.sync_limit = limit;
  settings.sync_budget = 10s;
  return settings;
}

// A Rust text of exactly `bytes` bytes (at least 16): a function, then a
// comment that fills up.
std::string adapter_rust(std::size_t bytes) {
  std::string text = "fn main() {}\n//";
  text.resize(bytes, 'x');
  return text;
}

fendrel::HighlightStyle adapter_style_at(TreeSitterInputHighlighter& adapter, std::size_t offset) {
  const HighlightThemeResolver resolver(HighlightTheme::default_light());
  for (const fendrel::HighlightedRange& range : adapter.styles({offset, offset + 1}, resolver)) {
    if (range.range.start <= offset && offset < range.range.end)
      return range.style;
  }
  return {};
}

fendrel::HighlightStyle adapter_keyword_style() {
  return HighlightThemeResolver(HighlightTheme::default_light()).style("keyword").value_or(fendrel::HighlightStyle{});
}

// An editor over `text` with the adapter made by the first edit: the text
// set without it, then one character typed at the end.
struct AdapterEditor {
  explicit AdapterEditor(const std::string& text, InputHighlighterSettings settings = adapter_settings(),
                         std::string_view language = "rust")
      : editor(language) {
    editor.use_factory(input_highlighter_factory(settings));
    editor.set_value(text.substr(0, text.size() - 1));
    editor.caret(text.size() - 1);
    editor.type(text.substr(text.size() - 1));
  }
  TreeSitterInputHighlighter& adapter() { return *editor.adapter(); }
  const SyntaxHighlighter& syntax() { return adapter().highlighter()->borrow().get(); }

  EditorHarness editor;
};

TEST(InputAdapter, TheDefaultSettingsAreTheTypingLimits) {
  const InputHighlighterSettings settings;
  EXPECT_EQ(settings.sync_limit, 262144u);
  EXPECT_EQ(settings.sync_budget, 2ms);
  EXPECT_EQ(settings.quiet, 150ms);
}

// At the limit the edit is parsed at once; one byte above, the tree only
// moves along and a parse of the last text starts after the quiet time.
TEST(InputAdapter, AtTheLimitTheEditIsParsedAtOnceAndOneByteAboveInTheBackground) {
  {
    AdapterEditor at(adapter_rust(256));
    const BackgroundParseCounts before = background_parse_counts();
    ASSERT_NE(at.editor.adapter(), nullptr);
    EXPECT_FALSE(at.adapter().parse_pending());
    EXPECT_EQ(at.syntax().text().len(), 256u);
    ASSERT_NE(at.syntax().tree(), nullptr);
    EXPECT_EQ(ts_node_end_byte(ts_tree_root_node(at.syntax().tree())), 256u);
    at.editor.cx.advance_clock(1s);
    EXPECT_EQ(background_parse_counts().started, before.started);
    EXPECT_EQ(adapter_style_at(at.adapter(), 0), adapter_keyword_style());
  }
  {
    const BackgroundParseCounts before = background_parse_counts();
    AdapterEditor above(adapter_rust(257));
    EXPECT_TRUE(above.adapter().parse_pending());
    EXPECT_EQ(above.adapter().fold_ranges(above.editor.state().text()), std::vector<FoldRange>{})
        << "no tree before the first parse";
    above.editor.cx.advance_clock(149ms);
    EXPECT_EQ(background_parse_counts().started, before.started) << "the quiet time is not over";
    EXPECT_TRUE(above.adapter().parse_pending());
    const int notified = above.editor.notifications;
    above.editor.cx.advance_clock(1ms);
    EXPECT_EQ(background_parse_counts().started, before.started + 1);
    EXPECT_EQ(background_parse_counts().finished, before.finished + 1);
    EXPECT_FALSE(above.adapter().parse_pending());
    EXPECT_GT(above.editor.notifications, notified) << "the result redraws the editor";
    ASSERT_NE(above.syntax().tree(), nullptr);
    EXPECT_EQ(ts_node_end_byte(ts_tree_root_node(above.syntax().tree())), 257u);
    EXPECT_EQ(adapter_style_at(above.adapter(), 0), adapter_keyword_style());
  }
}

// Several misses within the quiet time give one background parse, of the
// last text; the tree moved along with each edit meanwhile.
TEST(InputAdapter, MissesWithinTheQuietTimeGiveOneParseOfTheLastText) {
  AdapterEditor editor(adapter_rust(300));
  const BackgroundParseCounts before = background_parse_counts();
  editor.editor.caret(0);
  for (const char* typed : {"f", "n", " a(){}\n"}) {
    editor.editor.type(typed);
    editor.editor.cx.advance_clock(50ms);
  }
  EXPECT_EQ(background_parse_counts().started, before.started);
  editor.editor.cx.advance_clock(100ms);
  EXPECT_EQ(background_parse_counts().started, before.started + 1);
  EXPECT_EQ(background_parse_counts().finished, before.finished + 1);
  EXPECT_EQ(editor.syntax().text().to_string(), editor.editor.text());
  EXPECT_EQ(adapter_style_at(editor.adapter(), 0), adapter_keyword_style()) << "the new \"fn\" is a keyword";
  editor.editor.cx.advance_clock(1s);
  EXPECT_EQ(background_parse_counts().started, before.started + 1);
}

// A synchronous success cancels a waiting parse: its flag is set and it
// never runs.
TEST(InputAdapter, ASynchronousSuccessCancelsTheWaitingParse) {
  AdapterEditor editor(adapter_rust(300));
  std::shared_ptr<const std::atomic<bool>> flag = editor.adapter().last_cancellation_flag();
  ASSERT_NE(flag, nullptr);
  EXPECT_FALSE(flag->load());
  const BackgroundParseCounts before = background_parse_counts();
  editor.editor.edit({{{20, 300}, ""}});
  EXPECT_TRUE(flag->load()) << "dropping the task set the flag";
  EXPECT_FALSE(editor.adapter().parse_pending());
  EXPECT_EQ(editor.adapter().last_cancellation_flag(), nullptr);
  editor.editor.cx.advance_clock(1s);
  EXPECT_EQ(background_parse_counts().started, before.started);
  EXPECT_EQ(editor.syntax().text().len(), 20u);
}

// A parse that is already running when the flag is set yields nothing,
// whether the flag stops it early or it ends first.
TEST(InputAdapter, ARunningParseStopsOnItsFlag) {
  std::string text;
  while (text.size() < 400000)
    text += "fn f(a: u32) -> u32 { let b = a * 2; b + 1 }\n";
  BackgroundParse job;
  job.language = fendrel::SharedString("rust");
  job.text = Rope(text);
  std::shared_ptr<std::atomic<bool>> flag = job.cancelled;
  std::optional<BackgroundParseResult> result;
  std::thread worker([&result, job = std::move(job)]() mutable { result = run_background_parse(std::move(job)); });
  flag->store(true);
  worker.join();
  EXPECT_FALSE(result.has_value());

  BackgroundParse unknown;
  unknown.language = fendrel::SharedString("no such language");
  unknown.text = Rope("x");
  EXPECT_FALSE(run_background_parse(std::move(unknown)).has_value()) << "no parser, no result";
}

// A result whose text is no longer the highlighter's is dropped, and the
// apply step tells the texts apart without reading their bytes when their
// lengths differ or they are one snapshot.
TEST(InputAdapter, AStaleResultIsDroppedAndTheTextsAreComparedCheaply) {
  AdapterEditor editor(adapter_rust(300));
  const std::uint64_t compared = background_parse_counts().content_comparisons;
  {
    // The highlighter's text changes behind the adapter's back.
    auto syntax = editor.adapter().highlighter()->borrow_mut();
    const Rope shorter(editor.editor.text().substr(0, 299));
    InputEdit edit;
    edit.start_byte = 299;
    edit.old_end_byte = 300;
    edit.new_end_byte = 299;
    edit.start_position = {1, 286};
    edit.old_end_position = {1, 287};
    edit.new_end_position = {1, 286};
    syntax->edit_tree(edit, shorter);
  }
  const TSTree* before = editor.syntax().tree();
  const BackgroundParseCounts counts = background_parse_counts();
  editor.editor.cx.advance_clock(150ms);
  EXPECT_EQ(background_parse_counts().finished, counts.finished + 1);
  EXPECT_EQ(editor.syntax().tree(), before) << "the new tree was dropped";
  EXPECT_EQ(background_parse_counts().content_comparisons, compared) << "lengths differ: no bytes read";

  // The usual case: the parsed text is the highlighter's own snapshot.
  editor.editor.type("y");
  editor.editor.cx.advance_clock(150ms);
  EXPECT_NE(editor.syntax().tree(), before);
  EXPECT_EQ(background_parse_counts().content_comparisons, compared);
}

// An empty batch changes nothing and leaves the scheduled parse in place;
// a batch of thousands of edits is one update.
TEST(InputAdapter, AnEmptyBatchChangesNothingAndABurstIsOneBatch) {
  AdapterEditor editor(adapter_rust(300));
  std::shared_ptr<const std::atomic<bool>> flag = editor.adapter().last_cancellation_flag();
  editor.editor.run([&](EditorState& s, Window& w, Context<EditorState>& cx) {
    auto slot = s.layout_mode().code_editor()->highlighter->borrow_mut();
    (*slot)->update_batch({}, s.text(), true, w, cx);
  });
  EXPECT_TRUE(editor.adapter().parse_pending());
  EXPECT_EQ(editor.adapter().last_cancellation_flag(), flag);
  EXPECT_FALSE(flag->load());

  // 2,000 carets each typing one character: one batch, one parse.
  std::string lines;
  for (int i = 0; i < 2000; ++i)
    lines += "x\n";
  AdapterEditor burst(lines + "\n", adapter_settings(1 << 20));
  std::vector<fendrel_base::input::Replacement> edits;
  for (std::size_t i = 0; i < 2000; ++i)
    edits.push_back({{2 * i, 2 * i}, "y"});
  const BackgroundParseCounts before = background_parse_counts();
  burst.editor.edit(edits);
  EXPECT_FALSE(burst.adapter().parse_pending());
  EXPECT_EQ(burst.syntax().text().len(), lines.size() + 1 + 2000);
  EXPECT_EQ(ts_node_end_byte(ts_tree_root_node(burst.syntax().tree())), lines.size() + 1 + 2000);
  EXPECT_EQ(background_parse_counts().started, before.started);
}

// Above the limit a batch moves the tree along edit by edit, each from the
// text before it to the one after it, so the tree survives for the
// background parse to start from.
TEST(InputAdapter, ABatchAboveTheLimitMovesTheTreeAlong) {
  AdapterEditor editor(adapter_rust(300));
  editor.editor.cx.advance_clock(150ms);
  ASSERT_NE(editor.syntax().tree(), nullptr);
  editor.editor.edit({{{2, 2}, "a"}, {{20, 20}, "bb"}, {{200, 200}, "ccc"}});
  EXPECT_TRUE(editor.adapter().parse_pending());
  ASSERT_NE(editor.syntax().tree(), nullptr) << "not dropped as a contradicting edit";
  EXPECT_EQ(ts_node_end_byte(ts_tree_root_node(editor.syntax().tree())), 306u) << "moved along by all three";
  EXPECT_EQ(editor.syntax().text().to_string(), editor.editor.text());
  editor.editor.cx.advance_clock(150ms);
  EXPECT_FALSE(editor.adapter().parse_pending());
  EXPECT_EQ(ts_node_end_byte(ts_tree_root_node(editor.syntax().tree())), 306u);
}

// With folding off a background parse still installs its tree and redraws,
// and hands no fold ranges; with folding on they reach the fold map.
TEST(InputAdapter, FoldingOffStillInstallsTheTreeAndHandsNoFolds) {
  const std::string text = "fn main() {\n    let a = 1;\n    let b = 2;\n}\n//" + std::string(300, 'x');
  for (const bool folding : {false, true}) {
    EditorHarness editor("rust");
    editor.run([&](EditorState& s, Window&, Context<EditorState>&) { s.layout_mode().code_editor()->folding = folding; });
    editor.use_factory(input_highlighter_factory(adapter_settings()));
    editor.set_value(text);
    editor.caret(text.size());
    editor.type("x");
    ASSERT_NE(editor.adapter(), nullptr);
    EXPECT_TRUE(editor.adapter()->parse_pending());
    const int notified = editor.notifications;
    editor.cx.advance_clock(150ms);
    EXPECT_GT(editor.notifications, notified);
    EXPECT_EQ(ts_node_end_byte(ts_tree_root_node(editor.adapter()->highlighter()->borrow()->tree())),
              text.size() + 1);
    const auto shown = editor.state().display_map().fold_map().candidates();
    const std::vector<FoldRange> candidates(shown.begin(), shown.end());
    if (folding)
      EXPECT_EQ(candidates, (std::vector<FoldRange>{FoldRange{0, 3}})) << "the function's lines";
    else
      EXPECT_TRUE(candidates.empty());
    EXPECT_EQ(editor.adapter()->fold_ranges(editor.state().text()), (std::vector<FoldRange>{FoldRange{0, 3}}));
    EXPECT_EQ(editor.adapter()->fold_ranges_for_edit(0, 1, editor.state().text()),
              (std::vector<FoldRange>{FoldRange{0, 3}}));
    EXPECT_TRUE(editor.adapter()->fold_ranges_for_edit(60, 61, editor.state().text()).empty());
  }
}

// Under the typing limit an edit is parsed at once, and the blocks around
// the edited lines come with it: typing on a block's first or last line
// keeps its chevron, and a block typed anew gets one.
TEST(InputAdapter, UnderTheLimitTheFoldCandidatesFollowTheEditedLines) {
  const std::string text = "fn main() {\n    let a = 1;\n}\n";
  EditorHarness editor("rust");
  editor.run([](EditorState& s, Window&, Context<EditorState>&) { s.layout_mode().code_editor()->folding = true; });
  editor.use_factory(input_highlighter_factory(adapter_settings()));
  // The first edit makes the highlighter.
  editor.set_value(text);
  editor.caret(text.size());
  editor.type("\n");
  ASSERT_NE(editor.adapter(), nullptr);
  auto candidates = [&] {
    const auto shown = editor.state().display_map().fold_map().candidates();
    return std::vector<FoldRange>(shown.begin(), shown.end());
  };
  struct Step {
    const char* why;
    // Typed before the first occurrence of this, or at the end.
    std::optional<std::string> before;
    const char* typed;
    std::vector<FoldRange> after;
  };
  const Step steps[] = {
      {"on the block's first line", "(", "x", {FoldRange{0, 2}}},
      {"on its last line", "}", " ", {FoldRange{0, 2}}},
      {"a new block after it", std::nullopt, "fn other() {\n    let b = 2;\n}\n", {FoldRange{0, 2}, FoldRange{4, 6}}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.why);
    const std::string now = editor.state().text().to_string();
    editor.caret(step.before ? now.find(*step.before) : now.size());
    editor.type(step.typed);
    EXPECT_FALSE(editor.adapter()->parse_pending()) << "parsed at once";
    EXPECT_EQ(candidates(), step.after) << editor.state().text().to_string();
  }
}

// The same holds for an edit at several cursors, which is parsed as one
// batch, and for an input method's composition: each edited span's blocks
// reach the fold map at once.
TEST(InputAdapter, UnderTheLimitSeveralCursorsAndACompositionKeepTheFoldCandidates) {
  const std::string text = "fn main() {\n    let a = 1;\n}\nfn two() {\n    let b = 2;\n}\n";
  const std::string block = "fn new() {\n    let c = 3;\n}\n";
  // The same block typed on a blank line.
  const std::string on_blank = "fn new() {\n    let c = 3;\n}";
  struct Case {
    const char* why;
    std::function<void(EditorHarness&, const std::string&)> edit;
    std::vector<FoldRange> after;
  };
  const Case cases[] = {
      {"typing at both blocks' first lines",
       [](EditorHarness& editor, const std::string& now) {
         editor.edit({{{now.find("main") + 4, now.find("main") + 4}, "x"},
                      {{now.find("two") + 3, now.find("two") + 3}, "x"}});
       },
       {FoldRange{0, 2}, FoldRange{3, 5}}},
      {"a block typed on each of the two blank lines at the end",
       [&on_blank](EditorHarness& editor, const std::string& now) {
         editor.edit({{{now.size() - 1, now.size() - 1}, on_blank}, {{now.size(), now.size()}, on_blank}});
       },
       {FoldRange{0, 2}, FoldRange{3, 5}, FoldRange{6, 8}, FoldRange{9, 11}}},
      {"a block composed at the end",
       [&block](EditorHarness& editor, const std::string& now) {
         editor.caret(now.size());
         editor.run([&](EditorState& s, Window& w, Context<EditorState>& ecx) {
           s.replace_and_mark_text_in_range(std::nullopt, block, std::nullopt, w, ecx);
         });
       },
       {FoldRange{0, 2}, FoldRange{3, 5}, FoldRange{7, 9}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EditorHarness editor("rust");
    editor.run([](EditorState& s, Window&, Context<EditorState>&) { s.layout_mode().code_editor()->folding = true; });
    editor.use_factory(input_highlighter_factory(adapter_settings(4096)));
    editor.set_value(text);
    editor.caret(text.size());
    editor.type("\n");
    ASSERT_NE(editor.adapter(), nullptr);
    c.edit(editor, editor.state().text().to_string());
    EXPECT_FALSE(editor.adapter()->parse_pending()) << "parsed at once";
    const auto shown = editor.state().display_map().fold_map().candidates();
    EXPECT_EQ(std::vector<FoldRange>(shown.begin(), shown.end()), c.after) << editor.state().text().to_string();
  }
}

// Closing the editor while a parse waits: the task goes, its flag is set,
// the highlighter is freed, nothing runs or is applied later.
TEST(InputAdapter, ClosingTheEditorMidParseLeavesNothing) {
  AdapterEditor editor(adapter_rust(300));
  std::shared_ptr<const std::atomic<bool>> flag = editor.adapter().last_cancellation_flag();
  std::weak_ptr<fendrel::CheckedCell<SyntaxHighlighter>> highlighter = editor.adapter().highlighter();
  const BackgroundParseCounts before = background_parse_counts();
  editor.editor.close();
  EXPECT_TRUE(flag->load());
  EXPECT_TRUE(highlighter.expired());
  editor.editor.cx.advance_clock(1s);
  EXPECT_EQ(background_parse_counts().started, before.started);
  EXPECT_EQ(editor.editor.cx.dispatcher()->pending_timer_count(), 0u);
}

// A language without a grammar gives the editor no highlighter; an alias
// gives an adapter under the registry's name.
TEST(InputAdapter, TheFactoryGivesAdaptersForGrammarsOnly) {
  const auto factory = input_highlighter_factory();
  for (const char* name : {"text", "foo", "", "RUST", "\xff\xfe"})
    EXPECT_EQ((*factory)(fendrel::SharedString(std::string(name))), nullptr) << name;
  std::unique_ptr<fendrel_base::input::InputHighlighter> made = (*factory)(fendrel::SharedString("rs"));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->language().view(), "rust");

  EditorHarness editor("foo");
  editor.use_factory(factory);
  editor.type("(");
  EXPECT_EQ(editor.adapter(), nullptr);
  EXPECT_EQ(*editor.state().layout_mode().code_editor()->highlighter->borrow(), nullptr);
}

// A parse that misses the budget on the main thread falls back to the
// background, even for a small text.
TEST(InputAdapter, AMissedBudgetSchedulesABackgroundParse) {
  EditorHarness editor("rust");
  InputHighlighterSettings settings = adapter_settings(1 << 20);
  settings.sync_budget = 2ms;
  // Each reading of the clock is a second later than the one before.
  auto jumping = std::make_shared<std::atomic<std::int64_t>>(0);
  MonotonicClock clock = [jumping] { return std::chrono::nanoseconds(jumping->fetch_add(1'000'000'000)); };
  editor.use_factory(std::make_shared<const fendrel_base::input::HighlighterFactory>(
      [settings, clock](fendrel::SharedString name) -> std::unique_ptr<fendrel_base::input::InputHighlighter> {
        SyntaxHighlighter made = SyntaxHighlighter::create(name.view());
        made.set_clock(clock);
        return std::make_unique<TreeSitterInputHighlighter>(std::move(made), settings);
      }));
  std::string text;
  while (text.size() < 4000)
    text += "fn f(a: u32) -> u32 { a }\n";
  editor.set_value(text);
  editor.type("x");
  ASSERT_NE(editor.adapter(), nullptr);
  EXPECT_TRUE(editor.adapter()->parse_pending());
  const BackgroundParseCounts before = background_parse_counts();
  editor.cx.advance_clock(150ms);
  EXPECT_EQ(background_parse_counts().finished, before.finished + 1);
  EXPECT_EQ(ts_node_end_byte(ts_tree_root_node(editor.adapter()->highlighter()->borrow()->tree())), text.size() + 1);
}

// With real worker threads: parses land while the main thread types on,
// and the parse a newer keystroke replaces never applies.
TEST(InputAdapter, OnRealWorkerThreadsTheLastTextsParseLands) {
  fendrel::testing::TestDispatcherOptions options;
  options.worker_threads = 2;
  EditorHarness editor("rust", {}, options);
  editor.use_factory(input_highlighter_factory(adapter_settings(64)));
  std::string text;
  for (int i = 0; i < 40; ++i)
    text += "fn f" + std::to_string(i) + "() { let s = \"x\"; }\n";
  editor.set_value(text);
  editor.type("x");
  for (int round = 0; round < 6; ++round) {
    editor.caret(0);
    editor.type("fn a() {}\n");
    editor.cx.advance_clock(40ms);
    editor.type("//");
    editor.cx.advance_clock(round % 2 == 0 ? 150ms : 10ms);
  }
  editor.cx.advance_clock(150ms);
  editor.cx.run_until_parked();
  ASSERT_NE(editor.adapter(), nullptr);
  EXPECT_FALSE(editor.adapter()->parse_pending());
  const SyntaxHighlighter& syntax = editor.adapter()->highlighter()->borrow().get();
  EXPECT_EQ(syntax.text().to_string(), editor.text());
  EXPECT_EQ(ts_node_end_byte(ts_tree_root_node(syntax.tree())), editor.text().size());
  const HighlightThemeResolver resolver(HighlightTheme::default_light());
  const auto comment = resolver.style("comment").value_or(fendrel::HighlightStyle{});
  EXPECT_EQ(editor.text().substr(0, 12), "fn a() {}\n//");
  EXPECT_EQ(adapter_style_at(*editor.adapter(), 0), adapter_keyword_style());
  EXPECT_EQ(adapter_style_at(*editor.adapter(), 10), comment) << "the last \"//\" starts a comment";
  editor.close();
}

// Random bytes in the editor: highlighted as far as the grammar can.
TEST(InputAdapter, RandomBytesAreHighlightedWithoutACrash) {
  std::string bytes;
  std::uint32_t seed = 12345;
  for (int i = 0; i < 3000; ++i) {
    seed = seed * 1103515245u + 12345u;
    bytes.push_back(static_cast<char>(seed >> 24));
  }
  EditorHarness editor("rust");
  editor.use_factory(input_highlighter_factory(adapter_settings(1000)));
  editor.type(bytes);
  ASSERT_NE(editor.adapter(), nullptr);
  editor.cx.advance_clock(150ms);
  const std::size_t length = editor.state().text().len();
  const HighlightThemeResolver resolver(HighlightTheme::default_light());
  const std::vector<fendrel::HighlightedRange> styles = editor.adapter()->styles({0, length}, resolver);
  ASSERT_FALSE(styles.empty());
  EXPECT_EQ(styles.front().range.start, 0u);
  EXPECT_EQ(styles.back().range.end, length);
}

}  // namespace
}  // namespace fendrel_component::highlighter
