// The code editor's hover, definition links and go to definition on the
// test platform and its virtual clock, driven by pointer events sent
// through a focused editor view: when each request starts and what its
// answer changes, the control-click, the action and the navigation (the
// owner's handler, web addresses through the link path, places in the own
// text); ranges kept across edits read against the shortened text; and the
// colour and token details that the requests' own tests leave out.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/app/app.h"
#include "fendrel/scene/scene.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/test_platform.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/window/window.h"
#include "fendrel_base/input/base/state.h"
#include "fendrel_base/input/editor/language.h"
#include "input_view_harness.h"

// Its own namespace: the file may share a compilation unit with other
// input tests, whose helpers have the same names.
namespace fendrel_base::input::lsp_hover {
namespace {

using fendrel::App;
using fendrel::ByteRange;
using fendrel::Context;
using fendrel::Modifiers;
using fendrel::MouseButton;
using fendrel::Pixels;
using fendrel::Point;
using fendrel::px;
using fendrel::Window;
using std::chrono::milliseconds;

using State = InputBaseState<EditorMode>;
using Cx = Context<State>;

// Answers after `after` on the clock (at once without), or never.
template <class T>
fendrel::Task<base::Result<T>> answer_later(App& app, base::Result<T> answer, std::optional<fendrel::Duration> after,
                                           bool never) {
  // Checked before the missing-delay case, so `never` wins even when no delay is set. A day on the
  // virtual clock is far beyond the few hundred milliseconds a test advances, so the task stays
  // pending and holds its timer until someone drops it.
  if (never)
    after = std::chrono::hours(24);
  // No timer and no spawn here: the task is already finished when the editor receives it, so a
  // test can see the effect of a move without advancing the clock.
  if (!after)
    return fendrel::Task<base::Result<T>>::ready(std::move(answer));
  // The timer is created in the capture, at the time of the request, and not when the coroutine
  // first runs. The answer moves into the closure too, so later changes to the source do not reach
  // a request already under way.
  return app.foreground_executor().spawn(
      [timer = app.background_executor().timer(*after), answer = std::move(answer)]() mutable
      -> fendrel::Task<base::Result<T>> {
        co_await std::move(timer);
        co_return std::move(answer);
      });
}

// A hover source that records the offsets it is asked about.
class HoverSource final : public HoverProvider {
 public:
  fendrel::Task<base::Result<std::optional<Hover>>> hover(const Rope&, std::size_t offset, Window&,
                                                          App& app) override {
    // Recorded before the outcome is chosen, so failing and silent requests count as asked too.
    // The tests tell "not asked" from "asked without effect" by this list.
    asked.push_back(offset);
    base::Result<std::optional<Hover>> result = answer;
    // A failure takes the same path as an answer, including the delay.
    if (fail)
      result = base::failure("the server is gone");
    return answer_later(app, std::move(result), after, never);
  }

  std::vector<std::size_t> asked;
  // The default answer carries no range, which leaves the editor to work out the word it covers.
  std::optional<Hover> answer = Hover{MarkupContent{"markdown", "text"}, std::nullopt};
  // Without a value the answer is ready at once. Tests set a delay when they need to look at the
  // state between request and answer.
  std::optional<fendrel::Duration> after;
  bool fail = false;
  // Takes precedence over `after`.
  bool never = false;
};

// A definition source that records the offsets it is asked about.
class DefinitionSource final : public DefinitionProvider {
 public:
  fendrel::Task<base::Result<std::vector<LocationLink>>> definitions(const Rope&, std::size_t offset, Window&,
                                                                     App& app) override {
    asked.push_back(offset);
    // Copied at the time of the request. A test may therefore change `answer` while an earlier
    // request still waits, and each request delivers what was set when it was made.
    base::Result<std::vector<LocationLink>> result = answer;
    if (fail)
      result = base::failure("the server is gone");
    return answer_later(app, std::move(result), after, never);
  }

  std::vector<std::size_t> asked;
  // Empty by default, and an empty list is a real answer: it clears a shown link. Tests that want
  // a link have to fill this first.
  std::vector<LocationLink> answer;
  std::optional<fendrel::Duration> after;
  bool fail = false;
  bool never = false;
};

// Records each place it is offered and replies with `takes`. With false, the default, it declines
// and the editor carries on with the navigation itself.
class Handler final : public ShowDocumentHandler {
 public:
  bool show_document(const ShowDocumentParams& params, Window&, App&) override {
    seen.push_back(params);
    return takes;
  }

  std::vector<ShowDocumentParams> seen;
  bool takes = false;
};

// Styles the definition link only.
class LinkStyle final : public HighlightStyleResolver {
 public:
  std::optional<fendrel::HighlightStyle> style(std::string_view name) const override {
    // Names other than this one get no style, so white in a frame can be traced to the link.
    if (name != "link_text")
      return std::nullopt;
    fendrel::HighlightStyle style;
    style.color = fendrel::Hsla::white();
    return style;
  }
};

LspRange on_line(std::uint32_t line, std::uint32_t from, std::uint32_t to) { return {{line, from}, {line, to}}; }

// The default address is not a web address, so following such a link ends as a selection in the
// editor's own text. Without an origin the editor underlines the word that was asked about.
LocationLink link_to(LspRange target, std::string uri = "untitled:same",
                     std::optional<LspRange> origin = std::nullopt) {
  // One range fills both target fields, so these tests do not tell apart which of the two the
  // editor selects.
  return {origin, std::move(uri), target, target};
}

Modifiers keys(bool control, bool alt = false) {
  Modifiers m;
  m.control = control;
  m.alt = alt;
  return m;
}

// A focused code editor view holding "alpha beta gamma\ndelta", with the
// two sources installed, and the pointer over it.
class Hovering {
 public:
  // The sources have default initializers, so they exist before this body runs although they are
  // declared below the view. Byte offsets used throughout: "alpha" 0 to 5, "beta" 6 to 10, "gamma"
  // 11 to 16, the newline at 16, "delta" 17 to 22.
  Hovering() {
    view.set_text("alpha beta gamma\ndelta");
    view.run([&](State& s, Window&, Cx&) {
      // Goes back to the default selection after the text is set. Tests that expect no caret
      // movement compare with a caret at 0.
      s.set_selections(Selections());
      s.extras().lsp.hover_provider = hover;
      s.extras().lsp.definition_provider = definitions;
      InputEditorStyle style;
      style.highlight_styles = std::make_shared<LinkStyle>();
      s.set_editor_style(style);
    });
  }

  // Where the last frame drew `offset`, a pixel to its right and halfway
  // down its row, in window coordinates.
  Point<Pixels> at(std::size_t offset) {
    // Reads the layout of the last frame, so an edit needs a frame before its offsets can be
    // looked up here.
    const State& s = view.state();
    const std::optional<LaidOutPosition> p = s.line_and_position_for_offset(offset);
    // A failed lookup is reported but does not stop the test; the fallback point below keeps the
    // empty optional from being read.
    EXPECT_TRUE(p.has_value()) << "offset " << offset << " is not on screen";
    const Point<Pixels> origin = s.last_bounds()->origin;
    const Point<Pixels> point = p ? p->point : Point<Pixels>{};
    // The laid-out point is relative to the input, hence the added origin. The extra pixel puts
    // the pointer inside the character that starts at `offset` instead of on the border with the
    // one before.
    return {origin.x + point.x + px(1), origin.y + point.y + s.last_layout()->line_height * 0.5F};
  }
  // Drains the tasks that are ready and then draws, so the next lookup or hit test sees the result
  // of this event. The clock does not advance, so delays keep waiting until `wait`.
  void send(fendrel::PlatformInput event) {
    fendrel::testing::test_window(view.cx, view.window()).simulate_input(std::move(event));
    view.cx.run_until_parked();
    view.frame();
  }
  // No button is held in this move. A drag has to send its own event with the pressed button, as
  // the mouse selection test does.
  void move(std::size_t offset, Modifiers modifiers = {}) { send(fendrel::MouseMoveEvent{at(offset), std::nullopt, modifiers}); }
  void move_to(Point<Pixels> where, Modifiers modifiers = {}) {
    send(fendrel::MouseMoveEvent{where, std::nullopt, modifiers});
  }
  void click(std::size_t offset, Modifiers modifiers = {}, MouseButton button = MouseButton::Left) {
    // Press and release each look up their position, because the press is followed by a new frame.
    // No move is sent before them, so a click does not itself ask for a link.
    send(fendrel::MouseDownEvent{at(offset), button, 1, modifiers, false});
    send(fendrel::MouseUpEvent{at(offset), button, 1, modifiers});
  }
  // The one place in the fixture where time passes. The frame afterwards draws whatever the
  // expired timers changed.
  void wait(fendrel::Duration time) {
    view.cx.advance_clock(time);
    view.frame();
  }
  const EditorExtras& extras() { return view.state().extras(); }
  std::optional<std::pair<std::size_t, std::size_t>> link() {
    // Returns the stored range as it is, without clamping, so after an edit it can lie past the
    // end of the text.
    const HoverDefinition& shown = extras().hover_definition;
    if (!shown.is_shown())
      return std::nullopt;
    return std::pair{shown.range.start, shown.range.end};
  }
  std::optional<std::pair<std::size_t, std::size_t>> popover() {
    if (!extras().hover_popover)
      return std::nullopt;
    return std::pair{extras().hover_popover->range.start, extras().hover_popover->range.end};
  }
  // A caret shows up as a pair with equal ends, such as {7, 7}; a selection has different ends.
  std::vector<std::pair<std::size_t, std::size_t>> carets() {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    for (const CursorSelection& s : view.state().selections())
      out.emplace_back(s.start, s.end);
    return out;
  }
  fendrel::testing::TestPlatform& platform() { return *view.cx.platform(); }

  // The editor is handed shared pointers to the two sources below, so a test can go on changing
  // their answers through its own copies after they are installed.
  input_testing::InputViewHarness<EditorMode> view;
  std::shared_ptr<HoverSource> hover = std::make_shared<HoverSource>();
  std::shared_ptr<DefinitionSource> definitions = std::make_shared<DefinitionSource>();
};

using Pairs = std::vector<std::pair<std::size_t, std::size_t>>;

// ---------------------------------------------------------------------------
// The pointer's triggers

// What one move over "beta" (offset 7) does by the keys held, from a state
// with a hover over "alpha" and a link over "gamma" shown.
TEST(LspPointer, AMoveAsksByTheKeysHeld) {
  struct Case {
    const char* what;
    Modifiers modifiers;
    bool hover_asked;
    // What should remain of the state set up before the move. The loop reads these two only where
    // no new answer could have replaced the hover or the link.
    bool definition_asked;
    bool popover_stays;
    bool link_stays;
  };
  const Case cases[] = {
      {"no key: the link goes and the hover is asked for", keys(false), true, false, true, false},
      {"control: the definitions are asked for, the hover stays", keys(true), false, true, true, true},
      {"alt: the hover and the link hide", keys(false, true), false, false, false, false},
      {"control and alt: as alt", keys(true, true), false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Hovering h;
    // Written straight into the state, so no request is counted before the move. Offset 7 lies
    // outside both ranges, 0 to 5 and 11 to 16, so neither can swallow the move.
    h.view.run([](State& s, Window&, Cx&) {
      s.extras().hover_popover = HoverPopoverState{Hover{MarkupContent{"markdown", "a"}, std::nullopt}, {0, 5}, std::nullopt};
      s.extras().hover_definition.update(11, 16, {link_to(on_line(0, 0, 5))});
    });
    h.move(7, c.modifiers);
    // Longer than the 150 millisecond rest, so a hover request that the move had scheduled would
    // have been made by now.
    h.wait(milliseconds(200));
    EXPECT_EQ(h.hover->asked.size(), c.hover_asked ? 1U : 0U);
    EXPECT_EQ(h.definitions->asked.size(), c.definition_asked ? 1U : 0U);
    // The source's answer replaces the old hover here, so the range is compared: 6 to 10 instead
    // of 0 to 5 proves that the new answer arrived.
    if (c.hover_asked) {
      EXPECT_EQ(h.popover(), (std::pair<std::size_t, std::size_t>{6, 10})) << "the answer covers the word";
    } else {
      EXPECT_EQ(h.popover().has_value(), c.popover_stays);
    }
    // Left out when the definitions were asked for, since the source's default empty answer clears
    // the link whatever the move itself did to it.
    if (!c.definition_asked) {
      EXPECT_EQ(h.link().has_value(), c.link_stays);
    }
  }
}

TEST(LspPointer, WithoutSourcesNoMoveOrClickStartsAnything) {
  Hovering h;
  h.view.run([](State& s, Window&, Cx&) {
    s.extras().lsp.hover_provider = nullptr;
    s.extras().lsp.definition_provider = nullptr;
  });
  for (const Modifiers m : {keys(false), keys(true)}) {
    h.move(7, m);
    // A ready task here means that no request is pending.
    EXPECT_TRUE(h.extras().lsp.hover_task.is_ready());
  }
  h.click(7, keys(true));
  EXPECT_EQ(h.carets(), (Pairs{{7, 7}})) << "a control-click without a link places the caret";
  // The action takes a different route from the pointer, so it is tried separately with no source
  // installed.
  h.view.run([](State& s, Window& w, Cx& cx) { s.on_action_go_to_definition(GoToDefinition{}, w, cx); });
  EXPECT_TRUE(h.extras().lsp.definition_task.is_ready());
}

// ---------------------------------------------------------------------------
// Hover

TEST(LspHover, OnlyARestOf150MillisecondsAsksAndThenMovesAskAtOnce) {
  Hovering h;
  // Each move starts the rest anew: 300 milliseconds pass in all, but none of the three words gets
  // more than 100 of them.
  for (std::size_t offset : {1, 7, 12}) {
    h.move(offset);
    h.wait(milliseconds(100));
  }
  EXPECT_TRUE(h.hover->asked.empty()) << "no word was rested on";
  // Completes 150 milliseconds over offset 12, the last place, and so the two earlier words are
  // not asked about at all.
  h.wait(milliseconds(50));
  EXPECT_EQ(h.hover->asked, std::vector<std::size_t>{12});
  EXPECT_EQ(h.popover(), (std::pair<std::size_t, std::size_t>{11, 16}));

  // Inside the shown range nothing is asked; one past its end asks at once,
  // and the old hover stays until the answer.
  h.move(14);
  h.wait(milliseconds(200));
  EXPECT_EQ(h.hover->asked, std::vector<std::size_t>{12});
  // The delay makes the time between request and answer visible, so that the old hover can be
  // checked while the new one is on its way.
  h.hover->after = milliseconds(30);
  h.move(17);
  EXPECT_EQ(h.hover->asked.size(), 2U) << "asked without the rest";
  EXPECT_EQ(h.popover(), (std::pair<std::size_t, std::size_t>{11, 16}));
  h.wait(milliseconds(30));
  // Offset 17 is the first byte of "delta", and the answer has no range, so the whole word from 17
  // to 22 is covered.
  EXPECT_EQ(h.popover(), (std::pair<std::size_t, std::size_t>{17, 22}));

  // An empty answer hides it.
  h.hover->after.reset();
  // The source now answers successfully with no hover, which differs from a failure. As a hover is
  // still shown, the next move asks without a rest and the answer takes effect at once.
  h.hover->answer.reset();
  h.move(1);
  EXPECT_FALSE(h.popover().has_value());
}

TEST(LspHover, AnAnswerWithoutARangeCoversTheWordAskedAboutAndOneWithARangeExactlyThat) {
  Hovering h;
  h.hover->after = milliseconds(40);
  h.move(8);
  // The rest ends at 150 of these 160 milliseconds, so the request is under way and its 40
  // millisecond answer is still outstanding when the text changes.
  h.wait(milliseconds(160));
  // The text changes while the source thinks: the word stays the one that
  // was under the pointer.
  h.view.run([](State& s, Window& w, Cx& cx) { s.replace_text_in_ranges({{{0, 0}, "xy "}}, w, cx); });
  h.wait(milliseconds(40));
  // The three inserted bytes push "beta" to 9 to 13, yet the range is still 6 to 10: it was fixed
  // at the time of the request and is not moved along by the edit.
  EXPECT_EQ(h.popover(), (std::pair<std::size_t, std::size_t>{6, 10}));

  h.hover->after.reset();
  h.hover->answer = Hover{MarkupContent{"markdown", "t"}, on_line(1, 1, 3)};
  h.move(21);
  EXPECT_EQ(h.popover(), (std::pair<std::size_t, std::size_t>{21, 23})) << "line 1 starts at 20";
}

// The paths drawn in the last frame in `color`, by their bounds.
std::vector<fendrel::Bounds<fendrel::ScaledPixels>> paths_in(Hovering& h, fendrel::Hsla color) {
  std::vector<fendrel::Bounds<fendrel::ScaledPixels>> found;
  // Looks at the finished scene, so a state change needs a frame before it shows here. Colours are
  // compared exactly, and the expected one therefore has to be derived just as the editor derives
  // it.
  fendrel::testing::in_window(h.view.cx, h.view.window(), [&](Window& window, App&) {
    for (const fendrel::Path<fendrel::ScaledPixels>& path : window.rendered_frame().scene.paths())
      if (path.color.solid == color)
        found.push_back(path.bounds);
  });
  return found;
}

// The word a shown hover is about is shaded in the match colour, the
// selection colour at saturation 0.1; a range that an edit cut away shades
// nothing.
TEST(LspHover, TheHoversRangeIsShadedInTheMatchColour) {
  Hovering h;
  // The shade is drawn in an active window only, so without this the test would find no path at
  // all.
  fendrel::testing::test_window(h.view.cx, h.view.window()).simulate_active_status_change(true);
  const fendrel::Hsla selection{0.6f, 0.8f, 0.5f, 0.4f};
  h.view.run([&](State& s, Window&, Cx&) {
    InputEditorStyle style = s.editor_style();
    style.selection_color = selection;
    s.set_editor_style(style);
  });
  // Only the saturation differs: 0.8 becomes 0.1, while hue, lightness and alpha stay at 0.6, 0.5
  // and 0.4.
  fendrel::Hsla match = selection;
  match.s = 0.1f;
  h.view.frame();
  // A check beforehand that nothing else in the frame has this colour; otherwise the count of one
  // below would prove little.
  EXPECT_TRUE(paths_in(h, match).empty()) << "no hover, no shade";

  h.view.run([](State& s, Window&, Cx&) {
    s.extras().hover_popover =
        HoverPopoverState{Hover{MarkupContent{"markdown", "a"}, std::nullopt}, {6, 10}, std::nullopt};
  });
  h.view.frame();
  ASSERT_TRUE(h.popover());
  const std::vector<fendrel::Bounds<fendrel::ScaledPixels>> shaded = paths_in(h, match);
  // Stops the test on a mismatch, because the lines below index the first element.
  ASSERT_EQ(shaded.size(), 1u);
  const Point<Pixels> start = h.at(6);
  const Point<Pixels> end = h.at(10);
  // `at` returns a point one pixel to the right of the offset, so that pixel is taken off again
  // before comparing.
  EXPECT_NEAR(shaded[0].origin.x.value(), start.x.value() - 1, 0.5f) << "from the start of \"beta\"";
  EXPECT_NEAR(shaded[0].right().value(), end.x.value() - 1, 0.5f) << "to its end";
  EXPECT_TRUE(paths_in(h, selection).empty()) << "not in the selection colour";

  fendrel::testing::test_window(h.view.cx, h.view.window()).simulate_active_status_change(false);
  h.view.frame();
  EXPECT_TRUE(paths_in(h, match).empty()) << "not in an inactive window";
  // Made active again so that the empty result below comes from the cut range and not from the
  // inactive window.
  fendrel::testing::test_window(h.view.cx, h.view.window()).simulate_active_status_change(true);
  // Leaves "alp", three bytes, while the hover still says 6 to 10. Its start is past the end, so
  // nothing of it remains to be shaded.
  h.view.run([](State& s, Window& w, Cx& cx) { s.replace_text_in_ranges({{{3, 22}, ""}}, w, cx); });
  h.view.frame();
  EXPECT_TRUE(paths_in(h, match).empty()) << "the range is past the text";
}

TEST(LspHover, MouseSelectionFailuresAndSilentSourcesChangeNothing) {
  Hovering h;
  // A press starts a mouse selection: moves while it lasts ask nothing.
  h.send(fendrel::MouseDownEvent{h.at(1), MouseButton::Left, 1, {}, false});
  // The held button marks this move as part of the selection. It rests for 200 milliseconds over a
  // word, which would otherwise be enough to ask.
  h.send(fendrel::MouseMoveEvent{h.at(7), MouseButton::Left, {}});
  h.wait(milliseconds(200));
  EXPECT_TRUE(h.hover->asked.empty());
  // Ends the selection, so that the moves below count as hovering again.
  h.send(fendrel::MouseUpEvent{h.at(7), MouseButton::Left, 1, {}});

  h.hover->fail = true;
  h.move(12);
  h.wait(milliseconds(200));
  // The request was made and its error swallowed: no hover appears, and nothing else is reported.
  EXPECT_EQ(h.hover->asked.size(), 1U);
  EXPECT_FALSE(h.popover().has_value());

  h.hover->fail = false;
  h.hover->never = true;
  h.move(1);
  // The failure left no hover behind, so this move has to rest first. The 200 milliseconds cover
  // that rest, and the request then stays open.
  h.wait(milliseconds(200));
  EXPECT_FALSE(h.popover().has_value());
  EXPECT_FALSE(h.extras().lsp.hover_task.is_ready());
  // Alt drops the silent request.
  h.move(1, keys(false, true));
  // The pointer has not changed place; the alt key alone is enough for the move to give up the
  // pending request.
  EXPECT_TRUE(h.extras().lsp.hover_task.is_ready());
}

// ---------------------------------------------------------------------------
// Definition links

TEST(LspDefinition, ControlOverASymbolUnderlinesItsWordOrTheOriginRange) {
  struct Case {
    const char* what;
    std::optional<LspRange> origin;
    std::pair<std::size_t, std::size_t> underlined;
  };
  const Case cases[] = {
      {"without an origin range: the word", std::nullopt, {6, 10}},
      {"with one: exactly that range", on_line(0, 4, 8), {4, 8}},
      {"an origin past the text: clamped by the conversion", LspRange{{0, 14}, {9, 0}}, {14, 22}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Hovering h;
    h.definitions->answer = {link_to(on_line(1, 0, 5), "untitled:same", c.origin)};
    // Definition requests need no rest: the link is there after the move without any advance of
    // the clock.
    h.move(7, keys(true));
    EXPECT_EQ(h.link(), c.underlined);
  }
}

TEST(LspDefinition, MovesInsideTheLinkAskNothingAndANewWordCancelsTheOldRequest) {
  Hovering h;
  h.definitions->answer = {link_to(on_line(1, 0, 5))};
  h.move(7, keys(true));
  // Offset 9 is still inside the link, 6 to 10, so the shown answer serves and the list of
  // questions stays at one.
  h.move(9, keys(true));
  EXPECT_EQ(h.definitions->asked, std::vector<std::size_t>{7});

  // A slow answer for "alpha" is dropped by the move onto "gamma".
  h.definitions->after = milliseconds(50);
  h.move(1, keys(true));
  // Changes what the next request receives; the one for "alpha" already took its copy.
  h.definitions->answer = {link_to(on_line(0, 0, 5))};
  h.move(12, keys(true));
  h.wait(milliseconds(60));
  EXPECT_EQ(h.definitions->asked, (std::vector<std::size_t>{7, 1, 12}));
  EXPECT_EQ(h.link(), (std::pair<std::size_t, std::size_t>{11, 16}));

  // An empty answer clears the link; a failing one keeps it.
  h.definitions->after.reset();
  h.definitions->fail = true;
  // Asks about offset 1, gets the error, and leaves "gamma" underlined although the pointer is now
  // over another word.
  h.move(1, keys(true));
  EXPECT_EQ(h.link(), (std::pair<std::size_t, std::size_t>{11, 16}));
  h.definitions->fail = false;
  h.definitions->answer.clear();
  // The same offset is asked about again, since the link still shown, 11 to 16, does not contain
  // it. A failure therefore does not block another try.
  h.move(1, keys(true));
  EXPECT_FALSE(h.link().has_value());
}

TEST(LspDefinition, TheLinkTakesAHitboxUnderAPointingHand) {
  Hovering h;
  h.definitions->answer = {link_to(on_line(1, 0, 5))};
  h.move(7, keys(true));
  // The first move brings the link and the frame that draws its hitbox. This second one arrives
  // when the hitbox is already there to be hit.
  h.move(8, keys(true));
  std::optional<fendrel::CursorStyle> over;
  fendrel::testing::in_window(h.view.cx, h.view.window(), [&](Window& window, App&) {
    // Resolves the cursor the way the window would, from the hitboxes of the last frame under the
    // pointer, instead of reading a value from the editor.
    over = window.rendered_frame().cursor_style(window.mouse_hit_test(), window.captured_hitbox());
  });
  EXPECT_EQ(over, fendrel::CursorStyle::PointingHand);
  h.move(1);
  fendrel::testing::in_window(h.view.cx, h.view.window(), [&](Window& window, App&) {
    over = window.rendered_frame().cursor_style(window.mouse_hit_test(), window.captured_hitbox());
  });
  EXPECT_EQ(over, fendrel::CursorStyle::IBeam) << "a plain move drops the link and its hand";

  // Alt pressed over a shown link: the click would be an ordinary one, and
  // the input's crosshair shows instead of the hand.
  h.move(7, keys(true));
  h.move(8, keys(true));
  ASSERT_TRUE(h.link());
  Modifiers both = keys(true, true);
  // Sent without a move. The link is updated by pointer moves, so it stays in the state and only
  // the cursor follows the new keys.
  h.send(fendrel::ModifiersChangedEvent{both, {}});
  ASSERT_TRUE(h.link()) << "a key alone keeps the link";
  fendrel::testing::in_window(h.view.cx, h.view.window(), [&](Window& window, App&) {
    over = window.rendered_frame().cursor_style(window.mouse_hit_test(), window.captured_hitbox());
  });
  EXPECT_EQ(over, fendrel::CursorStyle::Crosshair);
}

// A control-click on the link, with either button, follows its first
// location; anywhere else, or with alt, it is an ordinary click. Either
// way the press first puts the touch handles away and drops an empty
// composition, as every press does.
TEST(LspDefinition, AControlClickFollowsTheFirstLinkOnlyInsideTheLink) {
  struct Case {
    const char* what;
    std::size_t at;
    Modifiers modifiers;
    // The selections expected after the click: {17, 22} means that the link was followed, a pair
    // with equal ends that a caret was placed.
    Pairs carets;
    MouseButton button = MouseButton::Left;
  };
  const Case cases[] = {
      {"inside: the first target is selected", 8, keys(true), {{17, 22}}},
      {"the right button inside: followed as well", 8, keys(true), {{17, 22}}, MouseButton::Right},
      {"outside the link", 2, keys(true), {{2, 2}}},
      {"with alt too", 8, keys(true, true), {{8, 8}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Hovering h;
    // The second location points at "alpha", so following the wrong one would select 0 to 5 and
    // not 17 to 22.
    h.definitions->answer = {link_to(on_line(1, 0, 5)), link_to(on_line(0, 0, 5))};
    h.move(7, keys(true));
    // Gives each row something to clear: a selection with touch handles and an empty composition
    // at 3. The selection, 11 to 16, also differs from every expected result, so a click that did
    // nothing would fail.
    h.view.run([](State& s, Window&, Cx& cx) {
      s.set_selected_range({11, 16}, cx);
      s.keep_touch_selection(cx);
      s.set_marked_range(fendrel::ByteRange{3, 3});
    });
    // Confirms that the handles were really there, as the check after the click would otherwise
    // pass for nothing.
    ASSERT_TRUE(h.view.state().touch_range().has_value());
    h.click(c.at, c.modifiers, c.button);
    EXPECT_EQ(h.carets(), c.carets);
    EXPECT_FALSE(h.view.state().touch_range().has_value()) << "the handles went";
    EXPECT_FALSE(h.view.state().marked_range().has_value()) << "the empty composition went";
  }
}

TEST(LspDefinition, NavigationAsksTheHandlerFirstAndOpensWebAddressesAsLinks) {
  struct Case {
    const char* what;
    std::string uri;
    // Without a value no handler is installed at all, which is a different case from a handler
    // that declines.
    std::optional<bool> handler_takes;
    std::optional<bool> external;
    std::vector<std::string> opened;
    // {8, 8}, the place of the click, stands for "nothing was selected in the text"; the loop
    // translates it into the untouched caret at 0.
    Pairs carets;
  };
  const Case cases[] = {
      {"https without a handler opens", "https://example.org/a", std::nullopt, std::nullopt,
       {"https://example.org/a"}, {{8, 8}}},
      {"http opens too", "http://example.org/", std::nullopt, std::nullopt, {"http://example.org/"}, {{8, 8}}},
      {"a handler that takes a web address is told it is external", "https://example.org/a", true, true, {}, {{8, 8}}},
      {"a handler that declines a place lets the editor select it", "file:///x.rs", false, false, {}, {{17, 22}}},
      {"only lower-case schemes are web addresses", "HTTPS://example.org/", std::nullopt, std::nullopt, {},
       {{17, 22}}},
      {"an address the desktop may not open opens nothing", "https://example.org/\xff", std::nullopt, std::nullopt,
       {}, {{8, 8}}},
  };
  // A target past the text lands on its end.
  {
    Hovering h;
    h.definitions->answer = {link_to(on_line(9, 0, 5))};
    h.move(7, keys(true));
    h.click(8, keys(true));
    EXPECT_EQ(h.carets(), (Pairs{{22, 22}}));
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Hovering h;
    auto handler = std::make_shared<Handler>();
    if (c.handler_takes) {
      handler->takes = *c.handler_takes;
      h.view.run([&](State& s, Window&, Cx&) { s.extras().lsp.show_document_handler = handler; });
    }
    h.definitions->answer = {link_to(on_line(1, 0, 5), c.uri)};
    h.move(7, keys(true));
    h.click(8, keys(true));
    h.view.cx.run_until_parked();
    EXPECT_EQ(h.platform().opened_urls(), c.opened);
    if (c.handler_takes) {
      // Exactly one call, even when the handler declines. Being fatal, it also guards the access
      // to the first element below.
      ASSERT_EQ(handler->seen.size(), 1U);
      EXPECT_EQ(handler->seen[0].external, c.external);
      EXPECT_EQ(handler->seen[0].take_focus, true);
      // The handler receives the target as line and columns, not converted to byte offsets.
      EXPECT_EQ(handler->seen[0].selection, on_line(1, 0, 5));
    }
    if (c.carets == Pairs{{8, 8}})
      EXPECT_EQ(h.carets(), (Pairs{{0, 0}})) << "the followed click places no caret";
    else
      EXPECT_EQ(h.carets(), c.carets);
  }
}

// ---------------------------------------------------------------------------
// The action

TEST(LspDefinition, TheActionFollowsItsAnswerOnlyWhileNothingChanged) {
  struct Case {
    const char* what;
    // Runs between the request and its answer, which the 20 millisecond delay below keeps apart.
    std::function<void(Hovering&)> meanwhile;
    Pairs carets;
  };
  const Case cases[] = {
      {"nothing changed: the target is selected", [](Hovering&) {}, {{17, 22}}},
      {"the caret moved",
       [](Hovering& h) {
         h.view.run([](State& s, Window& w, Cx& cx) { s.move_to_with_affinity(3, false, w, cx); });
       },
       {{3, 3}}},
      {"the text changed", [](Hovering& h) { h.view.run([](State& s, Window& w, Cx& cx) {
                             s.replace_text_in_ranges({{{20, 20}, "x"}}, w, cx);
                             // Puts the caret back at 7, where it was when the action asked. The
                             // changed text is then the one difference left that can make the
                             // editor discard the answer.
                             s.move_to_with_affinity(7, false, w, cx);
                           }); },
       {{7, 7}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Hovering h;
    // The action asks about the caret and not the pointer, so the caret goes into "beta" first;
    // the pointer is not used in this test.
    h.view.run([](State& s, Window& w, Cx& cx) { s.move_to_with_affinity(7, false, w, cx); });
    h.definitions->answer = {link_to(on_line(1, 0, 5)), link_to(on_line(0, 0, 5))};
    h.definitions->after = milliseconds(20);
    h.view.run([](State& s, Window& w, Cx& cx) { s.on_action_go_to_definition(GoToDefinition{}, w, cx); });
    // Asked as soon as the action runs, without a rest.
    EXPECT_EQ(h.definitions->asked, std::vector<std::size_t>{7});
    c.meanwhile(h);
    h.wait(milliseconds(20));
    EXPECT_EQ(h.carets(), c.carets);
  }
}

TEST(LspDefinition, LosingTheFocusCancelsTheActionsRequest) {
  Hovering h;
  // Only an active window tells focus changes.
  fendrel::testing::test_window(h.view.cx, h.view.window()).simulate_active_status_change(true);
  h.view.frame();
  h.definitions->answer = {link_to(on_line(1, 0, 5))};
  h.definitions->after = milliseconds(20);
  h.view.run([](State& s, Window& w, Cx& cx) { s.on_action_go_to_definition(GoToDefinition{}, w, cx); });
  // Shows that the request is still open before the focus goes; a ready task afterwards then means
  // that it was dropped.
  EXPECT_FALSE(h.extras().lsp.definition_task.is_ready());
  fendrel::testing::in_window(h.view.cx, h.view.window(), [](Window& window, App&) { window.blur(); });
  // The frame and the drained tasks give the loss of focus the chance to reach the editor. The
  // clock has not moved, so the answer cannot have arrived in the meantime.
  h.view.frame();
  h.view.cx.run_until_parked();
  EXPECT_TRUE(h.extras().lsp.definition_task.is_ready());
  // Passes the time at which the answer would have come. The caret at 0 shows that a dropped
  // request no longer navigates.
  h.wait(milliseconds(20));
  EXPECT_EQ(h.carets(), (Pairs{{0, 0}}));
}

TEST(LspDefinition, DroppingTheEditorCancelsEveryRequest) {
  Hovering h;
  h.hover->never = true;
  h.definitions->never = true;
  h.move(1);
  // Lets the rest run out, so that the hover request is really open when the action adds its own
  // beside it.
  h.wait(milliseconds(200));
  h.view.run([](State& s, Window& w, Cx& cx) { s.on_action_go_to_definition(GoToDefinition{}, w, cx); });
  // A weak handle does not keep the editor alive, so it can tell later whether anything else still
  // does.
  std::optional<fendrel::WeakEntity<State>> weak = h.view.input->downgrade();
  h.view.release_input();
  h.view.cx.run_until_parked();
  // Far short of the day that the silent sources wait, so the requests cannot simply have finished
  // and let go of the editor.
  h.wait(milliseconds(200));
  EXPECT_FALSE(weak->upgrade().has_value()) << "no request keeps the editor";
}

// ---------------------------------------------------------------------------
// Ranges across edits

TEST(LspRanges, ClampingToTheText) {
  Rope text("a\xc3\xa9z");  // "aéz": é takes bytes 1..3
  struct Case {
    ByteRange in;
    std::optional<ByteRange> out;
  };
  // Clamping widens to whole characters: byte 2 lies inside "é", so as a start it goes down to 1
  // and as an end up to 3. An end past the text becomes 4. A range that starts at the end of the
  // text or runs backwards gives no range.
  const Case cases[] = {
      {{0, 4}, ByteRange{0, 4}}, {{2, 4}, ByteRange{1, 4}}, {{0, 2}, ByteRange{0, 3}},
      {{3, 99}, ByteRange{3, 4}}, {{4, 9}, std::nullopt}, {{3, 1}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(clamp_to_text(text, c.in), c.out) << c.in.start << ".." << c.in.end;
    // Holding is judged on the clamped range with its end excluded. {0, 2} becomes {0, 3} and does
    // not hold 3, while {3, 99} becomes {3, 4} and does.
    EXPECT_EQ(range_holds(text, c.in, 3), c.out && c.out->start <= 3 && 3 < c.out->end);
  }
}

// A link and a hover over the end of the text, which an edit then cuts:
// frames draw nothing of them and moves there ask again.
TEST(LspRanges, RangesPastAShortenedTextDrawNothingAndNeverFail) {
  Hovering h;
  h.definitions->answer = {link_to(on_line(0, 0, 5))};
  h.move(18, keys(true));
  ASSERT_EQ(h.link(), (std::pair<std::size_t, std::size_t>{17, 22}));
  // Leaves "alpha", five bytes, so the link at 17 to 22 lies wholly past the end.
  h.view.run([](State& s, Window& w, Cx& cx) { s.replace_text_in_ranges({{{5, 22}, ""}}, w, cx); });
  h.view.frame();
  EXPECT_EQ(h.link(), (std::pair<std::size_t, std::size_t>{17, 22})) << "kept until the next move";
  std::optional<fendrel::Hitbox> hitbox;
  fendrel::testing::in_window(h.view.cx, h.view.window(), [&](Window& window, App& app) {
    // Called directly with the outdated range: it has to return nothing instead of looking up
    // positions that no longer exist.
    hitbox = hover_definition_hitbox(app.read_entity(*h.view.input), window);
  });
  EXPECT_FALSE(hitbox.has_value());
  // No move comes first, so the outdated link is still stored when the press arrives.
  h.click(3, keys(true));
  EXPECT_EQ(h.carets(), (Pairs{{3, 3}})) << "the cut link catches no click";
}

// ---------------------------------------------------------------------------
// Colours and tokens

TEST(LspTokens, DecodingTheExampleAndItsEdges) {
  const SemanticTokensLegend legend{{"keyword", "function"}, {}};
  struct Case {
    const char* what;
    std::vector<std::uint32_t> data;
    std::vector<SemanticToken> tokens;
  };
  const fendrel::SharedString keyword("keyword");
  const fendrel::SharedString function("function");
  // Five numbers make a token: line delta, start delta, length, type index and modifiers. In the
  // example 0, 5, 3 gives columns 5 to 8; 0, 4, 2 stays on the line and starts at 5 + 4 = 9; 2, 1,
  // 4 goes down two lines, where the start counts from the line's beginning again, giving 1 to 5.
  // In the second row type 2 is outside a legend of two names, yet the next token still starts at
  // 9.
  const Case cases[] = {
      {"the example", {0, 5, 3, 0, 0, 0, 4, 2, 1, 0, 2, 1, 4, 0, 0},
       {{on_line(0, 5, 8), keyword}, {on_line(0, 9, 11), function}, {on_line(2, 1, 5), keyword}}},
      {"an index equal to the legend's size is dropped, its deltas still count",
       {0, 5, 3, 2, 0, 0, 4, 2, 1, 0},
       {{on_line(0, 9, 11), function}}},
      {"an incomplete last group is ignored", {0, 5, 3, 0, 0, 1, 2, 3}, {{on_line(0, 5, 8), keyword}}},
      {"fewer than five numbers give nothing", {0, 1, 2, 0}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SemanticTokens tokens;
    tokens.data = c.data;
    EXPECT_EQ(decode_semantic_tokens(tokens, legend), c.tokens);
  }
}

// Answers at once with `reply`.
class Tokens final : public SemanticTokenProvider {
 public:
  SemanticTokensLegend legend() const override { return {{"keyword"}, {}}; }
  fendrel::Task<base::Result<SemanticTokens>> semantic_tokens(const Rope&, ByteRange, Window&, App&) override {
    return fendrel::Task<base::Result<SemanticTokens>>::ready(reply);
  }
  // Can be changed after the source is installed, because the test keeps a shared pointer to it.
  // The text and range asked about are ignored, so every request gets the same tokens.
  SemanticTokens reply;
};
class Colors final : public DocumentColorProvider {
 public:
  fendrel::Task<base::Result<std::vector<ColorInformation>>> document_colors(const Rope&, Window&, App&) override {
    return fendrel::Task<base::Result<std::vector<ColorInformation>>>::ready(reply);
  }
  std::vector<ColorInformation> reply;
};

TEST(LspTokens, SettingTheWholeValueEmptiesBothListsAtOnce) {
  Hovering h;
  auto tokens = std::make_shared<Tokens>();
  auto colors = std::make_shared<Colors>();
  tokens->reply.data = {0, 0, 5, 0, 0};
  colors->reply = {{on_line(0, 6, 10), {1, 0, 0, 1}}};
  h.view.run([&](State& s, Window&, Cx&) {
    s.extras().lsp.semantic_token_provider = tokens;
    s.extras().lsp.document_color_provider = colors;
  });
  // An edit after the sources are installed, so that there is a change for them to be asked about;
  // the wait that follows lets the answers in.
  h.view.run([](State& s, Window& w, Cx& cx) { s.replace_text_in_ranges({{{0, 0}, " "}}, w, cx); });
  h.wait(milliseconds(100));
  ASSERT_EQ(h.extras().lsp.semantic_tokens.size(), 1U);
  ASSERT_EQ(h.extras().lsp.document_colors.size(), 1U);
  h.view.run([](State& s, Window& w, Cx& cx) { s.set_value(std::string_view("let x"), w, cx); });
  // Checked before the clock moves. The old entries have to go with the text they belonged to, and
  // not when new answers replace them.
  EXPECT_TRUE(h.extras().lsp.semantic_tokens.empty());
  EXPECT_TRUE(h.extras().lsp.document_colors.empty());
  h.wait(milliseconds(100));
  // Only the tokens are counted again: columns 0 to 5 fit "let x", while the fixed colour reply, 6
  // to 10, lies past its five bytes.
  EXPECT_EQ(h.extras().lsp.semantic_tokens.size(), 1U) << "the new answers arrive";
}

}  // namespace
}  // namespace fendrel_base::input::lsp_hover
