// Touch over a focused input view on the test platform: raw touch points go
// in through the window, whose gesture recogniser makes long presses, taps
// and touch drags of them, and the input's text element takes the long
// press. The handles are the touch overlay's, which the component library
// draws, so their drags are the calls that overlay makes.
#include <chrono>
#include <cstddef>
#include <functional>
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
#include "fendrel_base/text/touch_selection.h"
#include "input_harness.h"
#include "input_view_harness.h"

namespace fendrel_base::input {
namespace {

using namespace std::chrono_literals;
using fendrel::App;
using fendrel::Bounds;
using fendrel::Context;
using fendrel::Pixels;
using fendrel::Point;
using fendrel::px;
using fendrel::Size;
using fendrel::TouchPhase;
using fendrel::Window;

using ItsRange = std::pair<std::size_t, std::size_t>;

// An input view of mode `M` and a finger over it.
template <class M>
class ItsHarness {
 public:
  using State = InputBaseState<M>;

  // The default window of 400 by 200 pixels matters to the tests: the drag that starts at (395,
  // 195) near the end of the file has to begin inside it.
  explicit ItsHarness(Size<Pixels> size = {px(400), px(200)}) : view(size) {}
  // Cancelled timers leave runnables behind; they run before the app goes.
  ~ItsHarness() { view.cx.run_until_parked(); }
  // With the copies deleted and a destructor declared there is no move either, so each harness is
  // built where it is used and its context is parked exactly once.
  ItsHarness(const ItsHarness&) = delete;
  ItsHarness& operator=(const ItsHarness&) = delete;

  // The text with the caret at its start, the view scrolled there.
  void set_text(std::string_view text) {
    view.set_text(text);
    // A default Selections is one caret at 0. The cases where a press is not taken rely on it:
    // they expect {0, 0} while the finger is still down.
    run([](State& s, Window&, Context<State>&) { s.set_selections(Selections()); });
  }
  template <class F>
  void run(F&& f) {
    view.run(std::forward<F>(f));
  }

  // Where the last frame drew `offset`, in window coordinates, a pixel to
  // its right and halfway down its row.
  Point<Pixels> at(std::size_t offset) {
    const State& s = view.state();
    // Answers from the last layout, so a frame must have been drawn since the text or the scroll
    // changed, and the offset's line must be among those laid out.
    const std::optional<LaidOutPosition> p = s.line_and_position_for_offset(offset);
    EXPECT_TRUE(p.has_value()) << "offset " << offset << " is not on screen";
    const Point<Pixels> origin = s.last_bounds()->origin;
    // A missing position has been reported by now. The zero point lets the test run on without
    // reading an empty optional, because gtest's ASSERT macros cannot be used in a function that
    // returns a value.
    const Point<Pixels> point = p ? p->point : Point<Pixels>{};
    // The pixel to the right keeps the point off the exact boundary between two characters. With
    // the text at (8, 8), a position of (30, 20) and rows 20 high, the result is (8 + 30 + 1, 8 +
    // 20 + 10) = (39, 38).
    return {origin.x + point.x + px(1), origin.y + point.y + line_height() * 0.5f};
  }
  Pixels line_height() { return view.state().last_layout()->line_height; }
  Bounds<Pixels> bounds() { return view.state().input_bounds(); }

  // Sends one raw touch and settles everything it caused. Tasks run before the frame, so the frame
  // draws what they changed and the next at() measures an up-to-date layout.
  void touch(TouchPhase phase, Point<Pixels> where) {
    fendrel::testing::test_window(view.cx, view.window())
        .simulate_touch(fendrel::TouchEvent{1, where, std::nullopt, phase});
    view.cx.run_until_parked();
    view.frame();
  }
  // Time here is the test clock's, so nothing really sleeps: advancing it makes timers due,
  // parking runs them, and the frame shows the result.
  void wait(fendrel::Duration duration) {
    view.cx.advance_clock(duration);
    view.cx.run_until_parked();
    view.frame();
  }
  // One auto-scroll tick, without drawing.
  void tick() {
    // The scroll tests count one step for each call, so the advance must cover one period of the
    // auto-scroll timer and no more.
    view.cx.advance_clock(16ms);
    view.cx.run_until_parked();
  }
  // A finger held still until the long press is recognised.
  void long_press(Point<Pixels> where) {
    // Leaves the finger down. The caller has to send Ended, and until then the input counts as
    // selecting and holds its menu back.
    touch(TouchPhase::Started, where);
    wait(500ms);
  }
  // No time passes between the two events, so this cannot grow into a long press. Nor does any
  // pass between two calls in a row, which therefore make a double tap; tests that want single
  // taps must wait first.
  void tap(Point<Pixels> where) {
    touch(TouchPhase::Started, where);
    touch(TouchPhase::Ended, where);
  }
  // A word long-pressed and the finger lifted: the handles and the menu.
  void long_press_word(std::size_t offset) {
    // Measured once, before the press, so the lift lands on the very point that was pressed even
    // if the frames in between moved the text.
    const Point<Pixels> where = at(offset);
    long_press(where);
    touch(TouchPhase::Ended, where);
  }
  void wheel(TouchPhase phase) {
    // Aimed at the middle of the input so that the event reaches it. The delta is zero, so only
    // the phase can have an effect and the text stays where it is.
    const Bounds<Pixels> b = bounds();
    const Point<Pixels> centre{b.origin.x + b.size.width * 0.5f, b.origin.y + b.size.height * 0.5f};
    fendrel::testing::test_window(view.cx, view.window())
        .simulate_input(fendrel::ScrollWheelEvent{centre, fendrel::ScrollDelta::pixels({px(0), px(0)}), {}, phase});
    view.cx.run_until_parked();
    view.frame();
  }

  // Gives the ends in text order and drops which of them is the head; tests that care read
  // `reversed` themselves. A caret comes out as an empty range such as {6, 6}.
  ItsRange primary() {
    const CursorSelection& p = view.state().selections().primary();
    return {p.start, p.end};
  }
  // Not the same question as whether handles are drawn: after a key move the range is still there
  // while touch_selection() is empty. An empty range is a caret under touch, and nullopt means no
  // touch selection at all.
  std::optional<ItsRange> touch_range() {
    const std::optional<fendrel::ByteRange>& r = view.state().touch_range();
    return r ? std::optional<ItsRange>{{r->start, r->end}} : std::nullopt;
  }
  // Asks the window, not the input, who took the press. This is read while the finger is down, as
  // its_long_press does before it sends the lift.
  std::optional<fendrel::EntityId> long_press_owner() {
    return fendrel::testing::in_window(view.cx, view.window(),
                                       [](Window& w, App&) { return w.long_press_owner(); });
  }
  bool focused() {
    const fendrel::FocusId mine = view.state().focus_handle().id();
    return fendrel::testing::in_window(view.cx, view.window(),
                                       [&](Window& w, App&) { return w.focused() == mine; });
  }
  // Zero at the top of the text and more negative further down, so scrolling towards the end makes
  // this value smaller.
  Pixels scroll_y() { return view.state().scroll_handle().offset().y; }

  // Public because tests also need its context, keys and frames. It is still alive while the
  // destructor's body runs, since members are destroyed after that.
  input_testing::InputViewHarness<M> view;
};

// "line 100", "line 101" and on, `count` lines.
std::string its_lines(int count) {
  // Numbers from 100 have three digits up to 999, so for up to 900 lines each line is 8 bytes long
  // and line i, counted from 0, starts at byte 9 * i. There is no trailing newline, and a count of
  // 0 gives an empty text.
  std::string text;
  for (int i = 0; i < count; ++i)
    text += (i > 0 ? "\nline " : "line ") + std::to_string(100 + i);
  return text;
}

// ---------------------------------------------------------------------------
// The long press

// What one long press leaves, while the finger is down and after it lifts.
struct ItsPressOutcome {
  // The first three fields are read before the lift and `lifted` after it, so a test can tell what
  // the press did from what the lift did.
  ItsRange held;
  std::optional<ItsRange> touch_range;
  bool taken = true;
  ItsRange lifted;
};

// Takes a point and not an offset, so that a press can also land where there is no text. The
// checks on selection and handles are made only for a press that was taken; refused ones are left
// to the caller.
template <class M>
ItsPressOutcome its_long_press(ItsHarness<M>& h, Point<Pixels> where) {
  ItsPressOutcome out;
  h.long_press(where);
  out.held = h.primary();
  out.touch_range = h.touch_range();
  // Compared as optionals, so a window in which nobody owns the press gives false instead of
  // reading an empty value.
  out.taken = h.long_press_owner() == std::optional<fendrel::EntityId>(h.view.input->entity_id());
  if (out.taken) {
    EXPECT_TRUE(h.view.state().selecting()) << "the press selects until the finger lifts";
    const std::optional<TouchSelection> shown = h.view.state().touch_selection();
    EXPECT_TRUE(shown.has_value()) << "the handles show at once";
    EXPECT_FALSE(shown && shown->menu_shown) << "the menu waits for the lift";
  }
  // Lifted on the same point: if the input did not take the press, the window is free to read the
  // whole gesture as a tap.
  h.touch(TouchPhase::Ended, where);
  out.lifted = h.primary();
  return out;
}

TEST(InputTouchLongPress, SelectsTheWordUnderTheFingerAndShowsTheMenuOnTheLift) {
  struct Case {
    const char* why;
    std::size_t offset;
    bool disabled;
    bool readonly;
    ItsPressOutcome expected;
  };
  // "alpha   beta" and "gamma delta": the press lands on the offset.
  const std::vector<Case> cases = {
      {"a word", 9, false, false, {{8, 12}, ItsRange{8, 12}, true, {8, 12}}},
      {"white space: a caret where it was pressed", 6, false, false, {{6, 6}, ItsRange{6, 6}, true, {6, 6}}},
      {"read-only selects as usual", 9, false, true, {{8, 12}, ItsRange{8, 12}, true, {8, 12}}},
      // Not taken, the lift is left a tap, which places the caret.
      {"disabled refuses it", 9, true, false, {{0, 0}, std::nullopt, false, {9, 9}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // A new harness for each case, so no focus, selection or touch state is carried over from the
    // one before.
    ItsHarness<TextareaMode> h;
    h.set_text("alpha   beta\ngamma delta");
    h.run([&](InputBaseState<TextareaMode>& s, Window&, Context<InputBaseState<TextareaMode>>& cx) {
      s.set_disabled(c.disabled, cx);
      s.set_readonly(c.readonly, cx);
    });
    const ItsPressOutcome out = its_long_press(h, h.at(c.offset));
    EXPECT_EQ(out.held, c.expected.held);
    EXPECT_EQ(out.touch_range, c.expected.touch_range);
    EXPECT_EQ(out.taken, c.expected.taken);
    EXPECT_EQ(out.lifted, c.expected.lifted);
    EXPECT_FALSE(h.view.state().selecting());
    EXPECT_FALSE(h.view.state().selection_origin().has_value()) << "the lift drops the word anchor";
    // An empty range counts as well: the press on white space leaves only a caret at 6, yet the
    // lift brings up the menu.
    EXPECT_EQ(h.view.state().touch_menu_visible(), c.expected.taken);
  }
}

TEST(InputTouchLongPress, FocusesTheInputAndSelectsAMaskedTextWhole) {
  // Unfocused first: the press focuses it.
  ItsHarness<TextareaMode> area;
  area.set_text("alpha beta");
  // The blur and a frame come first, and the assertion after them makes sure that the focus seen
  // later was given by the press and not left from the setup.
  fendrel::testing::in_window(area.view.cx, area.view.window(), [](Window& w, App&) { w.blur(); });
  area.view.frame();
  ASSERT_FALSE(area.focused());
  const ItsPressOutcome out = its_long_press(area, area.at(7));
  EXPECT_TRUE(area.focused());
  EXPECT_EQ(out.lifted, (ItsRange{6, 10}));

  // A masked input hides its words: the whole text is one.
  ItsHarness<InputMode> line;
  line.set_text("secret words");
  line.run([](InputBaseState<InputMode>& s, Window&, Context<InputBaseState<InputMode>>&) { s.set_masked(true); });
  line.view.frame();
  const Bounds<Pixels> b = line.bounds();
  // The point only has to be on the input. Whichever bullet lies 20 pixels in, the answer is all
  // 12 bytes, and not "secret" or "words", which would give away where the words end.
  const ItsPressOutcome masked = its_long_press(line, {b.origin.x + px(20), b.origin.y + b.size.height * 0.5f});
  EXPECT_EQ(masked.held, (ItsRange{0, 12}));
  EXPECT_EQ(masked.touch_range, (ItsRange{0, 12}));
  // The handles stand at the ends of the bullets: the end after the 12th,
  // not where the text's byte 12 would fall among them.
  {
    const std::optional<TouchSelection> shown = line.view.state().touch_selection();
    ASSERT_TRUE(shown);
    const LastLayout& last = *line.view.state().last_layout();
    const Point<Pixels> origin = line.view.state().last_bounds()->origin;
    const std::optional<Point<Pixels>> first = last.lines->front().position_for_index(0, last, false);
    // A bullet takes three bytes in UTF-8, so the end after the twelfth is byte 36 of the drawn
    // line. Byte 12 of that line would be the end of the fourth bullet.
    const std::optional<Point<Pixels>> twelfth = last.lines->front().position_for_index(12 * 3, last, false);
    ASSERT_TRUE(first && twelfth);
    EXPECT_FLOAT_EQ(shown->start.origin.x.value(), (origin.x + last.text_left + first->x).value());
    EXPECT_FLOAT_EQ(shown->end.origin.x.value(), (origin.x + last.text_left + twelfth->x).value());
    // Guards the two comparisons above, which would also hold if each position had come out as
    // zero.
    EXPECT_GT(twelfth->x.value(), 0.0f);
  }

  // The code editor's ghost text goes with the press.
  ItsHarness<EditorMode> editor;
  editor.set_text("let a = 1;");
  editor.run([](InputBaseState<EditorMode>& s, Window&, Context<InputBaseState<EditorMode>>&) {
    // Put straight into the state, so the test needs no source of completions and the press is
    // what has to clear it.
    s.extras().inline_completion.text = "0;";
  });
  its_long_press(editor, editor.at(4));
  EXPECT_FALSE(editor.view.state().extras().inline_completion.is_shown());
  EXPECT_EQ(editor.primary(), (ItsRange{4, 5}));
}

TEST(InputTouchLongPress, APressBesideTheTextIsNotTaken) {
  ItsHarness<InputMode> h;
  h.set_text("alpha beta");
  const Bounds<Pixels> b = h.bounds();
  // 40 pixels under the bottom edge is outside the input, though the x would be over its text. The
  // press must leave the caret at 0 and start no touch selection.
  const ItsPressOutcome out = its_long_press(h, {b.origin.x + px(20), b.origin.y + b.size.height + px(40)});
  EXPECT_FALSE(out.taken);
  EXPECT_EQ(out.held, (ItsRange{0, 0}));
  EXPECT_FALSE(out.touch_range.has_value());
  EXPECT_FALSE(h.view.state().selecting());
}

TEST(InputTouchLongPress, TheMovingFingerExtendsAndKeepsTheWordAlsoOutsideTheInput) {
  ItsHarness<TextareaMode> h;
  h.set_text("alpha beta gamma\ndelta omega");
  h.long_press(h.at(7));
  ASSERT_EQ(h.primary(), (ItsRange{6, 10}));
  // "beta" is 6 to 10 and "gamma" 11 to 16. The moving end goes to the exact offset under the
  // finger, 14, and does not jump on to the end of the word at 16.
  h.touch(TouchPhase::Moved, h.at(14));
  EXPECT_EQ(h.primary(), (ItsRange{6, 14}));
  EXPECT_EQ(h.touch_range(), (ItsRange{6, 14})) << "the handles follow";
  h.touch(TouchPhase::Moved, h.at(1));
  EXPECT_EQ(h.primary(), (ItsRange{1, 10})) << "back past the word, which stays selected";
  // Off the input's right edge on the second line: its end.
  const Bounds<Pixels> b = h.bounds();
  // The finger is past the right edge but level with the second line, which runs from 17 to 28, so
  // the selection reaches 28. The gesture goes on although the point has left the input.
  h.touch(TouchPhase::Moved, {b.origin.x + b.size.width + px(60), h.at(20).y});
  EXPECT_EQ(h.primary(), (ItsRange{6, 28}));
  // Lifted over 20 on purpose: if this were taken for a tap, the caret would land there and the
  // selection would be lost.
  h.touch(TouchPhase::Ended, h.at(20));
  EXPECT_EQ(h.primary(), (ItsRange{6, 28})) << "the lift is no tap";
  EXPECT_TRUE(h.view.state().touch_menu_visible());

  // From a caret on white space the finger moves the caret.
  h.set_text("alpha    beta");
  h.long_press(h.at(7));
  ASSERT_EQ(h.primary(), (ItsRange{7, 7}));
  // The spaces run from 5 to 9, so the press at 7 found no word to hold on to. Caret and touch
  // range therefore move together to 11 and stay empty.
  h.touch(TouchPhase::Moved, h.at(11));
  EXPECT_EQ(h.primary(), (ItsRange{11, 11}));
  EXPECT_EQ(h.touch_range(), (ItsRange{11, 11}));
  h.touch(TouchPhase::Ended, h.at(11));
}

// ---------------------------------------------------------------------------
// The handles

struct ItsDragCase {
  const char* why;
  SelectionEdge edge;
  std::size_t to;
  // The selection expected while the handle is still held, before the drag is ended.
  ItsRange selection;
  // True when the head is at the start of the range. The head is the end being dragged, so this
  // goes with `dragged` in the cases below.
  bool reversed;
  // The edge that is held after the move. It differs from `edge` once the handle has passed the
  // other one and the ends have swapped.
  SelectionEdge dragged;
};

// "alpha beta gamma delta" with "beta" long-pressed, then one handle taken
// and let go over offset `to`, as the overlay reports its touch.
template <class M>
void its_drag_cases(const std::vector<ItsDragCase>& cases) {
  using State = InputBaseState<M>;
  for (const ItsDragCase& c : cases) {
    SCOPED_TRACE(c.why);
    ItsHarness<M> h;
    h.set_text("alpha beta gamma delta");
    h.long_press_word(7);
    ASSERT_EQ(h.primary(), (ItsRange{6, 10}));
    const std::optional<TouchSelection> before = h.view.state().touch_selection();
    ASSERT_TRUE(before.has_value());
    // The finger holds the handle well below its caret.
    const Bounds<Pixels> caret = c.edge == SelectionEdge::Start ? before->start : before->end;
    const Point<Pixels> grip{caret.origin.x + px(3), caret.origin.y + px(30)};
    const Point<Pixels> middle{caret.origin.x, caret.origin.y + caret.size.height * 0.5f};
    const Point<Pixels> aim = h.at(c.to);
    // Keeps the distance between finger and caret middle the same at the target. For a caret at
    // (100, 40), 20 high, the grip is (103, 70) and the middle (100, 50), so the distance is (3,
    // 20) and an aim of (160, 50) puts the finger at (163, 70). The drag has to take that distance
    // off again, or the edge would land about a row too low.
    const Point<Pixels> finger{aim.x + grip.x - middle.x, aim.y + grip.y - middle.y};
    h.run([&](State& s, Window&, Context<State>& cx) { s.begin_edge_drag(c.edge, grip, cx); });
    EXPECT_FALSE(h.view.state().touch_menu_visible()) << "the menu hides while a handle moves";
    h.run([&](State& s, Window&, Context<State>& cx) { s.update_edge_drag(finger, cx); });
    EXPECT_EQ(h.primary(), c.selection);
    EXPECT_EQ(h.view.state().selections().primary().reversed, c.reversed);
    EXPECT_EQ(h.view.state().touch_drag_edge(), std::optional<SelectionEdge>(c.dragged));
    EXPECT_EQ(h.touch_range(), std::optional<ItsRange>(c.selection));
    // Ending the drag is what brings the menu back; the selection was already in place from the
    // update.
    h.run([](State& s, Window&, Context<State>& cx) { s.end_edge_drag(cx); });
    const std::optional<TouchSelection> after = h.view.state().touch_selection();
    ASSERT_TRUE(after.has_value());
    EXPECT_FALSE(after->dragged.has_value());
    EXPECT_TRUE(after->menu_shown);
    EXPECT_TRUE(after->start_visible && after->end_visible);
  }
}

// The end that is not dragged stays where it is. Dragging the start holds 10: a target of 13 gives
// {10, 13} with the end now under the finger, while a target of 10 would leave nothing selected,
// so {6, 10} stays.
TEST(InputTouchHandles, ADraggedEndMovesSwapsPastTheOtherAndNeverCollapses) {
  const std::vector<ItsDragCase> cases = {
      {"start to the left", SelectionEdge::Start, 2, {2, 10}, true, SelectionEdge::Start},
      {"start past the end: the ends swap", SelectionEdge::Start, 13, {10, 13}, false, SelectionEdge::End},
      {"start onto the end: undone", SelectionEdge::Start, 10, {6, 10}, true, SelectionEdge::Start},
      {"end to the right", SelectionEdge::End, 16, {6, 16}, false, SelectionEdge::End},
      {"end past the start: the ends swap", SelectionEdge::End, 3, {3, 6}, true, SelectionEdge::Start},
      {"end onto the start: undone", SelectionEdge::End, 6, {6, 10}, false, SelectionEdge::End},
  };
  its_drag_cases<TextareaMode>(cases);
  // The text has no line break, so the same offsets and results hold for a single-line input.
  its_drag_cases<InputMode>(cases);
}

TEST(InputTouchHandles, DragsWithoutAShownSelectionOrAHandleDoNothing) {
  using State = InputBaseState<TextareaMode>;
  ItsHarness<TextareaMode> h;
  h.set_text("alpha beta gamma");
  h.run([](State& s, Window&, Context<State>& cx) {
    // Set from code and not by touch, so there is a selection but no touch range. The first call
    // then has nothing to take hold of and the later ones find no drag to move, extend or end; the
    // x of 300 would show if one of them did.
    s.set_selections(Selections({input_testing::cursor_selection(6, 10)}));
    s.begin_edge_drag(SelectionEdge::Start, {px(5), px(5)}, cx);
    s.update_edge_drag({px(300), px(5)}, cx);
    s.extend_edge_drag_to({px(300), px(5)}, cx);
    s.end_edge_drag(cx);
  });
  EXPECT_EQ(h.primary(), (ItsRange{6, 10}));
  EXPECT_FALSE(h.touch_range().has_value());
  EXPECT_FALSE(h.view.state().touch_menu_visible()) << "ending no drag shows no menu";
}

TEST(InputTouchHandles, AnEndScrolledOutOfViewIsParkedAndHidden) {
  using State = InputBaseState<TextareaMode>;
  struct Case {
    const char* why;
    std::size_t first_line;  // where the touch range starts and ends
    std::size_t last_line;
    std::size_t scrolled_lines;
    bool start_parked;
    bool end_parked;
  };
  const std::vector<Case> cases = {
      {"both in view", 1, 2, 0, false, false},
      {"the end below the view", 1, 150, 0, false, true},
      {"the start above the view", 1, 150, 148, true, false},
      {"both scrolled away above", 1, 2, 148, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ItsHarness<TextareaMode> h;
    h.set_text(its_lines(200));
    const std::size_t start = h.view.state().text().line_start(c.first_line) + 2;
    const std::size_t end = h.view.state().text().line_start(c.last_line) + 4;
    // The head at the start, which the frame after the change reveals;
    // the scroll comes after it.
    h.run([&](State& s, Window&, Context<State>& cx) {
      // Setting a selection does not show handles by itself; keep_touch_selection, called next,
      // turns it into a touch selection.
      s.set_selections(Selections({input_testing::cursor_selection(start, end, 0, true)}));
      s.keep_touch_selection(cx);
    });
    const Pixels lh = h.line_height();
    h.run([&](State& s, Window&, Context<State>& cx) {
      s.update_scroll_offset(Point<Pixels>{px(0), -lh * static_cast<float>(c.scrolled_lines)}, cx);
    });
    const std::optional<TouchSelection> shown = h.view.state().touch_selection();
    ASSERT_TRUE(shown.has_value());
    const Bounds<Pixels> b = h.bounds();
    const Bounds<Pixels> parked_start{{b.origin.x, b.origin.y - lh}, {px(0), lh}};
    // The start is parked one row above the top edge and the end right under the bottom edge, both
    // without width at the left side. With the input at (0, 0), 200 high and rows of 20, that is y
    // = -20 and y = 200. The end is parked at the bottom even when its text has gone off the top,
    // as in the last case.
    const Bounds<Pixels> parked_end{{b.origin.x, b.origin.y + b.size.height}, {px(0), lh}};
    // Compares the equality with a flag, so the cases in view also check that the handle is not at
    // its parking place.
    EXPECT_EQ(shown->start == parked_start, c.start_parked);
    EXPECT_EQ(shown->end == parked_end, c.end_parked);
    EXPECT_EQ(shown->start_visible, !c.start_parked);
    EXPECT_EQ(shown->end_visible, !c.end_parked);
    EXPECT_EQ(shown->start.size, (Size<Pixels>{px(0), lh}));
    if (!c.start_parked) {
      // Only for a start in view, since at() reports an offset that is not on screen. The two
      // checks take at()'s pixel and half row off again to get back to the top left corner of the
      // caret.
      const Point<Pixels> drawn = h.at(start);
      EXPECT_FLOAT_EQ(shown->start.origin.x.value(), (drawn.x - px(1)).value()) << "on the caret as drawn";
      EXPECT_FLOAT_EQ(shown->start.origin.y.value(), (drawn.y - lh * 0.5f).value());
    }
  }
}

// A handle held `below` pixels under the input's bottom edge (negative:
// above its top), as the overlay moves it.
TEST(InputTouchHandles, AHandleNearAnEdgeScrollsATextAreaAndNeverASingleLineInput) {
  using State = InputBaseState<TextareaMode>;
  struct Edge {
    const char* why;
    // Where the handle is held: pixels past the bottom edge, or above the
    // top edge when `above`.
    bool above;
    // May be negative: -90 holds the handle 90 pixels above the bottom edge, inside the view.
    float past;
    float per_tick;  // negative: towards the end of the text
  };
  // The two graded cases add 16 to the distance past the edge: 10 gives 26 and 26 / 96 * 52 + 12
  // is about 26.08 pixels a tick, 8 gives 24 and exactly 25. The share of 96 stops at 1, so 200
  // pixels gives 52 + 12 = 64.
  const std::vector<Edge> edges = {
      {"10 px below the bottom edge", false, 10, -(26.0f / 96 * 52 + 12)},
      {"far below", false, 200, -64},
      {"8 px above the top edge", true, 8, 24.0f / 96 * 52 + 12},
      {"in the middle", false, -90, 0},
  };
  for (const Edge& e : edges) {
    SCOPED_TRACE(e.why);
    ItsHarness<TextareaMode> h;
    h.set_text(its_lines(200));
    // Starts away from the top, so there is room to scroll both ways and neither direction is cut
    // short by the end of the text.
    h.run([](State& s, Window&, Context<State>& cx) { s.update_scroll_offset(Point<Pixels>{px(0), px(-1000)}, cx); });
    // A few rows below the first visible line, so that the word to press is on screen.
    const std::size_t line = h.view.state().last_layout()->visible_start + 3;
    h.long_press_word(h.view.state().text().line_start(line) + 1);
    const std::optional<TouchSelection> shown = h.view.state().touch_selection();
    ASSERT_TRUE(shown.has_value());
    // Gripped at the middle of the caret, so there is no distance to take off and the y passed
    // below is the very height the edge is measured against.
    const Point<Pixels> grip{shown->end.origin.x, shown->end.origin.y + shown->end.size.height * 0.5f};
    h.run([&](State& s, Window&, Context<State>& cx) { s.begin_edge_drag(SelectionEdge::End, grip, cx); });
    const Bounds<Pixels> b = h.bounds();
    const Pixels y = e.above ? b.origin.y - px(e.past) : b.origin.y + b.size.height + px(e.past);
    h.run([&](State& s, Window&, Context<State>& cx) { s.update_edge_drag({b.origin.x + px(30), y}, cx); });
    // Read after the update, so that only what the ticks add is counted.
    const Pixels start = h.scroll_y();
    const ItsRange selected = h.primary();
    // Ticks without frames: a frame would scroll the moved caret into view.
    h.tick();
    EXPECT_NEAR((h.scroll_y() - start).value(), e.per_tick, 0.01);
    // The finger has not moved in between: a handle held still keeps scrolling, by the same amount
    // each tick.
    h.tick();
    EXPECT_NEAR((h.scroll_y() - start).value(), 2 * e.per_tick, 0.01);
    // Once a frame has laid out the lines scrolled in, the next tick moves
    // the dragged end onto them.
    h.view.frame();
    h.tick();
    if (e.per_tick != 0) {
      EXPECT_NE(h.primary(), selected) << "the dragged end follows the text under the handle";
    } else {
      EXPECT_EQ(h.primary(), selected);
    }
    h.run([](State& s, Window&, Context<State>& cx) { s.end_edge_drag(cx); });
    EXPECT_FALSE(h.view.state().auto_scroll().running()) << "letting go stops the scrolling";
    const Pixels held = h.scroll_y();
    // Long enough for six more ticks of 16 ms, so a timer that was still alive would move the
    // text.
    h.wait(100ms);
    EXPECT_EQ(h.scroll_y(), held);
  }

  // A single-line input only follows along x.
  using Line = InputBaseState<InputMode>;
  ItsHarness<InputMode> line;
  line.set_text("alpha beta gamma delta");
  line.long_press_word(7);
  const std::optional<TouchSelection> shown = line.view.state().touch_selection();
  ASSERT_TRUE(shown.has_value());
  const Point<Pixels> grip{shown->end.origin.x, shown->end.origin.y};
  const Bounds<Pixels> b = line.bounds();
  // 60 pixels under the input would make a text area scroll. Here only the x counts, and it puts
  // the end at 16, the end of "gamma".
  const Point<Pixels> aim{line.at(16).x, b.origin.y + b.size.height + px(60)};
  line.run([&](Line& s, Window&, Context<Line>& cx) {
    s.begin_edge_drag(SelectionEdge::End, grip, cx);
    s.update_edge_drag(aim, cx);
  });
  EXPECT_FALSE(line.view.state().auto_scroll().running());
  EXPECT_EQ(line.primary(), (ItsRange{6, 16}));
}

// ---------------------------------------------------------------------------
// What hides and keeps the touch selection

TEST(InputTouchLifecycle, EditsKeysPressesBlurAndEscapeHideItAndTheMenuComesBack) {
  using State = InputBaseState<TextareaMode>;
  struct Case {
    const char* why;
    // What is done to an input that shows "beta" under handles and menu.
    std::function<void(ItsHarness<TextareaMode>&)> act;
    // Range, handles and menu are checked apart because they do not always go together: after the
    // right key the range and the menu remain, the handles are gone and the caret stands at 10.
    std::optional<ItsRange> touch_range;
    bool handles;
    bool menu;
    ItsRange selection;
  };
  const std::vector<Case> cases = {
      {"typing", [](ItsHarness<TextareaMode>& h) { h.view.keys("x"); }, std::nullopt, false, false, {7, 7}},
      {"a key move only hides the handles",
       [](ItsHarness<TextareaMode>& h) { h.view.keys("right"); },
       ItsRange{6, 10},
       false,
       true,
       {10, 10}},
      {"a key move, then the menu's select-all",
       [](ItsHarness<TextareaMode>& h) {
         // The range that outlives the key move is what lets select-all bring the handles back,
         // now over all 10 + 1 + 11 = 22 bytes. At the end of this test the same call without such
         // a range shows none.
         h.view.keys("right");
         h.run([](State& s, Window& w, Context<State>& cx) { s.select_all_from_edit_menu(w, cx); });
       },
       ItsRange{0, 22},
       true,
       true,
       {0, 22}},
      {"Escape", [](ItsHarness<TextareaMode>& h) { h.view.keys("escape"); }, std::nullopt, false, false, {6, 10}},
      {"a tap elsewhere", [](ItsHarness<TextareaMode>& h) { h.tap(h.at(2)); }, std::nullopt, false, false, {2, 2}},
      {"a scroll that starts hides the menu",
       [](ItsHarness<TextareaMode>& h) { h.wheel(TouchPhase::Started); },
       ItsRange{6, 10},
       true,
       false,
       {6, 10}},
      {"a scroll that ends shows it",
       [](ItsHarness<TextareaMode>& h) {
         // Moved hides the menu first, so the Ended after it has something to bring back.
         h.wheel(TouchPhase::Moved);
         h.wheel(TouchPhase::Ended);
       },
       ItsRange{6, 10},
       true,
       true,
       {6, 10}},
      {"a tap inside the handles brings the menu back",
       [](ItsHarness<TextareaMode>& h) {
         // No Ended follows, so it is the tap that shows the menu again and not the end of the
         // scroll. Offset 8 lies within 6 to 10, and the tap leaves that selection alone.
         h.wheel(TouchPhase::Moved);
         h.tap(h.at(8));
       },
       ItsRange{6, 10},
       true,
       true,
       {6, 10}},
      {"blur", [](ItsHarness<TextareaMode>& h) {
         // The window is made active and drawn before the focus is dropped, so the frame after the
         // blur sees the focus change in an active window.
         fendrel::testing::test_window(h.view.cx, h.view.window()).simulate_active_status_change(true);
         h.view.frame();
         fendrel::testing::in_window(h.view.cx, h.view.window(), [](Window& w, App&) { w.blur(); });
         h.view.frame();
         h.view.cx.run_until_parked();
       },
       std::nullopt, false, false, {6, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ItsHarness<TextareaMode> h;
    h.set_text("alpha beta\ngamma delta");
    h.long_press_word(7);
    ASSERT_TRUE(h.view.state().touch_menu_visible());
    h.wait(1s);  // past the double tap
    c.act(h);
    EXPECT_EQ(h.touch_range(), c.touch_range);
    EXPECT_EQ(h.view.state().touch_selection().has_value(), c.handles);
    EXPECT_EQ(h.view.state().touch_menu_visible(), c.menu);
    EXPECT_EQ(h.primary(), c.selection);
    EXPECT_TRUE(h.view.passed.empty()) << "Escape with handles shown is the input's";
  }

  // A single-line input's edits hide it too.
  ItsHarness<InputMode> line;
  line.set_text("alpha beta");
  line.long_press_word(7);
  ASSERT_EQ(line.touch_range(), (ItsRange{6, 10}));
  // The key replaces the selected "beta", so the touch range would no longer match the text if it
  // stayed.
  line.view.keys("x");
  EXPECT_EQ(line.view.text(), "alpha x");
  EXPECT_FALSE(line.touch_range().has_value());

  // Without handles the menu's select-all selects and shows nothing.
  ItsHarness<TextareaMode> h;
  h.set_text("alpha beta");
  h.run([](State& s, Window& w, Context<State>& cx) { s.select_all_from_edit_menu(w, cx); });
  EXPECT_EQ(h.primary(), (ItsRange{0, 10}));
  EXPECT_FALSE(h.touch_range().has_value());
}

// A code editor stamps touches itself; under a lighter input the window's
// text selection layer does, which `stamp` stands in for here.
template <class M>
void its_double_tap_then_double_click(bool stamp) {
  ItsHarness<M> h;
  h.set_text("alpha beta gamma");
  for (int i = 0; i < 2; ++i) {
    // Stamped before each tap, so that the stamp is already there when the input handles the click
    // that comes of it.
    if (stamp)
      h.view.cx.update([](App& app) { GlobalState::note_touch(app); });
    h.tap(h.at(7));
  }
  EXPECT_EQ(h.primary(), (ItsRange{6, 10}));
  EXPECT_EQ(h.touch_range(), (ItsRange{6, 10}));
  EXPECT_TRUE(h.view.state().touch_menu_visible());

  // Moves the clock well past the taps, so that the mouse events that follow are not taken for
  // more of the same touch.
  h.wait(2s);
  const Point<Pixels> where = h.at(13);
  auto send = [&](fendrel::PlatformInput event) {
    fendrel::testing::test_window(h.view.cx, h.view.window()).simulate_input(std::move(event));
    h.view.cx.run_until_parked();
    h.view.frame();
  };
  send(fendrel::MouseDownEvent{where, fendrel::MouseButton::Left, 1, {}, false});
  send(fendrel::MouseUpEvent{where, fendrel::MouseButton::Left, 1, {}});
  // The click count travels in the event itself, so the second pair carries 2 to make the double
  // click. It lands in "gamma", 11 to 16, so the result cannot be mistaken for the word the taps
  // left selected.
  send(fendrel::MouseDownEvent{where, fendrel::MouseButton::Left, 2, {}, false});
  send(fendrel::MouseUpEvent{where, fendrel::MouseButton::Left, 2, {}});
  EXPECT_EQ(h.primary(), (ItsRange{11, 16}));
  EXPECT_FALSE(h.touch_range().has_value()) << "a mouse's double click shows no handles";
}

TEST(InputTouchLifecycle, ADoubleTapKeepsTheWordUnderHandlesAndADoubleClickDoesNot) {
  {
    SCOPED_TRACE("a code editor");
    its_double_tap_then_double_click<EditorMode>(false);
  }
  {
    SCOPED_TRACE("a text area, the window stamping the touches");
    its_double_tap_then_double_click<TextareaMode>(true);
  }
}

// A finger dragged from a corner of the window, away from any text.
template <class M>
bool its_drag_marks_a_touch() {
  ItsHarness<M> h;
  h.set_text("alpha beta");
  h.view.frame();
  // Five pixels in from the right and bottom edges of the default window. The move from here
  // covers 95 by 75 pixels with no time passing, which makes it a drag and not a tap or a long
  // press.
  const Point<Pixels> corner{px(395), px(195)};
  h.touch(TouchPhase::Started, corner);
  h.touch(TouchPhase::Moved, {px(300), px(120)});
  h.touch(TouchPhase::Ended, {px(300), px(120)});
  // Nothing in this function calls note_touch, unlike the double tap test, so a stamp found here
  // was made while the window handled the drag.
  return h.view.cx.update([](App& app) { return GlobalState::init(app).last_touch_at.has_value(); });
}

TEST(InputTouchDrag, ADragAnywhereIsStampedAsATouchWhileAnyInputIsPainted) {
  EXPECT_TRUE(its_drag_marks_a_touch<EditorMode>());
  EXPECT_TRUE(its_drag_marks_a_touch<TextareaMode>());
  EXPECT_TRUE(its_drag_marks_a_touch<InputMode>());
}

}  // namespace
}  // namespace fendrel_base::input
