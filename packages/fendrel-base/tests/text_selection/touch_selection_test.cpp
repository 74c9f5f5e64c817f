// Touch selection on the test platform, driven by simulated touch points
// through the window's gesture recogniser as a touch screen would drive it:
// long presses over rich-text views (the participants that report handle
// geometry), handle drags by finger and by the left button, the handles'
// placement across views, the edit menu's calls, and touches that arrive
// for participants that are gone. The monospace test font sets 10 px per
// character in 26 px lines; the views stand in a column 40 px from the
// window's left edge and 20 px from its top.
#include "fendrel_base/touch_selection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fendrel/elements/canvas.h"
#include "fendrel/elements/div.h"
#include "fendrel/testing/test_window.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel_base/global_state/init.h"
#include "fendrel_base/root/root.h"
#include "fendrel_base/text/text_view.h"

namespace fendrel_base::touch_selection {
namespace {

using namespace fendrel;
using namespace std::chrono_literals;
using fendrel::testing::in_window;
using fendrel::testing::TestAppContext;
using fendrel::testing::Tree;
using text::state::TextViewState;
using text::text_view::TextView;
using text_selection::SelectableTextState;
using text_selection::TextSelection;
using text_selection::TextSelectionEvent;
using text_selection::TextSelectionHandle;
using text_selection::TextSelectionRegistration;
using text_selection::WindowSelectionState;

// Every absolute coordinate in these tests follows from these two offsets, the 10 px characters
// and the 26 px lines. The first view starts at (40, 20), the second at (40, 46), the third at
// (40, 72), so column 6 of the first view is at x = 40 + 60 = 100. Changing either offset breaks
// the literals below.
constexpr float k_left = 40;
constexpr float k_top = 20;

// A 400 x 300 window whose root (with its selection layer) holds a column of
// text views, one per source, and, while `menu` is set, an overlay that
// reserves that rectangle for the touch interface in every frame.
class TouchWindow {
 public:
  // Builds the app, the text states and the window in that order, then draws one frame, so a test
  // can ask for view positions as soon as the constructor returns.
  explicit TouchWindow(std::vector<std::string_view> sources) {
    cx.update([](App& app) { fendrel_base::init(app); });
    for (std::string_view source : sources)
      views.push_back(cx.update([&](App& app) { return TextViewState::create(app, false, source); }));
    window = cx.update([&](App& app) {
      WindowOptions options;
      options.window_bounds = WindowBounds::windowed({{}, {px(400), px(300)}});
      base::Result<AnyWindowHandle> opened = app.open_window(std::move(options), [&](Window& w, App& app) {
        // The tree keeps `this` and calls content() when it renders, so a test may change `views`,
        // `drawn` or `menu` at will and sees the effect after the next frame().
        Entity<Tree> tree = app.new_entity<Tree>([this](Context<Tree>&) {
          return Tree{[this](Window&, App&) { return content(); }};
        });
        return AnyView(app.new_entity<root::Root>(
            [&](Context<root::Root>& rcx) { return root::Root(AnyView(tree), w, rcx); }));
      });
      // A throw, because gtest's fatal assertions need a function returning void and cannot stand
      // in a constructor.
      if (!opened)
        throw std::runtime_error(opened.error().message);
      return *opened;
    });
    frame();
  }
  // Lets pending tasks finish while the members they may refer to still exist.
  ~TouchWindow() { cx.run_until_parked(); }
  // The window's content callback holds the address of this object, so a copy or a move would
  // leave it pointing at the old one. The fixture below therefore builds its window in place with
  // emplace.
  TouchWindow(const TouchWindow&) = delete;
  TouchWindow& operator=(const TouchWindow&) = delete;

  // Draws one frame and settles what it scheduled. The refresh is needed because the tests change
  // plain members such as `drawn` and `menu`, which notify nobody; it has to come before the frame
  // request that is to draw the change.
  void frame() {
    in_window(cx, window, [](Window& w, App&) { w.refresh(); });
    shown().simulate_request_frame();
    cx.run_until_parked();
  }
  fendrel::testing::TestWindow& shown() { return fendrel::testing::test_window(cx, window); }

  // One raw touch point of finger 1, then a frame.
  void touch(TouchPhase phase, Point<Pixels> where) {
    // Each call uses the same finger number, so a Started, its Moved points and the Ended form one
    // gesture. No clock time passes here; only wait() advances it.
    shown().simulate_touch(TouchEvent{1, where, std::nullopt, phase});
    cx.run_until_parked();
    frame();
  }
  void wait(Duration duration) {
    // The test clock moves by hand, so no real time is spent. The tasks that became due must run
    // before the frame, or the frame would show the state from before the timer.
    cx.advance_clock(duration);
    cx.run_until_parked();
    frame();
  }
  // A finger held still until the long press is recognised.
  void long_press(Point<Pixels> where) {
    touch(TouchPhase::Started, where);
    // The finger is still down when this returns. Tests that look at the state during the press
    // rely on that and send the Ended or Cancelled themselves.
    wait(500ms);
  }
  // Long-pressed and lifted there: the handles and the menu show.
  void long_press_word(Point<Pixels> where) {
    long_press(where);
    touch(TouchPhase::Ended, where);
  }
  // A finger put down at `from`, moved to `to` and lifted there.
  void swipe(Point<Pixels> from, Point<Pixels> to) {
    // The three points follow each other without any advance of the clock, so the recogniser sees
    // a drag and not a long press.
    touch(TouchPhase::Started, from);
    touch(TouchPhase::Moved, to);
    touch(TouchPhase::Ended, to);
  }

  // A point of view `view`, relative to its top-left corner.
  Point<Pixels> at(std::size_t view, float x, float y) {
    // Reads the bounds that the view's state holds at the time of the call, so the view must have
    // been drawn. `views.at` throws for a view that was removed; tests that drop views go on with
    // absolute points from pt().
    const Bounds<Pixels> b = cx.update([&](App& app) { return views.at(view).read(app).bounds(); });
    return {b.origin.x + px(x), b.origin.y + px(y)};
  }
  // In the result each view's share ends in a newline and a further newline separates two views,
  // so "world" in the first view and "second block" in the second give "world\n\nsecond block\n".
  // An empty string means nothing is selected.
  std::string selected() {
    return in_window(cx, window, [](Window& w, App& app) { return TextSelection::selected_text(w, app); });
  }
  // Empty when there are no handles to show, which includes the time a long-pressing finger is
  // still down. During a handle drag it has a value, with the menu marked hidden.
  std::optional<TouchSelectionSnapshot> handles() {
    return in_window(cx, window, [](Window& w, App& app) { return TextSelection::touch_selection(w, app); });
  }
  Entity<WindowSelectionState> state() {
    // Dereferences the lookup unchecked, so call it only on a window that already has a selection
    // state. This reads the existing state and does not create one.
    return cx.update([&](App& app) { return *WindowSelectionState::existing(window.id, app); });
  }
  template <class F>
  decltype(auto) read_state(F&& f) {
    // The local copy holds on to the state entity while `f` runs. Let `f` return a value, as the
    // callers' lambdas do, and not a reference into the state.
    const Entity<WindowSelectionState> kept = state();
    return cx.update([&](App& app) { return f(kept.read(app)); });
  }
  std::optional<EntityId> long_press_owner() {
    return in_window(cx, window, [](Window& w, App&) { return w.long_press_owner(); });
  }
  EntityId participant(std::size_t view) {
    // This is the id of the selection handle inside the view's adapter, not of the view state
    // itself. touch_handles_of() looks participants up by it.
    return cx.update([&](App& app) { return views.at(view).read(app).selection_adapter().handle().entity_id(); });
  }
  std::vector<std::pair<SelectionEdge, Bounds<Pixels>>> handles_of(std::size_t view) {
    const EntityId id = participant(view);
    return read_state([&](const WindowSelectionState& s) { return s.touch_handles_of(id); });
  }
  // The solid quads of the last frame with exactly these bounds.
  std::size_t quads_at(Bounds<Pixels> bounds) {
    // Compares the scene's scaled pixels with logical pixels number for number, without tolerance,
    // so it finds a match only while the window's scale factor is 1. A window that has drawn
    // nothing yet counts as zero quads.
    const Scene* scene = shown().last_drawn_scene();
    if (scene == nullptr)
      return 0;
    std::size_t found = 0;
    for (const Quad& quad : scene->quads()) {
      const Bounds<ScaledPixels>& b = quad.bounds;
      if (b.origin.x.value() == bounds.origin.x.value() && b.origin.y.value() == bounds.origin.y.value() &&
          b.size.width.value() == bounds.size.width.value() && b.size.height.value() == bounds.size.height.value())
        ++found;
    }
    return found;
  }

  // Declared first and so destroyed last: the entity handles in `views` are released while the app
  // that owns the entities still exists.
  TestAppContext cx;
  std::vector<Entity<TextViewState>> views;
  // How many of `views`, from the first, the column draws.
  std::size_t drawn = 1000;
  std::optional<Bounds<Pixels>> menu;
  AnyWindowHandle window;

 private:
  AnyElement content() {
    Div column = div().display(Display::Flex).flex_direction(FlexDirection::Column);
    column.style().size = SizeRefinement<Length>{Length(px(400)), Length(px(300))};
    column.style().padding.left = DefiniteLength(px(k_left));
    column.style().padding.top = DefiniteLength(px(k_top));
    // Moves the column into a temporary, adds the child to that and assigns the result back, so
    // the assignment can never become a self-move. The views stack in the order of `views`, which
    // is also the order the selection tests expect from top to bottom.
    for (std::size_t i = 0; i < views.size() && i < drawn; ++i)
      column = auto(std::move(column)).child(TextView(views[i]));
    if (menu) {
      // Copied out of the optional so that the paint callback keeps its own rectangle, even if a
      // test resets `menu` before the callback runs.
      const Bounds<Pixels> reserved = *menu;
      column = auto(std::move(column)).child(canvas([](Bounds<Pixels>, Window&, App&) {},
                                              [reserved](Bounds<Pixels>, NoState&, Window& w, App& app) {
                                                TextSelection::register_touch_ui(w, app, reserved);
                                              }));
    }
    return into_any_element(std::move(column));
  }
};

Bounds<Pixels> rect(float x, float y, float w, float h) { return {{px(x), px(y)}, {px(w), px(h)}}; }
Point<Pixels> pt(float x, float y) { return {px(x), px(y)}; }

using Handles = std::vector<std::pair<SelectionEdge, Bounds<Pixels>>>;

// The reserved rectangle blocks a long press only while the menu shows. The point (65, 33) lies
// inside it in both menu cases: with "world" already selected the press is ignored, with nothing
// selected it takes "Hello" as on any other text.
TEST(TouchSelectionLongPress, OnBlankSpaceOrInsideTheShownMenuItDoesNothing) {
  struct Case {
    const char* name;
    bool menu;
    // A word long-pressed and lifted first, so that handles and menu show.
    bool select_world_first;
    Point<Pixels> press;
    const char* selected;
    bool taken;
  };
  // The menu is reserved over "Hello", at (40, 20) 50 × 26.
  const Case cases[] = {
      {"blank space right of the text", false, false, pt(340, 33), "", false},
      {"inside the menu while it shows", true, true, pt(65, 33), "world\n", false},
      {"where the menu is reserved while nothing shows", true, false, pt(65, 33), "Hello\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TouchWindow w({"Hello world"});
    if (c.menu) {
      // The rectangle is registered during painting, so a frame has to pass before the press can
      // meet it.
      w.menu = rect(40, 20, 50, 26);
      w.frame();
    }
    if (c.select_world_first)
      w.long_press_word(w.at(0, 75, 13));
    w.long_press(c.press);
    EXPECT_EQ(w.selected(), c.selected);
    // Checked before the finger lifts, since the lift gives up the ownership of the press.
    EXPECT_EQ(w.long_press_owner().has_value(), c.taken);
    w.touch(TouchPhase::Ended, c.press);
    EXPECT_EQ(w.selected(), c.selected);
    // A press that was not taken leaves the touch interface as it was.
    EXPECT_EQ(w.handles().has_value(), c.select_world_first || c.taken);
  }
}

// The anchor word "world" stays selected whole while the finger goes on into the second view.
// Cancelling ends the gesture just as lifting does: the selection stays and the handles appear.
TEST(TouchSelectionLongPress, SelectsTheWordAMoveExtendsItAndTheLiftOrACancelShowsHandlesAndMenu) {
  for (const TouchPhase last : {TouchPhase::Ended, TouchPhase::Cancelled}) {
    SCOPED_TRACE(last == TouchPhase::Ended ? "lifted" : "cancelled");
    TouchWindow w({"Hello world", "second block of text"});
    w.long_press(w.at(0, 75, 13));
    EXPECT_EQ(w.selected(), "world\n");
    EXPECT_EQ(w.long_press_owner(), std::optional(w.state().entity_id()));
    EXPECT_FALSE(w.handles()) << "no handles while the finger is down";

    // 120 px into the second view is column 12, the end of "second block", so the selection runs
    // from the start of "world" to there.
    w.touch(TouchPhase::Moved, w.at(1, 120, 13));
    EXPECT_EQ(w.selected(), "world\n\nsecond block\n");
    EXPECT_FALSE(w.handles());

    w.touch(last, w.at(1, 120, 13));
    EXPECT_EQ(w.selected(), "world\n\nsecond block\n");
    EXPECT_FALSE(w.long_press_owner());
    const std::optional<TouchSelectionSnapshot> shown = w.handles();
    ASSERT_TRUE(shown);
    // The start caret is column 6 of the first view, x = 40 + 60 = 100; the end caret is column 12
    // of the second, x = 40 + 120 = 160 and y = 20 + 26 = 46. A caret has no width, only the
    // line's height.
    EXPECT_EQ(*shown, (TouchSelectionSnapshot{rect(100, 20, 0, 26), rect(160, 46, 0, 26), std::nullopt, true, true,
                                              true}));
    // The start knob above its caret in the first view, the end knob below
    // its caret in the second, each drawn once.
    EXPECT_EQ(w.quads_at(rect(95, 10, 10, 10)), 1u);
    EXPECT_EQ(w.quads_at(rect(155, 72, 10, 10)), 1u);
    // The start handle's stem: 2 px wide and centred on the caret at x = 100, over the whole line.
    EXPECT_EQ(w.quads_at(rect(99, 20, 2, 26)), 1u);
  }
}

// Moving the finger back to the anchor word's own start would give an empty range if the end
// simply followed the finger. In "x = 1" the press at 25 takes the "=" between 20 and 30, and the
// finger at 21 is nearest to 20, the word's start; the word must stay selected.
TEST(TouchSelectionLongPress, NeverLeavesAnEmptySelectionOnScreen) {
  struct Case {
    const char* name;
    const char* source;
    float press_x;
    float back_x;
    const char* selected;
  };
  const Case cases[] = {
      {"a one-character word, the finger back at its left edge", "x = 1", 25, 21, "=\n"},
      {"a word, the finger back onto its start", "Hello world", 75, 61, "world\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TouchWindow w({c.source});
    w.long_press(w.at(0, c.press_x, 13));
    EXPECT_EQ(w.selected(), c.selected);
    w.touch(TouchPhase::Moved, w.at(0, c.back_x, 13));
    EXPECT_EQ(w.selected(), c.selected);
    w.touch(TouchPhase::Ended, w.at(0, c.back_x, 13));
    EXPECT_EQ(w.selected(), c.selected);
    EXPECT_TRUE(w.handles());
  }
}

// "block" of the second view long-pressed and lifted: its start caret at
// (110, 46), its end caret at (160, 46), both 26 high.
class TouchHandleDrag : public ::testing::Test {
 public:
  // Each test of the fixture starts with "block" selected and the menu showing. Tests that loop
  // over cases call reset() again, as a finished drag would otherwise leave its selection to the
  // next case.
  TouchHandleDrag() { reset(); }
  // A window of its own for each case.
  void reset() {
    window.reset();
    window.emplace(std::vector<std::string_view>{"Hello world", "second block of text"});
    // 85 px is the middle of column 8, inside "block", which covers columns 7 to 12.
    w().long_press_word(w().at(1, 85, 13));
  }

  // The same drag can be made in two ways that must behave alike: a finger goes through the
  // gesture recogniser, the left button arrives as plain mouse input. Both paths end in a frame,
  // so the checks that follow read a redrawn window.
  enum class Pointer { Finger, LeftButton };
  void down(Pointer pointer, Point<Pixels> at) {
    if (pointer == Pointer::Finger)
      w().touch(TouchPhase::Started, at);
    else
      input(MouseDownEvent{at, MouseButton::Left, 1, {}, false});
  }
  void move(Pointer pointer, Point<Pixels> at) {
    if (pointer == Pointer::Finger)
      w().touch(TouchPhase::Moved, at);
    else
      input(MouseMoveEvent{at, MouseButton::Left, {}});
  }
  void up(Pointer pointer, Point<Pixels> at) {
    if (pointer == Pointer::Finger)
      w().touch(TouchPhase::Ended, at);
    else
      input(MouseUpEvent{at, MouseButton::Left, 1, {}});
  }
  void input(PlatformInput event) {
    w().shown().simulate_input(std::move(event));
    w().frame();
  }
  std::optional<SelectionEdge> dragging() {
    // The edge being moved, or empty without a drag. It can change during one drag, when the
    // handle crosses the fixed end.
    return w().read_state([](const WindowSelectionState& s) { return s.touch.dragging; });
  }

  TouchWindow& w() { return *window; }

  std::optional<TouchWindow> window;
};

TEST_F(TouchHandleDrag, DraggingTheEndHandleAboveTheStartSwapsThem) {
  ASSERT_EQ(w().selected(), "block\n");
  for (const Pointer pointer : {Pointer::Finger, Pointer::LeftButton}) {
    SCOPED_TRACE(pointer == Pointer::Finger ? "finger" : "left button");
    reset();
    // On the end knob, 6 px below the caret: the handle's centre lies 19 px
    // above the pointer, and the dragged end follows the centre.
    down(pointer, pt(160, 78));
    EXPECT_EQ(dragging(), SelectionEdge::End);
    ASSERT_TRUE(w().handles());
    EXPECT_FALSE(w().handles()->menu_visible) << "the menu hides while a handle is dragged";
    // The centre is at (75, 52 - 19) = (75, 33), 35 px into the first view and so in the middle of
    // its fourth character. The selection takes that character in and starts at column 3. The
    // fixed end is the old start of "block", column 7 of the second view, which leaves "second "
    // there.
    move(pointer, pt(75, 52));
    EXPECT_EQ(dragging(), SelectionEdge::Start) << "the handle under the pointer now moves the start";
    EXPECT_EQ(w().selected(), "lo world\n\nsecond \n");
    // Ten pixels further left moves the start by one character, to column 2. The drag now works on
    // the start without a new press.
    move(pointer, pt(65, 52));
    EXPECT_EQ(w().selected(), "llo world\n\nsecond \n");
    up(pointer, pt(65, 52));
    EXPECT_EQ(dragging(), std::nullopt);
    const std::optional<TouchSelectionSnapshot> shown = w().handles();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->menu_visible);
    // Column 2 of the first view, x = 40 + 20 = 60. The end is where "block" used to start, x = 40
    // + 70 = 110.
    EXPECT_EQ(shown->start, rect(60, 20, 0, 26));
    EXPECT_EQ(shown->end, rect(110, 46, 0, 26));
  }
}

// Two targets that offer no usable new end: the fixed end itself, which would empty the selection,
// and a point with no text under it. Both leave the selection, the dragged edge and the handle's
// place as they were.
TEST_F(TouchHandleDrag, ADragOntoTheFixedEndOrEmptySpaceKeepsTheSelection) {
  struct Case {
    const char* name;
    // Where the pointer takes the handle's centre.
    Point<Pixels> centre;
  };
  // "Hello", the first word of the first view: its carets at (40, 20) and
  // (90, 20); the end knob's grab point lies 19 px below the centre.
  const Case cases[] = {
      {"onto the fixed end", pt(41, 33)},
      {"onto empty space left of the text", pt(15, 33)},
  };
  for (const Pointer pointer : {Pointer::Finger, Pointer::LeftButton}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      reset();
      // Replaces the fixture's "block" selection. The press lands at (65, 33), left of and above
      // the hit area of the start handle of "block", so it counts as a press on text and not as
      // the start of a drag.
      w().long_press_word(w().at(0, 25, 13));
      ASSERT_EQ(w().selected(), "Hello\n");
      down(pointer, pt(90, 52));
      ASSERT_EQ(dragging(), SelectionEdge::End);
      // The drag keeps the distance between pointer and handle centre from the press at (90, 52):
      // the centre was 20 + 13 = 33, hence 19 px. Adding it here puts the centre exactly on the
      // point of the case.
      const Point<Pixels> to = pt(c.centre.x.value(), c.centre.y.value() + 19);
      move(pointer, to);
      EXPECT_EQ(w().selected(), "Hello\n");
      EXPECT_EQ(dragging(), SelectionEdge::End);
      ASSERT_TRUE(w().handles());
      EXPECT_EQ(w().handles()->end, rect(90, 20, 0, 26)) << "the handle stays where it was";
      up(pointer, to);
      EXPECT_EQ(w().selected(), "Hello\n");
      EXPECT_TRUE(w().handles());
    }
  }
}

// With 22 px to each side of the caret, the start area covers x 88 to 132 and y 34 to 72, the end
// area x 138 to 182 and y 46 to 84. The left and top edges belong to an area, the right and bottom
// ones do not: (88, 34) hits, while (160, 84) misses.
TEST_F(TouchHandleDrag, APressAnywhereInAHandlesHitAreaStartsItsDrag) {
  struct Case {
    const char* name;
    Point<Pixels> press;
    std::optional<SelectionEdge> dragging;
  };
  // The start caret at (110, 46) and the end caret at (160, 46), 26 high:
  // hit areas 44 wide, reaching 12 px above the start and below the end.
  const Case cases[] = {
      {"the start area's top left", pt(88, 34), SelectionEdge::Start},
      {"the start area's bottom right", pt(131, 71), SelectionEdge::Start},
      {"the end area's bottom right", pt(181, 83), SelectionEdge::End},
      {"the end area's top left", pt(138, 46), SelectionEdge::End},
      {"between the two", pt(135, 60), std::nullopt},
      {"just below the end area", pt(160, 84), std::nullopt},
  };
  for (const Pointer pointer : {Pointer::Finger, Pointer::LeftButton}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      reset();
      down(pointer, c.press);
      EXPECT_EQ(dragging(), c.dragging);
      // The release without any move must end the drag too, and must be harmless where none began.
      up(pointer, c.press);
      EXPECT_EQ(dragging(), std::nullopt);
    }
  }
}

TEST_F(TouchHandleDrag, OtherButtonsAndDragsAwayFromTheHandlesStartNoHandleDrag) {
  // The same point on the end knob starts a drag with the left button, so the button alone makes
  // the difference here.
  input(MouseDownEvent{pt(160, 78), MouseButton::Right, 1, {}, false});
  input(MouseUpEvent{pt(160, 78), MouseButton::Right, 1, {}});
  EXPECT_EQ(dragging(), std::nullopt);
  EXPECT_EQ(w().selected(), "block\n");

  // On the second view's text, clear of both hit areas.
  w().touch(TouchPhase::Started, pt(60, 59));
  EXPECT_EQ(dragging(), std::nullopt);
  w().touch(TouchPhase::Moved, pt(200, 59));
  w().touch(TouchPhase::Moved, pt(300, 62));
  EXPECT_EQ(dragging(), std::nullopt);
  w().touch(TouchPhase::Ended, pt(300, 62));
  EXPECT_EQ(w().selected(), "block\n");
  EXPECT_TRUE(w().handles());
}

// A finger that moves at once is not selecting; it takes a long press or a handle to do so.
TEST(TouchSelectionDrag, AFingerDragWithoutHandlesSelectsNothing) {
  TouchWindow w({"Hello world", "second block of text"});
  w.swipe(w.at(0, 5, 13), w.at(1, 150, 13));
  EXPECT_EQ(w.selected(), "");
  EXPECT_FALSE(w.handles());
}

TEST_F(TouchHandleDrag, TheGeometryIsKeptWhileDraggingWhenTheParticipantsReportNone) {
  // Copied before the drag begins, as the geometry that must survive while the participants report
  // none.
  const TouchSelectionSnapshot before = *w().handles();
  w().touch(TouchPhase::Started, pt(160, 78));
  // The overlay reads the touch selection in every frame it draws.
  ASSERT_TRUE(w().handles());
  const Entity<WindowSelectionState> state = w().state();
  const std::vector<std::optional<TouchSelectionSnapshot>> seen = w().cx.update([&](App& app) {
    return state.update(app, [](WindowSelectionState& s, Context<WindowSelectionState>&) {
      // The dragged text scrolled away: no participant reports geometry.
      for (auto& [id, entry] : s.participants) {
        // A registration is shared as const, so it cannot be edited in place. A copy without the
        // geometry replaces it; the order, the bounds and the rest stay, so the missing geometry
        // is the only change.
        TextSelectionRegistration without = *entry.registration;
        without.touch_geometry.reset();
        entry.registration = std::make_shared<const TextSelectionRegistration>(std::move(without));
      }
      std::vector<std::optional<TouchSelectionSnapshot>> out;
      out.push_back(s.touch_selection());
      // Ends the drag directly in the state. The second reading then has neither a drag nor
      // reported geometry to go by, and must be empty.
      s.touch.dragging.reset();
      out.push_back(s.touch_selection());
      return out;
    });
  });
  ASSERT_EQ(seen.size(), 2u);
  ASSERT_TRUE(seen[0]);
  EXPECT_EQ(seen[0]->start, before.start);
  EXPECT_EQ(seen[0]->end, before.end);
  EXPECT_EQ(seen[0]->dragging, SelectionEdge::End);
  EXPECT_FALSE(seen[1]) << "without a drag no geometry means no handles";
}

// A participant that the tests of handle placement register by hand.
struct PlacedParticipant {
  Bounds<Pixels> bounds = rect(0, 0, 100, 50);
  // The start caret first, then the end caret, in window coordinates like `bounds`.
  std::optional<std::pair<Bounds<Pixels>, Bounds<Pixels>>> geometry;
  std::uint64_t order = 0;
  std::optional<text_selection::TextSelectionScopeId> scope;
  // When false, the test drops its handle right after registering, so the state is left with a
  // weak reference to an entity that is gone.
  bool alive = true;
};

PlacedParticipant placed(std::optional<std::pair<Bounds<Pixels>, Bounds<Pixels>>> geometry, std::uint64_t order,
                         bool alive = true, std::optional<text_selection::TextSelectionScopeId> scope = std::nullopt) {
  PlacedParticipant p;
  p.geometry = geometry;
  p.order = order;
  p.alive = alive;
  p.scope = scope;
  return p;
}

// A participant draws the start handle if no other one counts before it, and the end handle if
// none counts after it. Participants that are gone, in another scope or without geometry do not
// count. A caret must also show inside the bounds: one at y = -20 and 20 high only touches the top
// edge and gets no handle, while one at x = 100 on the right edge does.
TEST(TouchHandlesOf, TheFirstParticipantDrawsTheStartAndTheLastTheEndWhereTheirCaretsShow) {
  const auto caret = [](float x, float y) { return rect(x, y, 0, 20); };
  const auto both = [&](Bounds<Pixels> start, Bounds<Pixels> end) { return std::optional(std::pair(start, end)); };
  const auto usual = both(caret(10, 0), caret(50, 20));
  struct Case {
    const char* name;
    PlacedParticipant subject;
    std::vector<PlacedParticipant> others;
    bool visible;
    Handles expected;
  };
  using E = SelectionEdge;
  const Case cases[] = {
      {"both carets inside", placed(usual, 1), {}, true, {{E::Start, caret(10, 0)}, {E::End, caret(50, 20)}}},
      {"handles hidden", placed(usual, 1), {}, false, {}},
      {"a collapsed selection", placed(both(caret(10, 0), caret(10, 0)), 1), {}, true, {}},
      {"no geometry", placed(std::nullopt, 1), {}, true, {}},
      {"the start scrolled above", placed(both(caret(10, -20), caret(50, 20)), 1), {}, true,
       {{E::End, caret(50, 20)}}},
      {"the end scrolled below", placed(both(caret(10, 0), caret(50, 50)), 1), {}, true,
       {{E::Start, caret(10, 0)}}},
      {"the end right of the bounds", placed(both(caret(10, 0), caret(101, 20)), 1), {}, true,
       {{E::Start, caret(10, 0)}}},
      {"the end on the right edge", placed(both(caret(10, 0), caret(100, 20)), 1), {}, true,
       {{E::Start, caret(10, 0)}, {E::End, caret(100, 20)}}},
      {"a participant before", placed(usual, 2), {placed(usual, 1)}, true,
       {{E::End, caret(50, 20)}}},
      {"a participant after", placed(usual, 2), {placed(usual, 3)}, true,
       {{E::Start, caret(10, 0)}}},
      {"between two", placed(usual, 2),
       {placed(usual, 1), placed(usual, 3)}, true, {}},
      {"others gone, in another scope or without geometry",
       placed(usual, 2),
       {placed(usual, 1, false),
        placed(usual, 3, true, text_selection::TextSelectionScopeId{9}),
        placed(std::nullopt, 1)},
       true,
       {{E::Start, caret(10, 0)}, {E::End, caret(50, 20)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestAppContext cx;
    // No window is opened: the state is acquired for a bare window id and filled by hand, so the
    // test covers the placement rules without layout or painting.
    const Entity<WindowSelectionState> state =
        cx.update([](App& app) { return WindowSelectionState::acquire(WindowId{7, 1}, app); });
    // Holds the handles of the living participants until the end of the case. The state gets only
    // a downgraded reference, so a participant lives no longer than a handle kept here.
    std::vector<TextSelectionHandle> kept;
    const EntityId subject = cx.update([&](App& app) {
      auto enter = [&](const PlacedParticipant& p) {
        TextSelectionHandle handle = TextSelectionHandle::make("", app);
        TextSelectionRegistration registration;
        registration.bounds = p.bounds;
        registration.hitbox.bounds = p.bounds;
        registration.touch_geometry = p.geometry;
        registration.order = p.order;
        registration.scope = p.scope;
        state.update(app, [&](WindowSelectionState& s, Context<WindowSelectionState>& scx) {
          s.register_participant(handle.entity().downgrade(), std::move(registration), scx.app());
        });
        if (p.alive)
          kept.push_back(handle);
        return handle.entity_id();
      };
      // The subject is registered first in every case, even where another participant has a lower
      // `order`. The result therefore depends on `order` and not on the sequence of registration.
      const EntityId id = enter(c.subject);
      for (const PlacedParticipant& other : c.others)
        enter(other);
      state.update(app, [&](WindowSelectionState& s, Context<WindowSelectionState>&) {
        // Set directly, since no gesture runs here that could make the handles visible.
        s.touch.handles_visible = c.visible;
      });
      return id;
    });
    // Participants let go of above are gone once that update has ended.
    const Handles got = cx.update([&](App& app) { return state.read(app).touch_handles_of(subject); });
    EXPECT_EQ(got, c.expected);
  }
}

TEST(TouchHandlesOf, ASelectionOverThreeViewsGetsItsStartHandleFromTheFirstAndItsEndFromTheLast) {
  TouchWindow w({"Hello world", "second block of text", "third"});
  w.long_press(w.at(0, 75, 13));
  // 35 px into "third" is the middle of its fourth character, which is taken in: the end lands at
  // column 4, x = 40 + 40 = 80.
  w.touch(TouchPhase::Moved, w.at(2, 35, 13));
  w.touch(TouchPhase::Ended, w.at(2, 35, 13));
  ASSERT_EQ(w.selected(), "world\n\nsecond block of text\n\nthir\n");
  EXPECT_EQ(w.handles_of(0), (Handles{{SelectionEdge::Start, rect(100, 20, 0, 26)}}));
  // The middle view is selected whole, but the selection neither starts nor ends in it.
  EXPECT_EQ(w.handles_of(1), Handles{});
  EXPECT_EQ(w.handles_of(2), (Handles{{SelectionEdge::End, rect(80, 72, 0, 26)}}));
  // One knob of each kind on screen: above the start, below the end.
  EXPECT_EQ(w.quads_at(rect(95, 10, 10, 10)), 1u);
  EXPECT_EQ(w.quads_at(rect(75, 98, 10, 10)), 1u);
}

TEST_F(TouchHandleDrag, ARightButtonHeldWhileAHandleIsDraggedMovesNothing) {
  down(Pointer::LeftButton, pt(160, 78));
  ASSERT_EQ(dragging(), SelectionEdge::End);
  // The point is the one that swaps the handles when the left button is held, so a move wrongly
  // accepted would show in the selected text.
  input(MouseMoveEvent{pt(75, 52), MouseButton::Right, {}});
  EXPECT_EQ(w().selected(), "block\n");
  ASSERT_TRUE(w().handles());
  EXPECT_EQ(w().handles()->end, rect(160, 46, 0, 26));
  EXPECT_EQ(dragging(), SelectionEdge::End) << "the drag goes on with the left button";
  move(Pointer::LeftButton, pt(75, 52));
  EXPECT_EQ(w().selected(), "lo world\n\nsecond \n");
  up(Pointer::LeftButton, pt(75, 52));
}

// The touch events the first view's participant hears while wheel events
// of `phases` come, one frame each.
int touch_wheel_announcements(TouchWindow& w, std::initializer_list<TouchPhase> phases,
                              std::optional<bool>* menu_after_first = nullptr, Point<Pixels> at = {px(300), px(200)}) {
  // Shared with the subscription's callback, which keeps its own reference to the counter.
  auto events = std::make_shared<int>(0);
  // The subscription lasts until the function returns, so two calls in one test count separately.
  const Subscription listening = w.cx.update([&](App& app) {
    return w.views[0].read(app).selection_adapter().handle().subscribe(
        app, [events](const TextSelectionEvent& event, App&) {
          if (event.kind == TextSelectionEvent::Kind::TouchChanged)
            ++*events;
        });
  });
  bool first = true;
  for (const TouchPhase phase : phases) {
    w.shown().simulate_input(ScrollWheelEvent{at, ScrollDelta::pixels({px(0), px(4)}), {}, phase});
    w.frame();
    // Only the first event is sampled, to see whether the menu reacts at once. The result is empty
    // when there are no handles at all, which differs from false, handles with a hidden menu.
    if (first && menu_after_first) {
      const std::optional<TouchSelectionSnapshot> shown = w.handles();
      *menu_after_first = shown ? std::optional(shown->menu_visible) : std::nullopt;
    }
    first = false;
  }
  // Delivers events still queued while the subscription is alive; they would be missing from the
  // count otherwise.
  w.cx.run_until_parked();
  return *events;
}

// The scroll ends with any phase after moving: lifted or cancelled.
TEST(TouchScrollWheel, ATouchScrollHidesTheMenuOnceAndItsEndShowsItOnce) {
  for (const TouchPhase last : {TouchPhase::Ended, TouchPhase::Cancelled}) {
    SCOPED_TRACE(last == TouchPhase::Ended ? "lifted" : "cancelled");
    TouchWindow w({"Hello world"});
    w.long_press_word(w.at(0, 75, 13));
    ASSERT_TRUE(w.handles() && w.handles()->menu_visible);
    std::optional<bool> menu_while_scrolling;
    // Three events make one announcement: the first hides the menu, and the others find it hidden
    // already.
    EXPECT_EQ(touch_wheel_announcements(w, {TouchPhase::Started, TouchPhase::Moved, TouchPhase::Moved},
                                        &menu_while_scrolling),
              1);
    EXPECT_EQ(menu_while_scrolling, false);
    // The phase is sent twice on purpose. The first one shows the menu again and is announced, the
    // second changes nothing and must stay silent.
    EXPECT_EQ(touch_wheel_announcements(w, {last, last}), 1);
    ASSERT_TRUE(w.handles());
    EXPECT_TRUE(w.handles()->menu_visible);
    EXPECT_EQ(w.selected(), "world\n") << "the scroll leaves the selection as it was";
  }
}

TEST(TouchScrollWheel, WithoutTheTouchInterfaceOrDuringAHandleDragTheWheelLeavesItAlone) {
  {
    SCOPED_TRACE("no touch interface");
    TouchWindow w({"Hello world"});
    // With no selection there is no menu to hide or show, so neither the start nor the end of the
    // scroll is announced.
    EXPECT_EQ(touch_wheel_announcements(w, {TouchPhase::Started, TouchPhase::Ended}), 0);
    EXPECT_FALSE(w.handles());
  }
  {
    SCOPED_TRACE("a handle being dragged");
    TouchWindow w({"Hello world"});
    w.long_press_word(w.at(0, 25, 13));
    ASSERT_EQ(w.selected(), "Hello\n");
    // "Hello" ends at x = 40 + 50 = 90 and its line at y = 46, so this press is on the end knob, 6
    // px below the caret.
    w.shown().simulate_input(MouseDownEvent{pt(90, 52), MouseButton::Left, 1, {}, false});
    w.frame();
    ASSERT_TRUE(w.read_state([](const WindowSelectionState& s) { return s.touch.dragging.has_value(); }));
    // The wheel under the held pointer: the dragged edge stays, and the
    // hidden menu is neither shown by the scroll's end nor announced.
    std::optional<bool> menu;
    // The first phase is already an end of scrolling, the one that would bring the menu back if
    // the wheel were obeyed. `menu` is read right after it.
    EXPECT_EQ(touch_wheel_announcements(w, {TouchPhase::Ended, TouchPhase::Started, TouchPhase::Ended}, &menu,
                                        pt(90, 52)),
              0);
    EXPECT_EQ(menu, false);
    ASSERT_TRUE(w.handles());
    EXPECT_FALSE(w.handles()->menu_visible);
    EXPECT_EQ(w.selected(), "Hello\n");
  }
}

// Counts what the touch interface announces: observer runs and the
// participants' touch events.
struct TouchAnnouncements {
  // Counts observer runs only; the participants' events go to a separate shared counter in the
  // test.
  int observed = 0;
};

TEST(TouchEditMenu, CloseEditMenuHidesTheMenuOnceAndAnnouncesOnlyAChange) {
  TouchWindow w({"Hello world"});
  w.long_press_word(w.at(0, 75, 13));
  ASSERT_TRUE(w.handles()->menu_visible);
  const Entity<TouchAnnouncements> counter = w.cx.update(
      [](App& app) { return app.new_entity<TouchAnnouncements>([](Context<TouchAnnouncements>&) { return TouchAnnouncements{}; }); });
  auto events = std::make_shared<int>(0);
  // Both subscriptions are declared outside the callback that makes them, since they must outlive
  // it to hear the calls to close() below.
  std::optional<Subscription> observing;
  std::optional<Subscription> listening;
  in_window(w.cx, w.window, [&](Window& window, App& app) {
    counter.update(app, [&](TouchAnnouncements&, Context<TouchAnnouncements>& ccx) {
      observing = TextSelection::observe_touch_selection(
          window, ccx, [](TouchAnnouncements& seen, Context<TouchAnnouncements>&) { ++seen.observed; });
    });
    const TextSelectionHandle handle = w.views[0].read(app).selection_adapter().handle();
    listening = handle.subscribe(app, [events](const TextSelectionEvent& event, App&) {
      if (event.kind == TextSelectionEvent::Kind::TouchChanged)
        ++*events;
    });
  });
  // Settles what subscribing and the earlier long press may have left pending, so the counts start
  // from a quiet state.
  w.cx.run_until_parked();
  auto close = [&] {
    in_window(w.cx, w.window, [](Window& window, App& app) { TextSelection::close_edit_menu(window, app); });
    // The counts are read after the queue is empty, so a second, late notification would be
    // noticed as well.
    w.cx.run_until_parked();
  };
  auto observed = [&] { return w.cx.update([&](App& app) { return counter.read(app).observed; }); };

  close();
  EXPECT_EQ(observed(), 1);
  EXPECT_EQ(*events, 1);
  const std::optional<TouchSelectionSnapshot> shown = w.handles();
  ASSERT_TRUE(shown) << "the handles stay";
  EXPECT_FALSE(shown->menu_visible);

  close();
  EXPECT_EQ(observed(), 1) << "an already hidden menu neither notifies";
  EXPECT_EQ(*events, 1) << "nor emits";
}

TEST(TouchEditMenu, TheOverlaysCallsOnAWindowWithoutASelectionStateDoNothing) {
  TestAppContext cx;
  const AnyWindowHandle handle = fendrel::testing::open_view<fendrel::testing::Blank>(
      cx, [](auto&) { return fendrel::testing::Blank{}; });
  // The view here is a Blank and not a Root, and fendrel_base::init has not run. The last check
  // matters as much as the first three calls: none of them may create a selection state as a side
  // effect.
  in_window(cx, handle, [](Window& window, App& app) {
    TextSelection::register_touch_ui(window, app, rect(0, 0, 10, 10));
    TextSelection::close_edit_menu(window, app);
    EXPECT_FALSE(TextSelection::touch_selection(window, app));
    EXPECT_FALSE(WindowSelectionState::existing(window.window_id(), app));
  });
}

TEST(TouchSelectionBadInput, TouchesForParticipantsThatAreGoneChangeNothing) {
  // The selected view stops being drawn and its state is released; then
  // every touch path runs where its text and handles were.
  TouchWindow w({"Hello world", "second block of text"});
  w.long_press_word(w.at(1, 85, 13));
  ASSERT_EQ(w.selected(), "block\n");
  w.drawn = 1;
  // Drops the test's own handle to the second view's state; the next frames then draw a column
  // without it.
  w.views.pop_back();
  w.frame();
  w.frame();
  EXPECT_EQ(w.selected(), "");
  EXPECT_FALSE(w.handles());

  // Long-presses where "block" stood and then moves, as if to extend a selection.
  w.long_press(pt(125, 59));
  w.touch(TouchPhase::Moved, pt(200, 59));
  w.touch(TouchPhase::Ended, pt(200, 59));
  // Starts where the end knob was and goes to the point that swaps the handles in the drag tests.
  // With no handles left, the swipe must not find a stale hit area.
  w.swipe(pt(160, 78), pt(75, 52));
  EXPECT_EQ(w.selected(), "");
  EXPECT_FALSE(w.handles());
  EXPECT_FALSE(w.read_state([](const WindowSelectionState& s) { return s.touch.dragging; }));
}

TEST(TouchSelectionBadInput, AHandleDragWhoseParticipantGoesEndsQuietly) {
  TouchWindow w({"Hello world", "second block of text"});
  w.long_press_word(w.at(1, 85, 13));
  w.touch(TouchPhase::Started, pt(160, 78));
  ASSERT_EQ(w.read_state([](const WindowSelectionState& s) { return s.touch.dragging; }), SelectionEdge::End);
  // Both views go while the finger still holds the end handle, so the moves below reach a drag
  // without any participant to resolve them.
  w.drawn = 0;
  w.views.clear();
  w.frame();
  w.touch(TouchPhase::Moved, pt(75, 52));
  w.touch(TouchPhase::Moved, pt(300, 200));
  // The lift has to clear the drag even though there is nothing left to select; a drag left behind
  // would show in the last check.
  w.touch(TouchPhase::Ended, pt(300, 200));
  EXPECT_EQ(w.selected(), "");
  EXPECT_FALSE(w.handles());
  EXPECT_FALSE(w.read_state([](const WindowSelectionState& s) { return s.touch.dragging; }));
}

}  // namespace
}  // namespace fendrel_base::touch_selection
