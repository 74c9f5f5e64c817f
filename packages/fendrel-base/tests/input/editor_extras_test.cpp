// The code editor's extras on the test platform and its virtual clock: the
// colour and token requests (delay, superseding, cancelling, unchanged
// replies, the colour cap, the strong hold on the input), the readings the
// text element paints from, the decoding of replies, the disabled and
// read-only switches, the highlighter's reset and fold candidates, and what
// single-line inputs and text areas do instead.
#include "fendrel_base/input/editor/editor_extras.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/app/app.h"
#include "fendrel/app/async_context.h"
#include "fendrel/elements/div.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/window/window.h"
#include "fendrel_base/input/base/state.h"
#include "fendrel_base/input/editor/language.h"
#include "input_harness.h"

namespace fendrel_base::input {
namespace {

using fendrel::App;
using fendrel::ByteRange;
using fendrel::Context;
using fendrel::Entity;
using fendrel::Window;
using fendrel::testing::TestAppContext;
using std::chrono::milliseconds;
using input_testing::InputHarness;

using Editor = InputHarness<EditorMode>;

// A colour source that records the texts it is asked about and answers
// with `reply` at once.
class ColorSource final : public DocumentColorProvider {
 public:
  // Records the text before anything else, so `asked` counts the requests that got past the
  // editor's delay; a request dropped while still waiting leaves no entry. The reply is copied
  // into a finished task, so later changes to `reply` affect later requests only.
  fendrel::Task<base::Result<std::vector<ColorInformation>>> document_colors(const Rope& text, Window&,
                                                                              App&) override {
    asked.push_back(text.to_string());
    return fendrel::Task<base::Result<std::vector<ColorInformation>>>::ready(reply);
  }

  std::vector<std::string> asked;
  std::vector<ColorInformation> reply;
};

// A token source that records what it is asked and answers with `reply`,
// at once or after `answer_after` on the clock.
class TokenSource final : public SemanticTokenProvider {
 public:
  // Type index 0 decodes to "keyword" and 1 to "function"; the modifier list is empty. Each token
  // in `reply.data` is a group of five numbers: line delta, start delta, length, type index,
  // modifiers.
  SemanticTokensLegend legend() const override { return {{"keyword", "function"}, {}}; }
  // Logs the text and the range together, so `asked` and `ranges` stay index for index in step.
  // With no `answer_after` the reply is ready on return; otherwise a spawned coroutine holds it
  // back.
  fendrel::Task<base::Result<SemanticTokens>> semantic_tokens(const Rope& text, ByteRange range, Window&,
                                                              App& app) override {
    asked.push_back(text.to_string());
    ranges.push_back(range);
    if (!answer_after)
      return fendrel::Task<base::Result<SemanticTokens>>::ready(reply);
    // The timer is created while the request is being made, so the delay counts from the moment of
    // asking. `reply` is captured by copy: what the test writes to it afterwards does not change
    // an answer already under way. The lambda is mutable because awaiting moves the timer out of
    // its capture.
    return app.foreground_executor().spawn(
        [timer = app.background_executor().timer(*answer_after),
         reply = reply]() mutable -> fendrel::Task<base::Result<SemanticTokens>> {
          co_await std::move(timer);
          co_return base::Result<SemanticTokens>(reply);
        });
  }

  std::vector<std::string> asked;
  std::vector<ByteRange> ranges;
  SemanticTokens reply;
  // Empty means answer at once. A test that needs a request caught between question and answer
  // sets it before typing.
  std::optional<fendrel::Duration> answer_after;
};

// The test's own handles on the two providers. They are shared with the editor, so a test can
// change `reply` or read `asked` on the same objects the editor calls.
struct Sources {
  std::shared_ptr<ColorSource> colors = std::make_shared<ColorSource>();
  std::shared_ptr<TokenSource> tokens = std::make_shared<TokenSource>();
};

// Has to run before the edit whose requests a test wants to see, since an edit made with no
// provider set starts nothing.
Sources install_sources(Editor& editor) {
  Sources sources;
  editor.run([&](auto& s, Window&, auto&) {
    s.extras().lsp.document_color_provider = sources.colors;
    s.extras().lsp.semantic_token_provider = sources.tokens;
  });
  return sources;
}

// Builds a colour whose range stays on one line, from character `from` up to `to`. The default is
// opaque red, as the channels are red, green, blue and alpha from 0 to 1.
ColorInformation color_at(std::uint32_t line, std::uint32_t from, std::uint32_t to, LspColor color = {1, 0, 0, 1}) {
  return {LspRange{{line, from}, {line, to}}, color};
}

// Styles "keyword" and "function" only.
class TwoStyles final : public HighlightStyleResolver {
 public:
  // Returns nullopt for an unknown name rather than an empty style, which is how a token type ends
  // up without a style in the tests below. The two known names set different fields, so neither
  // style is a default one.
  std::optional<fendrel::HighlightStyle> style(std::string_view name) const override {
    fendrel::HighlightStyle style;
    if (name == "keyword")
      style.font_weight = fendrel::FontWeight::bold();
    else if (name == "function")
      style.color = fendrel::Hsla::white();
    else
      return std::nullopt;
    return style;
  }
};

// ---------------------------------------------------------------------------
// Requests

TEST(EditorExtrasRequests, WithoutSourcesNothingStartsAndNothingIsStyled) {
  Editor editor;
  editor.type("let x");
  const Lsp& lsp = editor.state().extras().lsp;
  // A ready task stands for "no request running" here; the delay alone keeps a started one
  // unready, as the second half of the test shows.
  EXPECT_TRUE(lsp.document_colors_task.is_ready());
  EXPECT_TRUE(lsp.semantic_tokens_task.is_ready());
  EXPECT_TRUE(editor.state().semantic_token_styles({0, 5}, TwoStyles()).empty());

  // The same edit with sources installed leaves both requests running.
  Sources sources = install_sources(editor);
  editor.type("!");
  EXPECT_FALSE(editor.state().extras().lsp.document_colors_task.is_ready());
  EXPECT_FALSE(editor.state().extras().lsp.semantic_tokens_task.is_ready());
  // Long enough to outlast the request delay. The single entry below also shows that the text
  // typed before the sources were installed was not asked about by itself.
  editor.wait(milliseconds(200));
  EXPECT_EQ(sources.colors->asked, std::vector<std::string>{"let x!"});
}

TEST(EditorExtrasRequests, ABurstOfEditsAsksOnceForTheLastText) {
  Editor editor;
  Sources sources = install_sources(editor);
  editor.type("a");
  editor.wait(milliseconds(50));
  editor.type("b");
  editor.wait(milliseconds(50));
  // At this point 100 ms have passed since "a" but only 50 ms since "b". Each edit starts the
  // delay afresh, so neither text has been asked about yet.
  EXPECT_TRUE(sources.colors->asked.empty()) << "the first request was cancelled before it asked";
  EXPECT_TRUE(sources.tokens->asked.empty());
  // Now 150 ms after "b", the delay has run out. A list holding just "ab" proves that the request
  // for "a" never reached the source, rather than merely being late.
  editor.wait(milliseconds(100));
  EXPECT_EQ(sources.colors->asked, std::vector<std::string>{"ab"});
  EXPECT_EQ(sources.tokens->asked, std::vector<std::string>{"ab"});
  EXPECT_EQ(sources.tokens->ranges, (std::vector<ByteRange>{{0, 2}})) << "the whole text";
}

TEST(EditorExtrasRequests, ARepliesChangeNotifiesAndAnUnchangedOneDoesNot) {
  Editor editor;
  Sources sources = install_sources(editor);
  editor.type("let f");
  // Set before the clock moves, so the request started by typing has not yet read the empty
  // replies.
  sources.colors->reply = {color_at(0, 0, 3)};
  sources.tokens->reply.data = {0, 0, 3, 0, 0};
  // Asks again without an edit. The counter is cleared after the call and before the wait, so it
  // counts what the replies cause and not what starting the request may cause. The 150 ms cover
  // the delay, and both sources answer at once.
  auto refresh = [&] {
    editor.run([](auto& s, Window& w, auto& cx) { s.refresh_language_features(w, cx); });
    editor.notifications = 0;
    editor.wait(milliseconds(150));
  };

  struct Step {
    const char* what;
    std::function<void()> change;
    int notifications;
  };
  // The steps run on one editor and build on each other: each compares its replies with the lists
  // left by the step before, so their order matters. The first gives 2 because colours and tokens
  // notify separately, one each; a change to one list alone gives 1.
  const Step steps[] = {
      {"both lists filled", [] {}, 2},
      {"the same replies again", [] {}, 0},
      {"another colour only", [&] { sources.colors->reply = {color_at(0, 0, 3, {0, 0, 1, 1})}; }, 1},
      {"another token only", [&] { sources.tokens->reply.data = {0, 4, 1, 1, 0}; }, 1},
      {"the same replies once more", [] {}, 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    refresh();
    EXPECT_EQ(editor.notifications, step.notifications);
  }
  // Checks that the last changed replies replaced the old lists instead of being added to them.
  // The token {0, 4, 1, 1, 0} covers the "f" at character 4 and has type index 1, hence
  // "function".
  const Lsp& lsp = editor.state().extras().lsp;
  ASSERT_EQ(lsp.semantic_tokens.size(), 1u);
  EXPECT_EQ(lsp.semantic_tokens[0].type.view(), "function");
  ASSERT_EQ(lsp.document_colors.size(), 1u);
  EXPECT_EQ(lsp.document_colors[0].color, hsla_from_lsp_color({0, 0, 1, 1}));
}

TEST(EditorExtrasRequests, AtMostTenThousandColoursAreTaken) {
  struct Case {
    std::size_t count;
    std::size_t kept;
  };
  const Case cases[] = {
      {10'000, 10'000},  // the cap itself
      {10'001, 1},       // one over: the earlier colour stays
  };
  // Each case gets a new editor, so the colour kept from one cannot hide in the count of the
  // other.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    Editor editor;
    Sources sources = install_sources(editor);
    // One colour is stored first so that the outcomes can be told apart: a refused reply leaves 1,
    // a cleared list would leave 0, and a list cut to the cap would leave 10,000.
    sources.colors->reply = {color_at(0, 0, 1)};
    editor.type("x");
    editor.wait(milliseconds(150));
    ASSERT_EQ(editor.state().extras().lsp.document_colors.size(), 1u);

    sources.colors->reply.clear();
    // Every colour sits on its own line, so no two are equal. The text has a single line, yet all
    // 10,000 are kept in the first case: the count is not reduced to positions that exist in the
    // text.
    for (std::uint32_t i = 0; i < c.count; ++i)
      sources.colors->reply.push_back(color_at(i, 0, 1, {0, 1, 0, 1}));
    editor.type("y");
    editor.wait(milliseconds(150));
    EXPECT_EQ(editor.state().extras().lsp.document_colors.size(), c.kept);
  }
}

TEST(EditorExtrasRequests, AResetCancelsAWaitingRequestSoItsReplyNeverLands) {
  Editor editor;
  Sources sources = install_sources(editor);
  sources.tokens->reply.data = {0, 0, 1, 0, 0};
  // Opens a gap between asking and answering, so the reset can fall inside it.
  sources.tokens->answer_after = milliseconds(500);
  editor.type("a");
  // Past the request delay but well short of the 500 ms answer, which the assertion below
  // confirms: the source has been asked and nothing has come back.
  editor.wait(milliseconds(150));
  ASSERT_EQ(sources.tokens->asked.size(), 1u) << "the request is waiting for its reply";
  editor.run([](auto& s, Window&, auto&) { s.reset_language_features(); });
  // Runs the clock far beyond the time at which the answer was due, so an empty list means the
  // reply was dropped and not that it is still on its way.
  editor.wait(milliseconds(1000));
  EXPECT_TRUE(editor.state().extras().lsp.semantic_tokens.empty());

  // Without the reset the same reply lands.
  editor.type("b");
  // Covers both waits in turn, the request delay and then the 500 ms until the answer. This shows
  // that the empty list above came from the reset and not from a reply that could never be
  // decoded.
  editor.wait(milliseconds(1000));
  EXPECT_EQ(editor.state().extras().lsp.semantic_tokens.size(), 1u);
}

TEST(EditorExtrasRequests, ARunningRequestKeepsTheInputAlive) {
  Editor editor;
  Sources sources = install_sources(editor);
  sources.tokens->answer_after = milliseconds(500);
  editor.type("a");
  // Taken while the strong handle still exists, as there is nothing to downgrade after the reset
  // on the next line. From then on the test uses just the clock and this weak handle, not
  // `editor.run` or `editor.state()`.
  fendrel::WeakEntity<InputBaseState<EditorMode>> weak = editor.input->downgrade();
  editor.input.reset();
  // Lets all work that is ready run without waiting for a timer, so a release that was merely
  // queued would have happened before the check.
  editor.cx.run_until_parked();
  EXPECT_TRUE(weak.upgrade().has_value()) << "the request holds it";
  // Longer than the request delay and the 500 ms answer together. The request then finishes and
  // drops its strong hold, which was the last one.
  editor.wait(milliseconds(1000));
  EXPECT_FALSE(weak.upgrade().has_value()) << "released once the request ended";
}

// ---------------------------------------------------------------------------
// Readings

TEST(EditorExtrasReadings, SemanticTokenStylesLookOnlyAtTokensThatOverlap) {
  Editor editor;
  // The first line is 15 bytes long with its newline at 15, so the second starts at 16 and the
  // text ends at 20. The byte ranges in this test are counted from that.
  editor.type("let x = foo(1);\nfn y");
  editor.run([](auto& s, Window&, auto&) {
    // Types: 0 "keyword", 1 "function", 2 "variable" (no style).
    SemanticTokensLegend legend{{"keyword", "function", "variable"}, {}};
    SemanticTokens tokens;
    tokens.data = {0, 0, 3, 0, 0,   // "let" 0..3
                   0, 4, 1, 2, 0,   // "x" 4..5, unstyled
                   0, 4, 3, 1, 0,   // "foo" 8..11
                   0, 5, 0, 0, 0,   // empty at 13
                   1, 0, 2, 0, 0,   // "fn" 16..18
                   0, 3, 1, 1, 0};  // "y" 19..20
    s.extras().lsp.semantic_tokens = decode_semantic_tokens(tokens, legend);
  });
  struct Case {
    const char* what;
    ByteRange visible;
    std::vector<ByteRange> styled;
  };
  // Both ends are half-open. For {3, 8}, "let" ends at 3 and "foo" starts at 8, so neither
  // overlaps, and "x" between them has no style. In no case does the unstyled "x" or the empty
  // token at 13 show up.
  const Case cases[] = {
      {"everything", {0, 20}, {{0, 3}, {8, 11}, {16, 18}, {19, 20}}},
      {"tokens ending before the range are skipped", {6, 15}, {{8, 11}}},
      {"a token cut by the range still counts", {9, 10}, {{8, 11}}},
      {"a token ending where the range starts does not", {3, 8}, {}},
      {"the second line only", {16, 20}, {{16, 18}, {19, 20}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<ByteRange> styled;
    // The returned range is the whole token and is not clipped: asking for {9, 10} gives {8, 11}.
    // Code that paints has to clip it if it needs to.
    for (const auto& [range, style] : editor.state().semantic_token_styles(c.visible, TwoStyles()))
      styled.push_back(range);
    EXPECT_EQ(styled, c.styled);
  }
}

TEST(EditorExtrasReadings, DecodingTokensAndConvertingColours) {
  SemanticTokens tokens;
  // The third group names a type past the legend: dropped, but its deltas
  // still move the fourth.
  tokens.data = {0, 5, 3, 0, 0, 0, 4, 2, 1, 0, 1, 2, 9, 2, 0, 0, 3, 4, 0, 0, 7};
  const std::vector<SemanticToken> decoded = decode_semantic_tokens(tokens, {{"keyword", "function"}, {}});
  const std::vector<SemanticToken> expected = {
      {{{0, 5}, {0, 8}}, fendrel::SharedString("keyword")},
      {{{0, 9}, {0, 11}}, fendrel::SharedString("function")},
      {{{1, 5}, {1, 9}}, fendrel::SharedString("keyword")},
  };
  EXPECT_EQ(decoded, expected);

  struct Colour {
    LspColor in;
    fendrel::Hsla out;
  };
  // Hue is a fraction of a full turn, so blue at 240 degrees is 2/3. Grey has no hue or
  // saturation, and both come out as 0. For {1, 0, 1} the red-based hue is (0 - 1) / 1 = -1
  // sixths, which wraps to 5/6. Alpha passes through unchanged.
  const Colour colours[] = {
      {{1, 0, 0, 1}, {0, 1, 0.5F, 1}},
      {{0, 0, 1, 0.5F}, {2.0F / 3, 1, 0.5F, 0.5F}},
      {{0.5F, 0.5F, 0.5F, 1}, {0, 0, 0.5F, 1}},
      {{1, 0, 1, 1}, {5.0F / 6, 1, 0.5F, 1}},  // red is the max, hue wraps
  };
  for (const Colour& c : colours) {
    const fendrel::Hsla got = hsla_from_lsp_color(c.in);
    EXPECT_FLOAT_EQ(got.h, c.out.h);
    EXPECT_FLOAT_EQ(got.s, c.out.s);
    EXPECT_FLOAT_EQ(got.l, c.out.l);
    EXPECT_FLOAT_EQ(got.a, c.out.a);
  }

  // Equal starts keep the source's order.
  const std::vector<DocumentColor> sorted = document_colors_from_response(std::vector<ColorInformation>{
      color_at(1, 0, 1), color_at(0, 2, 4, {0, 1, 0, 1}), color_at(0, 2, 3, {0, 0, 1, 1})});
  ASSERT_EQ(sorted.size(), 3u);
  EXPECT_EQ(sorted[0].range.end.character, 4u);
  EXPECT_EQ(sorted[1].range.end.character, 3u);
  EXPECT_EQ(sorted[2].range.start.line, 1u);
}

// An empty fixture whose parameter is the input mode: each typed test below runs once for
// single-line inputs, once for text areas and once for the code editor.
template <class M>
class EditorExtrasModes : public ::testing::Test {};
using ExtrasModes = ::testing::Types<InputMode, TextareaMode, EditorMode>;
TYPED_TEST_SUITE(EditorExtrasModes, ExtrasModes);

TYPED_TEST(EditorExtrasModes, OnlyTheCodeEditorHasActionsLayersAndStyles) {
  InputHarness<TypeParam> input;
  input.type("let x");
  // Decided at compile time, so the block that fills the extras needs to compile for EditorMode
  // alone.
  if constexpr (is_editor_mode<TypeParam>) {
    input.run([](auto& s, Window&, auto&) {
      // Collection 2 is set before collection 1, so order of insertion and order of id differ and
      // the check on the layers can tell them apart.
      s.extras().text_decorations.set(DecorationCollectionId{2}, {TextDecoration{{0, 3}, {}}});
      s.extras().text_decorations.set(DecorationCollectionId{1}, {TextDecoration{{4, 5}, {}}});
      s.extras().lsp.semantic_tokens = {{{{0, 0}, {0, 3}}, fendrel::SharedString("keyword")}};
    });
  }
  const bool editor = is_editor_mode<TypeParam>;
  const auto layers = input.state().decoration_layers();
  ASSERT_EQ(layers.size(), editor ? 2u : 0u);
  if (editor) {
    EXPECT_EQ(layers[0][0].range, (ByteRange{4, 5})) << "by ascending collection id";
    EXPECT_EQ(layers[1][0].range, (ByteRange{0, 3}));
  }
  // The other modes answer the same call with an empty list, so callers can ask any input without
  // first checking its mode.
  EXPECT_EQ(input.state().semantic_token_styles({0, 5}, TwoStyles()).size(), editor ? 1u : 0u);

  std::vector<fendrel::TypeId> actions;
  input.run([&](auto&, Window& window, auto&) {
    // Registers on a bare div and reads the listeners back from it, so the list holds what
    // `register_actions` added. The comparison below covers their order as well as their types.
    fendrel::Div element = InputBaseState<TypeParam>::register_actions(fendrel::div(), *input.input, window);
    for (const auto& listener : element.interactivity().extras().action_listeners)
      actions.push_back(listener.action_type);
  });
  if (editor)
    EXPECT_EQ(actions, (std::vector<fendrel::TypeId>{fendrel::TypeId::of<ToggleCodeActions>(),
                                                      fendrel::TypeId::of<GoToDefinition>()}));
  else
    EXPECT_TRUE(actions.empty());
}

// ---------------------------------------------------------------------------
// Disabled and read-only

TEST(EditorExtrasSwitches, TurningDisabledOrReadOnlyOnClosesTheMenus) {
  using Setter = void (InputBaseState<EditorMode>::*)(bool, Context<InputBaseState<EditorMode>>&);
  // Pointers to member functions let one body check both switches, which are expected to behave
  // alike.
  const std::pair<const char*, Setter> setters[] = {
      {"disabled", &InputBaseState<EditorMode>::set_disabled},
      {"read-only", &InputBaseState<EditorMode>::set_readonly},
  };
  for (const auto& [what, set] : setters) {
    SCOPED_TRACE(what);
    Editor editor;
    // Puts every kind of menu state in place at once: both popups, a ghost text and a running
    // request. The task sleeps for an hour, which this test never lets pass, so it can become
    // ready only by being cancelled.
    auto open_menus = [&] {
      editor.run([&](auto& s, Window&, auto& cx) {
        EditorExtras& extras = s.extras();
        extras.context_menu.completion_open = true;
        extras.context_menu.code_actions_open = true;
        extras.inline_completion.text = "ghost";
        extras.menu_task = cx.spawn([](fendrel::WeakEntity<InputBaseState<EditorMode>>,
                                       fendrel::AsyncApp& async) -> fendrel::Task<void> {
          co_await async.background_executor().timer(std::chrono::hours(1));
        });
      });
    };
    open_menus();
    editor.notifications = 0;
    editor.run([&](auto& s, Window&, auto& cx) { (s.*set)(true, cx); });
    const EditorExtras& extras = editor.state().extras();
    EXPECT_FALSE(extras.context_menu.is_open());
    EXPECT_FALSE(extras.inline_completion.is_shown());
    EXPECT_TRUE(extras.menu_task.is_ready()) << "the menu request is cancelled";
    // One notification for the whole change, although two menus, the ghost text and the task were
    // all cleared.
    EXPECT_EQ(editor.notifications, 1);

    // Turning it off again, or on while on, leaves the menus alone.
    open_menus();
    // The switch is already on, so this call changes nothing. Closing hangs on the step from off
    // to on, not on the value passed.
    editor.run([&](auto& s, Window&, auto& cx) { (s.*set)(true, cx); });
    EXPECT_TRUE(editor.state().extras().context_menu.is_open());
    editor.run([&](auto& s, Window&, auto& cx) { (s.*set)(false, cx); });
    EXPECT_TRUE(editor.state().extras().context_menu.is_open());
    editor.run([](auto& s, Window&, auto&) { s.extras().close_menus(); });
  }
}

// ---------------------------------------------------------------------------
// The highlighter

struct HighlighterLog {
  // One entry per call to `update`, with nullopt kept as it came, so the size counts the calls.
  std::vector<std::optional<InputEdit>> updates;
  int made = 0;
};

class LoggingHighlighter final : public InputHighlighter {
 public:
  explicit LoggingHighlighter(std::shared_ptr<HighlighterLog> log) : m_log(std::move(log)) {}
  fendrel::SharedString language() const override { return fendrel::SharedString("test"); }
  void update(std::optional<InputEdit> edit, const Rope&, bool, Window&, Context<InputBaseState<EditorMode>>&) override {
    m_log->updates.push_back(edit);
  }
  // Leaves no trace in the log, so the counts in the tests cover single updates only.
  void update_batch(std::span<const HighlighterEdit>, const Rope&, bool, Window&,
                    Context<InputBaseState<EditorMode>>&) override {}
  std::vector<fendrel::HighlightedRange> styles(ByteRange, const HighlightStyleResolver&) override { return {}; }
  // Gives no folds, here and for edits, so this highlighter never supplies fold candidates of its
  // own.
  std::vector<FoldRange> fold_ranges(const Rope&) override { return {}; }
  std::vector<FoldRange> fold_ranges_for_edit(std::size_t, std::size_t, const Rope&) override { return {}; }

 private:
  std::shared_ptr<HighlighterLog> m_log;
};

// Install it before typing: the factory is called when an update finds no highlighter, and the
// first edit is what triggers that. The factory holds its own share of the log.
std::shared_ptr<HighlighterLog> install_highlighter(Editor& editor) {
  auto log = std::make_shared<HighlighterLog>();
  editor.run([&](auto& s, Window&, auto&) {
    s.layout_mode().code_editor()->highlighter_factory =
        std::make_shared<const HighlighterFactory>([log](fendrel::SharedString) -> std::unique_ptr<InputHighlighter> {
          ++log->made;
          return std::make_unique<LoggingHighlighter>(log);
        });
  });
  return log;
}

TEST(EditorExtrasHighlighter, UpdatesWithAndWithoutForceAndInvertedRanges) {
  Editor editor;
  std::shared_ptr<HighlighterLog> log = install_highlighter(editor);
  editor.type("hello");
  // Passes the same text as before and after, so nothing is really edited and the range, the
  // inserted text and the force flag are all that vary.
  auto update = [&](ByteRange range, std::string_view inserted, bool force) {
    editor.run([&](auto& s, Window& w, auto& cx) {
      const Rope text = s.text();
      s.update_highlighter({range, text, text, inserted, force}, w, cx);
    });
  };
  // Typing "hello" built the first highlighter and fed it once; the later counts start from here.
  ASSERT_EQ(log->updates.size(), 1u);
  update({0, 0}, "", false);
  EXPECT_EQ(log->updates.size(), 1u) << "an existing highlighter is left alone without force";

  // An inverted range is a pure insertion at its start.
  update({4, 2}, "lo", true);
  ASSERT_EQ(log->updates.size(), 2u);
  ASSERT_TRUE(log->updates[1].has_value());
  // The range {4, 2} starts past its end, so the old end is pulled up to 4 and nothing counts as
  // removed. The new end would be 4 + 2 = 6, but "hello" has 5 bytes, so it stops at 5.
  EXPECT_EQ(log->updates[1]->start_byte, 4u);
  EXPECT_EQ(log->updates[1]->old_end_byte, 4u);
  EXPECT_EQ(log->updates[1]->new_end_byte, 5u) << "clamped to the text";

  // After a reset the render's refresh builds a new one and feeds it.
  editor.notifications = 0;
  editor.run([](auto& s, Window&, auto& cx) { s.reset_highlighter(cx); });
  EXPECT_EQ(editor.notifications, 1);
  // The cell itself remains and holds a null pointer, so code that borrows it has to allow for
  // there being no highlighter.
  EXPECT_EQ(*editor.state().layout_mode().code_editor()->highlighter->borrow(), nullptr);
  update({0, 0}, "", false);
  // The same unforced call that did nothing before now takes effect, because there is no
  // highlighter to leave alone. The factory has run twice, and the log goes from two updates to
  // three.
  EXPECT_EQ(log->made, 2);
  EXPECT_EQ(log->updates.size(), 3u);
}

TYPED_TEST(EditorExtrasModes, ResettingTheHighlighterRedrawsInEveryMode) {
  InputHarness<TypeParam> input;
  input.notifications = 0;
  // No highlighter factory was installed in any mode, so the notification does not depend on there
  // having been a highlighter to drop.
  input.run([](auto& s, Window&, auto& cx) { s.reset_highlighter(cx); });
  EXPECT_EQ(input.notifications, 1);
}

TEST(EditorExtrasHighlighter, FoldCandidates) {
  Editor editor;
  // Six lines, numbered 0 to 5, enough for two folds of three lines that do not touch.
  editor.type("a\nb\nc\nd\ne\nf");
  auto apply = [&](std::vector<FoldRange> candidates) {
    editor.notifications = 0;
    editor.run([&](auto& s, Window&, auto& cx) { s.apply_highlighter_fold_candidates(std::move(candidates), cx); });
    EXPECT_EQ(editor.notifications, 1) << "notified in every case";
  };
  auto candidates = [&] {
    // The span is a view into the fold map's own list, so it is copied out before another `apply`
    // can replace what it points at.
    std::span<const FoldRange> list = editor.state().display_map().fold_map().candidates();
    return std::vector<FoldRange>(list.begin(), list.end());
  };
  auto folded = [&] {
    std::span<const FoldRange> list = editor.state().display_map().fold_map().folded();
    return std::vector<FoldRange>(list.begin(), list.end());
  };

  // Handed over in the wrong order on purpose: the map is expected to keep candidates sorted by
  // start line.
  apply({FoldRange::make(3, 5), FoldRange::make(0, 2)});
  EXPECT_EQ(candidates(),
            (std::vector<FoldRange>{FoldRange::make(0, 2), FoldRange::make(3, 5)}));
  editor.run([](auto& s, Window&, auto&) {
    // Folds are switched by their start line. The display rows are brought up to date by
    // `refresh_folds`, so it comes before the row count is read.
    s.display_map().fold_map().set_folded(0, true);
    s.display_map().fold_map().set_folded(3, true);
    s.display_map().refresh_folds();
  });
  const std::size_t folded_rows = editor.state().display_map().display_row_count();

  // Line 0 is no candidate any more: its fold opens, line 3's stays.
  apply({FoldRange::make(3, 5)});
  EXPECT_EQ(folded(),
            std::vector<FoldRange>{FoldRange::make(3, 5)});
  // Opening 0 to 2 brings back one row, and this time without a call to `refresh_folds` from the
  // test: applying candidates updates the rows itself.
  EXPECT_EQ(editor.state().display_map().display_row_count(), folded_rows + 1) << "the hidden rows follow at once";

  // With folding off candidates are dropped.
  editor.run([](auto& s, Window&, auto&) { s.layout_mode().code_editor()->folding = false; });
  apply({FoldRange::make(1, 4)});
  // The new candidates are ignored and the earlier list stays as it was, rather than being
  // emptied. `apply` has still checked for one notification.
  EXPECT_EQ(candidates(),
            std::vector<FoldRange>{FoldRange::make(3, 5)});
}

}  // namespace
}  // namespace fendrel_base::input
