// The pointer over a focused input view on the test platform, with presses,
// moves, releases and wheel steps sent through the window as a shell
// delivers them: clicks by count and modifiers, a word drag and the
// shift-click after it, added cursors and columns, the middle button that
// never reaches the input, a release outside the input, the drag's
// auto-scroll at the edges and the wheel's glide.
#include <chrono>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/testing/window_fixture.h"
#include "fendrel/window/window.h"
#include "fendrel_base/global_state/global_state.h"
#include "fendrel_base/input/base/state.h"
#include "input_harness.h"
#include "input_view_harness.h"

namespace fendrel_base::input {
namespace {

using namespace std::chrono_literals;
using fendrel::Context;
using fendrel::Modifiers;
using fendrel::MouseButton;
using fendrel::Pixels;
using fendrel::Point;
using fendrel::px;
using fendrel::Size;
using fendrel::Window;

using ImsCarets = std::vector<std::pair<std::size_t, std::size_t>>;

// An input view of mode `M` and the pointer over it.
template <class M>
class ImsHarness {
 public:
  using State = InputBaseState<M>;

  explicit ImsHarness(Size<Pixels> size = {px(400), px(200)}) : view(size) {}

  // The text with the caret at its start, the view scrolled there.
  void set_text(std::string_view text) {
    view.set_text(text);
    view.run([](State& s, Window&, Context<State>&) { s.set_selections(Selections()); });
    // `at` reads the layout of the last frame, so the new text must be drawn before a test asks
    // for a position.
    view.frame();
  }

  // Where the last frame drew `offset`, in window coordinates, a pixel to
  // its right and halfway down its row.
  Point<Pixels> at(std::size_t offset) {
    const State& s = view.state();
    const std::optional<LaidOutPosition> p = s.line_and_position_for_offset(offset);
    // A missing position fails the test but does not stop it; the fallback point below keeps the
    // empty optional from being read.
    EXPECT_TRUE(p.has_value()) << "offset " << offset << " is not on screen";
    const Point<Pixels> origin = s.last_bounds()->origin;
    const Pixels half = s.last_layout()->line_height * 0.5f;
    const Point<Pixels> point = p ? p->point : Point<Pixels>{};
    // The laid-out point is relative to the text's bounds, so their origin is added. The extra
    // pixel puts the pointer inside the character after `offset`, and half a row keeps it off the
    // border between two rows.
    return {origin.x + point.x + px(1), origin.y + point.y + half};
  }
  void set_disabled(bool on) {
    view.run([&](State& s, Window&, Context<State>& c) { s.set_disabled(on, c); });
  }
  void send(fendrel::PlatformInput event) {
    // A frame is drawn after the event has been handled, so that the next `at` sees any scrolling
    // or new layout the event caused.
    fendrel::testing::test_window(view.cx, view.window()).simulate_input(std::move(event));
    view.cx.run_until_parked();
    view.frame();
  }
  void press(Point<Pixels> where, std::size_t clicks = 1, Modifiers modifiers = {},
             MouseButton button = MouseButton::Left) {
    send(fendrel::MouseDownEvent{where, button, clicks, modifiers, false});
  }
  void release(Point<Pixels> where, MouseButton button = MouseButton::Left) {
    // A release reports one click whatever count the press had.
    send(fendrel::MouseUpEvent{where, button, 1, {}});
  }
  // The move reports the left button as held, whichever button the test pressed before.
  void drag(Point<Pixels> where) { send(fendrel::MouseMoveEvent{where, MouseButton::Left, {}}); }
  void click(std::size_t offset, std::size_t clicks = 1, Modifiers modifiers = {}) {
    // Computed once, so the release lands on the same spot even if the press scrolls the view.
    const Point<Pixels> where = at(offset);
    press(where, clicks, modifiers);
    release(where);
  }
  void wheel_lines(float lines) {
    // A negative count scrolls down, towards the end of the text.
    send(fendrel::ScrollWheelEvent{centre(), fendrel::ScrollDelta::lines({0, lines}), {}, fendrel::TouchPhase::Moved});
  }
  Point<Pixels> centre() {
    const fendrel::Bounds<Pixels> b = view.state().input_bounds();
    return {b.origin.x + b.size.width * 0.5f, b.origin.y + b.size.height * 0.5f};
  }
  // One frame 16 ms after the last, as the shell asks for it.
  void tick() {
    // The clock moves first, so timers that are due run before the frame is requested.
    view.cx.advance_clock(16ms);
    view.cx.run_until_parked();
    fendrel::testing::test_window(view.cx, view.window()).simulate_request_frame();
    view.cx.run_until_parked();
  }
  // Frames until the glide is idle (at most a second of them).
  void settle() {
    // Sixty ticks of 16 ms are 960 ms. Reaching the limit reports nothing, so a test that depends
    // on the glide being over has to check `is_running` itself.
    for (int i = 0; i < 60 && view.state().glide().is_running(); ++i)
      tick();
  }
  ImsCarets carets() {
    // The pairs keep the input's own order, which need not be the order in the text: a cursor
    // added at 1 after one at 5 gives {5, 5}, {1, 1}.
    ImsCarets out;
    for (const CursorSelection& s : view.state().selections())
      out.emplace_back(s.start, s.end);
    return out;
  }
  // Zero at the top and negative further down, so scrolling down makes this value smaller.
  Pixels scroll_y() { return view.state().scroll_handle().offset().y; }
  Pixels line_height() { return view.state().last_layout()->line_height; }

  input_testing::InputViewHarness<M> view;
};

Modifiers ims_mods(bool shift, bool alt, bool control = false) {
  Modifiers m;
  m.shift = shift;
  m.alt = alt;
  m.control = control;
  return m;
}

std::string ims_lines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i)
    text += (i > 0 ? "\nline " : "line ") + std::to_string(100 + i);
  return text;
}

TEST(InputMousePress, ClicksPlaceSelectAWordAndALine) {
  // "beta" covers 6 to 10. Three clicks take the line without its newline, 0 to 10 in the
  // textarea, and the whole 22 characters in the single-line input. A fourth click gives the same
  // result as the third.
  struct Case {
    std::size_t clicks;
    ImsCarets textarea;
    ImsCarets single_line;
  };
  // "alpha beta" then "gamma delta"; the press lands inside "beta".
  const std::vector<Case> cases = {
      {1, {{7, 7}}, {{7, 7}}},
      {2, {{6, 10}}, {{6, 10}}},
      {3, {{0, 10}}, {{0, 22}}},
      {4, {{0, 10}}, {{0, 22}}},
  };
  ImsHarness<TextareaMode> area;
  area.set_text("alpha beta\ngamma delta");
  ImsHarness<InputMode> line;
  line.set_text("alpha beta gamma delta");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clicks);
    // A plain click at the start first replaces the selection left by the previous case, so a case
    // cannot pass on old state.
    area.click(0);
    area.click(7, c.clicks);
    EXPECT_EQ(area.carets(), c.textarea);
    EXPECT_FALSE(area.view.state().selecting()) << "the release ended the selection";
    line.click(0);
    line.click(7, c.clicks);
    EXPECT_EQ(line.carets(), c.single_line);
  }
  // Several cursors: a triple click keeps only one.
  area.click(0);
  // Offset 15 lies in "gamma", on the second line, which runs from 11 to 22. The alt-click makes
  // the second cursor that the triple click must then remove.
  area.click(15, 1, ims_mods(false, true));
  ASSERT_EQ(area.carets().size(), 2u);
  area.click(15, 3);
  EXPECT_EQ(area.carets(), (ImsCarets{{11, 22}}));
  EXPECT_FALSE(area.view.state().selection_origin().has_value()) << "the word anchor is gone";
}

TEST(InputMousePress, AWordDragKeepsTheWordAndAShiftClickAfterItExtendsPlainly) {
  ImsHarness<TextareaMode> h;
  h.set_text("alpha beta\ngamma delta");
  // The button stays down after the double click, so the moves that follow extend by the word from
  // 6 to 10.
  h.press(h.at(7), 2);
  EXPECT_EQ(h.carets(), (ImsCarets{{6, 10}}));
  h.drag(h.at(2));
  EXPECT_EQ(h.carets(), (ImsCarets{{2, 10}})) << "the double-clicked word stays inside";
  // Offset 8 is inside the word. A plain drag would leave an edge there, but the word's two ends
  // hold the selection at 6 to 10.
  h.drag(h.at(8));
  EXPECT_EQ(h.carets(), (ImsCarets{{6, 10}})) << "never shrinking below the word";
  // Going back to 2 makes the selection 2 to 10 with its head at the left, which leaves 10 as the
  // anchor for the shift-click below.
  h.drag(h.at(2));
  h.release(h.at(2));
  EXPECT_FALSE(h.view.state().selection_origin().has_value());
  // The selection's anchor is the word's end; a shift-click moves the head.
  h.press(h.at(15), 1, ims_mods(true, false));
  h.release(h.at(15));
  EXPECT_EQ(h.carets(), (ImsCarets{{10, 15}}));

  // Shift without a drag before: the caret's place is the anchor.
  h.click(3);
  h.click(8, 1, ims_mods(true, false));
  EXPECT_EQ(h.carets(), (ImsCarets{{3, 8}}));
  // A move with no button held changes nothing.
  h.send(fendrel::MouseMoveEvent{h.at(1), std::nullopt, {}});
  EXPECT_EQ(h.carets(), (ImsCarets{{3, 8}}));
}

TEST(InputMousePress, AltAddsCursorsAndStartsColumns) {
  ImsHarness<TextareaMode> h;
  // The lines start at offsets 0, 11 and 23, so column `c` of the third line is offset 23 + c.
  h.set_text("alpha beta\ngamma delta\nomega sigma");
  h.click(1);
  h.press(h.at(7), 1, ims_mods(false, true));
  EXPECT_EQ(h.carets(), (ImsCarets{{1, 1}, {7, 7}})) << "the cursor is added, the first stays";
  EXPECT_EQ(h.view.state().column_anchor(), (std::optional<std::pair<std::size_t, std::size_t>>{{7, 0}}));
  h.release(h.at(7));
  EXPECT_FALSE(h.view.state().column_anchor().has_value()) << "a release clears the anchor";

  // On a spot a cursor covers: nothing is added, the column still starts.
  h.press(h.at(7), 1, ims_mods(false, true));
  EXPECT_EQ(h.carets(), (ImsCarets{{1, 1}, {7, 7}}));
  ASSERT_TRUE(h.view.state().column_anchor().has_value());
  // Offset 24 is on the third line, so the column reaches over all three lines and gives one
  // cursor for each.
  h.drag(h.at(13 + 11));  // "omega sigma", before "ig"
  EXPECT_EQ(h.carets().size(), 3u) << "a drag from the covered spot builds a column";
  h.release(h.at(24));

  // Alt-shift and alt-control: one cursor at the spot, and a column.
  for (const Modifiers m : {ims_mods(true, true), ims_mods(false, true, true)}) {
    // The plain click leaves one cursor and the alt-click adds a second, so the press below has
    // two cursors to replace with one.
    h.click(1);
    h.click(18, 1, ims_mods(false, true));
    ASSERT_EQ(h.carets().size(), 2u);
    h.press(h.at(2), 1, m);
    EXPECT_EQ(h.carets(), (ImsCarets{{2, 2}}));
    // The press was at column 2 of the first line and offset 27 is column 4 of the third, which
    // gives 0 + 2 to 0 + 4, 11 + 2 to 11 + 4 and 23 + 2 to 23 + 4.
    h.drag(h.at(23 + 4));
    EXPECT_EQ(h.carets(), (ImsCarets{{2, 4}, {13, 15}, {25, 27}})) << "columns 2 to 4 of each line";
    h.release(h.at(27));
  }

  // A single-line input ignores alt.
  ImsHarness<InputMode> line;
  line.set_text("alpha beta");
  line.click(1);
  // Here the alt-click replaces the caret at 1 where a textarea would add a second one.
  line.click(7, 1, ims_mods(false, true));
  EXPECT_EQ(line.carets(), (ImsCarets{{7, 7}}));
  EXPECT_FALSE(line.view.state().column_anchor().has_value());
}

TEST(InputMousePress, ARightPressKeepsTheSelectionUnderItAndMovesOutsideIt) {
  struct Case {
    const char* why;
    bool disabled;
    std::size_t offset;
    ImsCarets after;
  };
  // The end of a selection is exclusive: with 6 to 10 selected, offset 8 keeps it, while offset 10
  // counts as outside and moves the caret.
  const std::vector<Case> cases = {
      {"inside the selection", false, 8, {{6, 10}}},
      {"at its end, which is outside", false, 10, {{10, 10}}},
      {"outside", false, 2, {{2, 2}}},
      {"outside, in a disabled input", true, 2, {{2, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ImsHarness<TextareaMode> h;
    h.set_text("alpha beta\ngamma delta");
    h.set_disabled(c.disabled);
    // The input is disabled before this double click, so the assertion below also shows that a
    // disabled input can still be selected in with the pointer.
    h.click(7, 2);
    ASSERT_EQ(h.carets(), (ImsCarets{{6, 10}}));
    h.press(h.at(c.offset), 1, {}, MouseButton::Right);
    EXPECT_EQ(h.carets(), c.after);
    // A right press starts a pointer selection even when it leaves the selected range alone, so
    // the matching release has something to end.
    EXPECT_TRUE(h.view.state().selecting());
    h.release(h.at(c.offset), MouseButton::Right);
    EXPECT_FALSE(h.view.state().selecting()) << "a right release ends the pointer selection too";
  }
}

TEST(InputMousePress, ARightReleaseMovesToThePressUnlessDisabledOrAPopoverIsOpen) {
  struct Case {
    const char* why;
    bool disabled;
    bool popover;
    ImsCarets after;
  };
  const std::vector<Case> cases = {
      {"plain", false, false, {{2, 2}}},
      {"disabled", true, false, {{6, 10}}},
      {"a popover open", false, true, {{6, 10}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ImsHarness<TextareaMode> h;
    h.set_text("alpha beta\ngamma delta");
    h.set_disabled(c.disabled);
    // Declared outside the `if` so that the handle lives through the release at the end of the
    // case.
    LivenessHandle popover;
    if (c.popover)
      h.view.cx.update([&](fendrel::App& app) { popover = GlobalState::register_deferred_popover(app); });
    const Point<Pixels> pressed = h.at(2);
    h.press(pressed, 1, {}, MouseButton::Right);
    // The pending press holds its window position and the text offset under it. This has to be an
    // assertion, because the next two lines read the optional.
    ASSERT_TRUE(h.view.state().pending_right_click().has_value());
    EXPECT_EQ(h.view.state().pending_right_click()->first, pressed);
    EXPECT_EQ(h.view.state().pending_right_click()->second, 2u);
    // The selection changes between the press and the release.
    h.view.run([](InputBaseState<TextareaMode>& s, Window&, Context<InputBaseState<TextareaMode>>&) {
      // The press has already put the caret at 2. Selecting 6 to 10 by hand makes the release
      // visible: it either moves the caret back to 2 or leaves this selection as it is.
      s.set_selections(Selections({input_testing::cursor_selection(6, 10)}));
    });
    // Released over offset 15 and not over 2, so a caret at 2 can only have come from the stored
    // press.
    h.release(h.at(15), MouseButton::Right);
    EXPECT_EQ(h.carets(), c.after);
    EXPECT_FALSE(h.view.state().pending_right_click().has_value()) << "the release took it";
  }

  // Released outside the input, the press waits for a later right release
  // over it; a disabled context menu keeps none.
  ImsHarness<TextareaMode> h;
  h.set_text("alpha beta");
  h.press(h.at(2), 1, {}, MouseButton::Right);
  // A release outside ends the pointer selection but leaves the pending press in place.
  h.release({px(-50), px(-50)}, MouseButton::Right);
  EXPECT_TRUE(h.view.state().pending_right_click().has_value());
  EXPECT_FALSE(h.view.state().selecting());
  h.view.run([](InputBaseState<TextareaMode>& s, Window&, Context<InputBaseState<TextareaMode>>&) {
    s.set_context_menu_enabled(false);
  });
  h.release(h.at(3), MouseButton::Right);
  // The check follows a fresh press, so it shows that a press made with the context menu off
  // leaves nothing pending.
  h.press(h.at(4), 1, {}, MouseButton::Right);
  EXPECT_FALSE(h.view.state().pending_right_click().has_value());
}

// What a context menu handler was handed.
struct ImsMenuCall {
  // Only the number of items is kept, since the tests need to know no more than whether the menu
  // arrived empty.
  std::size_t items = 0;
  InputContextMenuCapabilities capabilities;
  Point<Pixels> position;
};

template <class M>
std::shared_ptr<std::vector<ImsMenuCall>> ims_record_menus(ImsHarness<M>& h) {
  // The list is shared between the handler and the test, so it stays valid for whichever of them
  // lives longer.
  auto calls = std::make_shared<std::vector<ImsMenuCall>>();
  auto handler = std::make_shared<const InputContextMenuHandler>(
      [calls](native_menu::NativeMenu menu, InputContextMenuCapabilities capabilities, Point<Pixels> position,
              Window&, fendrel::App&) { calls->push_back({menu.items.size(), capabilities, position}); });
  h.view.run([&](InputBaseState<M>& s, Window&, Context<InputBaseState<M>>&) { s.set_context_menu_handler(handler); });
  return calls;
}

TEST(InputMousePress, ARightClickHandsTheMenuHandlerAnEmptyMenuTheCapabilitiesAndThePressPosition) {
  struct Case {
    const char* why;
    bool disabled;
    bool readonly;
    bool masked;
    bool popover;
    std::size_t pressed;
    bool called;
    bool has_selection;
  };
  // "beta" is selected from 6 to 10 and a press at 7 keeps it. The press at 2 moves the caret
  // first, so the handler is told there is no selection. A disabled input or an open popover means
  // the handler is not called at all.
  const std::vector<Case> cases = {
      {"inside the selection", false, false, false, false, 7, true, true},
      {"outside it, which moves the caret first", false, false, false, false, 2, true, false},
      {"read-only", false, true, false, false, 7, true, true},
      {"masked", false, false, true, false, 7, true, true},
      {"disabled", true, false, false, false, 7, false, false},
      {"a popover open", false, false, false, true, 7, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ImsHarness<TextareaMode> h;
    h.set_text("alpha beta gamma");
    h.view.run([&](InputBaseState<TextareaMode>& s, Window&, Context<InputBaseState<TextareaMode>>& cx) {
      // Both modes are set after the text, so the edit that fills the input is made while it is
      // still writable and unmasked.
      s.set_readonly(c.readonly, cx);
      s.set_masked(c.masked);
    });
    h.set_disabled(c.disabled);
    const auto calls = ims_record_menus(h);
    LivenessHandle popover;
    if (c.popover)
      h.view.cx.update([&](fendrel::App& app) { popover = GlobalState::register_deferred_popover(app); });
    // A masked text is laid out as bullets, so its press lands elsewhere:
    // select all of it there.
    h.view.run([&](InputBaseState<TextareaMode>& s, Window&, Context<InputBaseState<TextareaMode>>&) {
      // The text is 16 characters long, so 0 to 16 selects all of it and a press on any bullet
      // falls inside the selection.
      s.set_selections(Selections({input_testing::cursor_selection(c.masked ? 0 : 6, c.masked ? 16 : 10)}));
    });
    // `at` must work from a frame that shows the masked text, since bullets are laid out
    // differently from the letters.
    h.view.frame();
    const Point<Pixels> pressed = h.at(c.pressed);
    h.press(pressed, 1, {}, MouseButton::Right);
    // The pointer moves before the release: the menu opens at the press.
    h.release({pressed.x + px(30), pressed.y}, MouseButton::Right);
    // An assertion, because `front` below needs an entry. It also catches a handler that is called
    // twice.
    ASSERT_EQ(calls->size(), c.called ? 1u : 0u);
    if (!c.called)
      continue;
    const ImsMenuCall& call = calls->front();
    EXPECT_EQ(call.items, 0u);
    EXPECT_EQ(call.position, pressed);
    // The whole struct is compared, so the capabilities not set here must still have their default
    // values.
    InputContextMenuCapabilities expected;
    expected.readonly = c.readonly;
    expected.masked = c.masked;
    expected.has_selection = c.has_selection;
    EXPECT_EQ(call.capabilities, expected);
  }
}

// Sources that are only installed, never asked: the menu reads their
// presence alone.
struct ImsUnaskedDefinitions final : DefinitionProvider {
  fendrel::Task<base::Result<std::vector<LocationLink>>> definitions(const Rope&, std::size_t, Window&,
                                                                     fendrel::App&) override {
    // An empty result that is ready at once leaves no pending task behind, should a provider be
    // called after all.
    return fendrel::Task<base::Result<std::vector<LocationLink>>>::ready(std::vector<LocationLink>{});
  }
};
struct ImsUnaskedCodeActions final : CodeActionProvider {
  fendrel::SharedString id() const override { return fendrel::SharedString("unasked"); }
  fendrel::Task<base::Result<std::vector<CodeAction>>> code_actions(fendrel::Entity<InputBaseState<EditorMode>>,
                                                                    fendrel::ByteRange, Window&,
                                                                    fendrel::App&) override {
    return fendrel::Task<base::Result<std::vector<CodeAction>>>::ready(std::vector<CodeAction>{});
  }
  fendrel::Task<base::Result<void>> perform_code_action(fendrel::Entity<InputBaseState<EditorMode>>, CodeAction,
                                                        bool, Window&, fendrel::App&) override {
    return fendrel::Task<base::Result<void>>::ready(base::Result<void>{});
  }
};

TEST(InputMousePress, ACodeEditorTellsItsMenuWhatItsLanguageFeaturesOffer) {
  ImsHarness<EditorMode> h;
  h.set_text("let a = 1;");
  const auto calls = ims_record_menus(h);
  // The first click comes before the providers are installed and the second after it, with the
  // same handler, so the two records differ only in what the language features add.
  h.press(h.at(3), 1, {}, MouseButton::Right);
  h.release(h.at(3), MouseButton::Right);
  h.view.run([](InputBaseState<EditorMode>& s, Window&, Context<InputBaseState<EditorMode>>&) {
    s.extras().lsp.definition_provider = std::make_shared<ImsUnaskedDefinitions>();
    s.extras().lsp.code_action_providers.push_back(std::make_shared<ImsUnaskedCodeActions>());
  });
  h.press(h.at(3), 1, {}, MouseButton::Right);
  h.release(h.at(3), MouseButton::Right);
  // Both records are read by index below, so the count must be right before going on.
  ASSERT_EQ(calls->size(), 2u);
  InputContextMenuCapabilities plain;
  plain.code_editor = true;
  EXPECT_EQ((*calls)[0].capabilities, plain);
  plain.definition_available = true;
  plain.code_actions_available = true;
  EXPECT_EQ((*calls)[1].capabilities, plain);
}

TEST(InputMousePress, ACodeEditorPressDropsTheInlineCompletion) {
  ImsHarness<EditorMode> h;
  h.set_text("let a = 1;\nlet b = 2;");
  h.view.run([](InputBaseState<EditorMode>& s, Window&, Context<InputBaseState<EditorMode>>&) {
    // The completion is written straight into the state, so the test needs no provider and no
    // waiting.
    s.extras().inline_completion.text = "0;";
  });
  h.click(5);
  EXPECT_FALSE(h.view.state().extras().inline_completion.is_shown());
  EXPECT_EQ(h.carets(), (ImsCarets{{5, 5}}));
  // The new cursor comes after the older one in the list, although its offset is smaller.
  h.click(1, 1, ims_mods(false, true));
  EXPECT_EQ(h.carets(), (ImsCarets{{5, 5}, {1, 1}})) << "alt adds a cursor in the code editor too";
}

TEST(InputMouseMove, ACodeEditorTracksTheDiagnosticUnderThePointer) {
  ImsHarness<EditorMode> h;
  h.set_text("let a = 1;\nlet b = 2;");
  h.view.run([](InputBaseState<EditorMode>& s, Window&, Context<InputBaseState<EditorMode>>&) {
    Diagnostic first;
    // Ranges are given as row and column. Row 0, columns 4 to 5, is the "a" at offset 4; row 1
    // starts at offset 11, so the same columns there are the "b" at offset 15.
    first.range = {{0, 4}, {0, 5}};
    first.message = fendrel::SharedString("unused a");
    Diagnostic second;
    second.range = {{1, 4}, {1, 5}};
    second.message = fendrel::SharedString("unused b");
    s.layout_mode().diagnostics()->set_diagnostics({first, second});
  });
  auto hover = [&](Point<Pixels> where) {
    // No button is held, so this is a plain hover and not a drag.
    h.send(fendrel::MouseMoveEvent{where, std::nullopt, {}});
    return h.view.state().hovered_diagnostic();
  };
  const std::shared_ptr<const DiagnosticEntry> over_a = hover(h.at(4));
  ASSERT_TRUE(over_a);
  EXPECT_EQ(over_a->diagnostic.message.view(), "unused a");
  // Shared pointers are compared here, so an equal diagnostic in a new object would fail.
  EXPECT_EQ(hover(h.at(4)), over_a) << "moving within one diagnostic keeps its copy";
  const std::shared_ptr<const DiagnosticEntry> over_b = hover(h.at(15));
  ASSERT_TRUE(over_b);
  EXPECT_EQ(over_b->diagnostic.message.view(), "unused b");
  const fendrel::Bounds<Pixels> text = *h.view.state().last_bounds();
  // Five pixels past the right edge of the text's bounds, the pointer is over no text, and the
  // last entry is kept.
  EXPECT_EQ(hover({text.origin.x + text.size.width + px(5), text.origin.y}), over_b)
      << "off the text the diagnostic stays";
  // Offset 1 lies in "let", which is text without a diagnostic; this clears the entry where
  // leaving the text did not.
  EXPECT_FALSE(hover(h.at(1))) << "text without a diagnostic clears it";
}

TEST(InputMouseDrag, AReleaseOutsideTheInputEndsEverything) {
  ImsHarness<TextareaMode> h;
  // A hundred lines are far more than the view can show, so there is room for the auto-scroll to
  // run.
  h.set_text(ims_lines(100));
  h.press(h.at(3));
  const fendrel::Bounds<Pixels> b = h.view.state().input_bounds();
  // Thirty pixels below the bottom edge, with the button still held, the drag starts the
  // auto-scroll that the release must stop.
  h.drag({b.origin.x + px(20), b.origin.y + b.size.height + px(30)});
  EXPECT_TRUE(h.view.state().auto_scroll().running());
  EXPECT_TRUE(h.view.state().selecting());
  const Point<Pixels> outside{b.origin.x + b.size.width + px(50), b.origin.y + b.size.height + px(40)};
  h.release(outside);
  EXPECT_FALSE(h.view.state().selecting());
  EXPECT_FALSE(h.view.state().auto_scroll().running());
  EXPECT_FALSE(h.view.state().auto_scroll().delta().has_value());
  // No tick of the stopped auto-scroll comes after the release.
  const Pixels at_release = h.scroll_y();
  // At one step each 16 ms, 200 ms would be time for about twelve steps, so a timer that was still
  // running would show up as a changed offset.
  h.view.cx.advance_clock(200ms);
  h.view.cx.run_until_parked();
  EXPECT_EQ(h.scroll_y(), at_release);
  // A later drag that began elsewhere leaves the input alone.
  const ImsCarets before = h.carets();
  const Pixels scrolled = h.scroll_y();
  // The move reports a held left button but follows no press in the input, so neither the
  // selection nor the auto-scroll may start again.
  h.drag(h.at(5));
  h.view.cx.advance_clock(100ms);
  h.view.cx.run_until_parked();
  EXPECT_EQ(h.carets(), before);
  EXPECT_EQ(h.scroll_y(), scrolled);
}

TEST(InputMouseDrag, AReleaseOutsideTheInputDropsAPendingColumnAnchor) {
  ImsHarness<TextareaMode> h;
  h.set_text(ims_lines(5));
  // Alt and shift set the column anchor on the press itself; no drag comes before the release, so
  // the anchor is still waiting when the pointer is let go outside.
  h.press(h.at(3), 1, ims_mods(true, true));
  ASSERT_TRUE(h.view.state().column_anchor().has_value());
  ASSERT_TRUE(h.view.state().selecting());
  const fendrel::Bounds<Pixels> b = h.view.state().input_bounds();
  h.release({b.origin.x + b.size.width + px(50), b.origin.y + b.size.height + px(40)});
  EXPECT_FALSE(h.view.state().column_anchor().has_value());
  EXPECT_FALSE(h.view.state().selecting());
}

// The middle button never reaches the input: it neither pastes (the
// clipboard nor anything else), moves the caret, starts a selection nor
// hides the touch handles.
TEST(InputMousePress, TheMiddleButtonNeverReachesTheInput) {
  ImsHarness<TextareaMode> h;
  h.set_text("alpha beta\ngamma delta");
  // The clipboard is filled so that a paste by the middle button would show up as "NEW " in the
  // text.
  h.view.cx.platform()->write_to_clipboard(fendrel::ClipboardItem::new_string("NEW "));
  h.click(7, 2);
  // Set after the double click and before the middle press, so that the last check has a touch
  // range to lose.
  h.view.run([](InputBaseState<TextareaMode>& s, Window&, Context<InputBaseState<TextareaMode>>& cx) {
    s.keep_touch_selection(cx);
  });
  ASSERT_EQ(h.carets(), (ImsCarets{{6, 10}}));
  h.press(h.at(14), 1, {}, MouseButton::Middle);
  EXPECT_FALSE(h.view.state().selecting());
  // This move reports the left button as held, yet it selects nothing because the middle press
  // started no pointer selection.
  h.drag(h.at(16));
  h.release(h.at(16), MouseButton::Middle);
  EXPECT_EQ(h.view.state().text().to_string(), "alpha beta\ngamma delta");
  EXPECT_EQ(h.carets(), (ImsCarets{{6, 10}}));
  EXPECT_TRUE(h.view.state().touch_range().has_value());
}

TEST(InputMouseDrag, AutoScrollsByTheDistanceBeyondTheBand) {
  struct Case {
    float below;  // pixels below the input's bottom edge; negative inside
    float per_tick;
  };
  // Scrolling begins 16 pixels inside the edge. The step is (below + 16) / 96 * 52 + 12 pixels,
  // held at 64 from 80 pixels below the edge onwards. For 10 below that is 26 / 96 * 52 + 12,
  // about 26.08; for 15 inside it is 1 / 96 * 52 + 12, about 12.54.
  const std::vector<Case> cases = {
      {10, 26.0f / 96 * 52 + 12},
      {80, 64},
      {200, 64},
      {0, 16.0f / 96 * 52 + 12},
      {-15, 1.0f / 96 * 52 + 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.below);
    ImsHarness<TextareaMode> h({px(400), px(200)});
    h.set_text(ims_lines(200));
    h.press(h.at(3));
    const fendrel::Bounds<Pixels> b = h.view.state().input_bounds();
    h.drag({b.origin.x + px(20), b.origin.y + b.size.height + px(c.below)});
    // Taken after the drag and before the clock moves, so the differences below count whole steps
    // only.
    const Pixels start = h.scroll_y();
    h.view.cx.advance_clock(16ms);
    h.view.cx.run_until_parked();
    EXPECT_NEAR((start - h.scroll_y()).value(), c.per_tick, 0.01);
    h.view.cx.advance_clock(16ms);
    h.view.cx.run_until_parked();
    // The pointer has not moved, so the second step is as long as the first; scrolling needs no
    // further mouse events.
    EXPECT_NEAR((start - h.scroll_y()).value(), 2 * c.per_tick, 0.01);
    EXPECT_GT(h.carets().front().second, 3u) << "the selection follows the text under the pointer";
    h.release({b.origin.x, b.origin.y});
  }

  // Above the top: towards the start; back between the bands: no
  // scrolling, the selection goes on.
  ImsHarness<TextareaMode> h;
  h.set_text(ims_lines(200));
  h.view.run([](InputBaseState<TextareaMode>& s, Window&, Context<InputBaseState<TextareaMode>>& c) {
    // Scrolled away from the top, so there is room for the view to move up by a full step.
    s.update_scroll_offset(Point<Pixels>{px(0), px(-1000)}, c);
  });
  const std::size_t first = h.view.state().last_layout()->visible_start;
  // The start of the text is off screen now, so the press takes a line three below the first
  // visible one, which `at` can find.
  h.press(h.at(h.view.state().text().line_start(first + 3)));
  const fendrel::Bounds<Pixels> b = h.view.state().input_bounds();
  h.drag({b.origin.x + px(20), b.origin.y - px(80)});
  // Eighty pixels above the top gives the full step of 64. The offset rises this time, so the
  // subtraction is turned round.
  const Pixels start = h.scroll_y();
  h.view.cx.advance_clock(16ms);
  h.view.cx.run_until_parked();
  EXPECT_NEAR((h.scroll_y() - start).value(), 64, 0.01);
  // The centre is away from both edges, which stops the auto-scroll while the button, and with it
  // the selection, is still held.
  h.drag(h.centre());
  EXPECT_FALSE(h.view.state().auto_scroll().running());
  EXPECT_TRUE(h.view.state().selecting());
  const Pixels held = h.scroll_y();
  h.view.cx.advance_clock(100ms);
  h.view.cx.run_until_parked();
  EXPECT_EQ(h.scroll_y(), held);
  h.release(h.centre());
}

TEST(InputMouseDrag, ASingleLineInputNeverAutoScrolls) {
  ImsHarness<InputMode> h;
  h.set_text("alpha beta gamma delta");
  h.press(h.at(3));
  const fendrel::Bounds<Pixels> b = h.view.state().input_bounds();
  // In a textarea, 40 pixels below the edge would start the auto-scroll. Here only the horizontal
  // place of the pointer matters, and it moves the selection's end away from 3.
  h.drag({b.origin.x + px(40), b.origin.y + b.size.height + px(40)});
  EXPECT_FALSE(h.view.state().auto_scroll().running());
  EXPECT_TRUE(h.view.state().selecting());
  EXPECT_NE(h.carets(), (ImsCarets{{3, 3}})) << "the drag still selects along x";
  h.view.cx.advance_clock(100ms);
  h.view.cx.run_until_parked();
  EXPECT_EQ(h.scroll_y(), px(0));
  h.release(b.origin);
}

TEST(InputMouseWheel, WholeLinesGlide) {
  ImsHarness<TextareaMode> h;
  h.set_text(ims_lines(200));
  const float line = h.line_height().value();

  // Three quick steps down glide three lines in all, not at once.
  h.wheel_lines(-1);
  h.wheel_lines(-1);
  h.wheel_lines(-1);
  EXPECT_TRUE(h.view.state().glide().is_running());
  EXPECT_GT(h.scroll_y().value(), -3 * line);
  h.settle();
  EXPECT_FALSE(h.view.state().glide().is_running());
  EXPECT_NEAR(h.scroll_y().value(), -3 * line, 0.01);

  // A step up during a downward glide drops what was left: one line up.
  h.wheel_lines(-4);
  h.tick();
  const float reversed_at = h.scroll_y().value();
  ASSERT_GT(reversed_at, -7 * line) << "still gliding";
  h.wheel_lines(1);
  h.settle();
  // The new goal is counted from where the view was at the reversal. Had the rest of the downward
  // glide been kept, the view would end at -6 lines.
  EXPECT_NEAR(h.scroll_y().value(), reversed_at + line, 0.01);

  // A pixel delta during a glide applies the rest at once and stops it.
  h.wheel_lines(-2);
  // Read before any clock time has passed, so the two lines are still to come and the pixel step
  // has to add both them and its own 5 pixels.
  const float before = h.scroll_y().value();
  h.send(fendrel::ScrollWheelEvent{h.centre(), fendrel::ScrollDelta::pixels({px(0), px(-5)}), {},
                                   fendrel::TouchPhase::Moved});
  EXPECT_FALSE(h.view.state().glide().is_running());
  EXPECT_NEAR(h.scroll_y().value(), before - 2 * line - 5, 0.01);
}

// Whether an outer element would still see the wheel event.
template <class M>
bool ims_wheel_goes_on(ImsHarness<M>& h, fendrel::ScrollDelta delta) {
  bool goes_on = false;
  // Taken before the update, because `centre` reads the state through the app itself.
  const Point<Pixels> centre = h.centre();
  h.view.run([&](InputBaseState<M>& s, Window& w, Context<InputBaseState<M>>& c) {
    // The flag is set first, so the value read afterwards comes from this one call. It stays true
    // when the input leaves the event to others and turns false when the input takes it.
    c.app().set_propagate_event(true);
    s.on_scroll_wheel(fendrel::ScrollWheelEvent{centre, delta, {}, fendrel::TouchPhase::Moved}, w, c);
    goes_on = c.app().propagate_event();
  });
  return goes_on;
}

TEST(InputMouseWheel, TheEndsAreLeftToOuterScrollers) {
  ImsHarness<TextareaMode> h;
  h.set_text(ims_lines(200));
  EXPECT_TRUE(ims_wheel_goes_on(h, fendrel::ScrollDelta::lines({0, 1}))) << "at the start, up goes on";
  EXPECT_FALSE(h.view.state().glide().is_running());
  EXPECT_TRUE(ims_wheel_goes_on(h, fendrel::ScrollDelta::pixels({px(0), px(8)})));
  EXPECT_FALSE(ims_wheel_goes_on(h, fendrel::ScrollDelta::lines({0, -1}))) << "down is the input's";
  // The glide from the downward step must be over before the view is moved to the end, or it could
  // go on scrolling during the next checks.
  h.settle();
  h.view.run([](InputBaseState<TextareaMode>& s, Window&, Context<InputBaseState<TextareaMode>>& c) {
    // A distance far beyond the text reaches the end without the test having to work out the
    // height of 200 lines.
    s.update_scroll_offset(Point<Pixels>{px(0), px(-1e9f)}, c);
  });
  EXPECT_TRUE(ims_wheel_goes_on(h, fendrel::ScrollDelta::lines({0, -1}))) << "at the end, down goes on";
  EXPECT_TRUE(ims_wheel_goes_on(h, fendrel::ScrollDelta::pixels({px(0), px(-8)})));
  // At the end the roles are swapped: an upward step has somewhere to go, so the input keeps it.
  EXPECT_FALSE(ims_wheel_goes_on(h, fendrel::ScrollDelta::lines({0, 1})));

  // A single-line input never scrolls vertically: every vertical step goes on.
  ImsHarness<InputMode> line;
  line.set_text("alpha");
  EXPECT_TRUE(ims_wheel_goes_on(line, fendrel::ScrollDelta::lines({0, -1})));
}

TEST(InputMouseWheel, ReducedMotionAndFractionalLinesJump) {
  struct Case {
    const char* why;
    bool reduced;
    float lines;
  };
  // The first case has a whole count, which would glide without reduced motion; the second would
  // jump even with normal motion, because 1.5 is not a whole count.
  for (const Case& c : {Case{"reduced motion", true, -2}, Case{"a fractional count", false, -1.5f}}) {
    SCOPED_TRACE(c.why);
    ImsHarness<TextareaMode> h;
    h.set_text(ims_lines(200));
    h.view.cx.update([&](fendrel::App& app) { app.set_reduced_motion(c.reduced); });
    h.wheel_lines(c.lines);
    EXPECT_FALSE(h.view.state().glide().is_running());
    // Checked straight after the event, with no tick in between, so the full distance must already
    // be there: 1.5 line heights down in the second case.
    EXPECT_NEAR(h.scroll_y().value(), c.lines * h.line_height().value(), 0.01);
  }
}

}  // namespace
}  // namespace fendrel_base::input
