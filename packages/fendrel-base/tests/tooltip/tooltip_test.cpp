// The window's tooltip overlay in a window on the test platform, on the
// virtual clock: a row of three adjacent 60 × 20 controls at y 100 whose
// hover listeners ask the overlay for their tooltips (50 × 16 boxes of their
// own colours) through real pointer moves; the show delay, the hide grace,
// the switch to a neighbour as a move, the revision, `hide`'s notification,
// the enabled switch, where the positioner puts the tooltip, and timers that
// outlive their overlay or window.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/testing/pointer_fixture.h"
#include "fendrel/util/checked_cell.h"
#include "fendrel/view/view.h"
#include "fendrel_base/element_ext/element_ext.h"
#include "fendrel_base/tooltip/tooltip.h"

namespace fendrel_base::tooltip {
namespace {

using namespace fendrel;
using namespace std::chrono_literals;
using fendrel::testing::PointerWindow;
using positioner::PositionerSide;

// Plain grey, unlike the tooltip colours below, so a search of the scene for a tooltip's colour
// can't match a control.
constexpr Hsla k_control{0.0f, 0.0f, 0.5f, 1.0f};
// The index is the control's index, and the colour tells which control's tooltip is on screen.
// `build` makes one tooltip view, one bounds cell and one control per entry, so the length of this
// array sets the length of the row.
constexpr Hsla k_tips[] = {{0.0f, 0.9f, 0.5f, 1.0f}, {0.3f, 0.9f, 0.5f, 1.0f}, {0.6f, 0.9f, 0.5f, 1.0f}};
// Ten less than a control's width, so a tooltip centred on its control starts 5 px in from the
// control's left edge.
constexpr float k_tip_width = 50;
constexpr float k_tip_height = 16;

// A tooltip's view: a box of its colour.
struct Tip {
  Hsla color;
  Div render(Window&, Context<Tip>&) {
    return fendrel::testing::sized(div().background(Fill(color)), k_tip_width, k_tip_height);
  }
};

using BoundsCell = std::shared_ptr<CheckedCell<Bounds<Pixels>>>;

// Takes an origin and a size, not two corners: `rect(175, 100, 50, 20)` ends at x 225 and y 120.
Bounds<Pixels> rect(float x, float y, float w, float h) { return {{px(x), px(y)}, {px(w), px(h)}}; }

// The window's row, its overlay and what the overlay did.
struct Row {
  // Read again at each build, so a change moves the controls at the next frame. `move_to` reads it
  // as well and keeps aiming at the row, whereas `control_bounds` assumes 100.
  float top = 100;
  // Off, the overlay is left out of the element tree, so a new frame holds no handle to it.
  bool draw_overlay = true;
  // Off: the overlay keeps its default renderer.
  bool record = true;
  // Empty until the first build, because making an entity needs the `App` that the build is given.
  std::optional<Entity<TooltipOverlay>> overlay;
  // Runs parallel to `bounds` and `k_tips`: the same index means the same control.
  std::vector<Entity<Tip>> tips;
  // The link between painting and asking: a control's prepaint writes its cell, and `request_for`
  // reads it when the pointer arrives.
  std::vector<BoundsCell> bounds;
  // Shared with the renderer by itself, without the row. The row holds the overlay and the overlay
  // holds the renderer, so a renderer that held the row would close a cycle. Redrawing can add the
  // same transition again, which is why tests look at the last entry or at whether the list grew.
  std::shared_ptr<std::vector<TooltipTransition>> rendered = std::make_shared<std::vector<TooltipTransition>>();
  // Counts runs of the observer set up in `build`. Tests compare it with an earlier value where
  // the setup has already notified.
  std::shared_ptr<int> notifies = std::make_shared<int>(0);
  std::optional<Subscription> counting;
};

// The anchor is a copy of the bounds at the moment of asking, so a control that moves later
// doesn't change a request already made. The first build must have run, or there is no entry at
// this index.
TooltipRequest request_for(const Row& row, std::size_t control) {
  // The builder captures this handle by value, so it doesn't depend on the row reference once the
  // request has been handed over.
  Entity<Tip> tip = row.tips[control];
  return tooltip_request([tip](Window&, App&) { return AnyView(tip); }, *row.bounds[control]->borrow());
}

// Runs for each frame. The block below sets up the entities while the row has no overlay, and the
// rest describes the frame's elements from what the row holds at that time.
AnyElement build(const std::shared_ptr<Row>& row, Window&, App& app) {
  Row& r = *row;
  // The overlay must be the same entity from frame to frame, since it carries the revision, the
  // tooltip shown and whatever is pending.
  if (!r.overlay) {
    TooltipOverlay made;
    if (r.record) {
      // `auto(std::move(made))` is a temporary built by moving from `made`; the configured overlay
      // is then assigned back to the variable it came from.
      made = auto(std::move(made)).with_renderer(std::make_shared<const std::function<AnyElement(
                                               AnyView, const TooltipTransition&, Window&, App&)>>(
          [rendered = r.rendered](AnyView view, const TooltipTransition& transition, Window&, App&) {
            rendered->push_back(transition);
            return into_any_element(div().child(std::move(view)));
          }));
    }
    // The callback moves `made` out, so it is good for one creation.
    r.overlay = app.new_entity<TooltipOverlay>([&](Context<TooltipOverlay>&) { return std::move(made); });
    // Captures the counter and not the row, because the row keeps this subscription and would
    // otherwise keep itself alive through it.
    r.counting = app.observe(*r.overlay, [notifies = r.notifies](Entity<TooltipOverlay>, App&) { ++*notifies; });
    for (Hsla color : k_tips) {
      r.tips.push_back(app.new_entity<Tip>([&](Context<Tip>&) { return Tip{color}; }));
      // Zero bounds stand in until the control's first prepaint stores the real ones.
      r.bounds.push_back(std::make_shared<CheckedCell<Bounds<Pixels>>>(Bounds<Pixels>{}));
    }
  }
  // Fills the window, so the controls' insets below count from the window's top left corner.
  Div root = div();
  root.style().size.width = Length(relative(1));
  root.style().size.height = Length(relative(1));
  for (std::size_t i = 0; i < r.tips.size(); ++i) {
    Stateful<Div> control =
        div().background(Fill(k_control)).id(ElementId::named_integer(SharedString::from_static("control"), i));
    control.style().position = Position::Absolute;
    // Lefts of 20, 80 and 140 with a width of 60: each control ends where the next begins, so the
    // pointer can pass to a neighbour without touching empty ground.
    control.style().inset.left = Length(px(20 + 60 * static_cast<float>(i)));
    control.style().inset.top = Length(px(r.top));
    control.style().size.width = Length(px(60));
    control.style().size.height = Length(px(20));
    // The listener holds both the overlay and the row weakly. A strong overlay handle here would
    // live as long as the drawn frame and keep the overlay from being released when the row lets
    // go of it.
    std::move(control).on_hover(hover_requests(r.overlay->downgrade(), [weak = std::weak_ptr<Row>(row), i](Window&, App&) {
      std::shared_ptr<Row> alive = weak.lock();
      return alive ? std::optional<TooltipRequest>(request_for(*alive, i)) : std::nullopt;
    }));
    // Stored at each prepaint, so a request made after a frame is anchored where that frame put
    // the control.
    control = element_ext::on_prepaint(std::move(control), [cell = r.bounds[i]](Bounds<Pixels> bounds, Window&, App&) {
      *cell->borrow_mut() = bounds;
    });
    root.push_child(into_any_element(std::move(control)));
  }
  // The last child, so the tooltip is painted over the controls.
  if (r.draw_overlay)
    root.push_child(into_any_element(*r.overlay));
  return into_any_element(std::move(root));
}

// A window with the row; the pointer starts on empty ground.
struct RowWindow {
  // A test that needs other settings passes its own row with them already set, because the
  // overlay's renderer is chosen in the first build and stays.
  explicit RowWindow(std::shared_ptr<Row> setup = std::make_shared<Row>())
      : row(std::move(setup)), window([r = row](Window& window, App& app) { return build(r, window, app); }) {
    move_away();
  }

  // The pointer over control `i`, or on empty ground.
  void move_to(std::size_t i) { window.move(50 + 60 * static_cast<float>(i), row->top + 10); }
  // Clear of the row, which ends at x 200 and at y 120, or at y 180 when a test moves its top to
  // 160.
  void move_away() { window.move(350, 280); }
  // Moves the virtual clock and draws.
  void wait(Duration duration) {
    // The clock goes first so that timers that come due have acted before the frame is drawn;
    // `shown` and `tip_origin` read that frame.
    window.cx.advance_clock(duration);
    window.frame();
  }
  // Runs `f(TooltipOverlay&, Window&, Context&)` in the window, then draws.
  template <class F>
  void with_overlay(F&& f) {
    window.with_window([&](Window& w, App& app) {
      row->overlay->update(app, [&](TooltipOverlay& overlay, Context<TooltipOverlay>& cx) { f(overlay, w, cx); });
    });
  }
  // Which control's tooltip is drawn, if any (-1 for none).
  int shown() {
    // Returns the lowest index whose colour is found, so if two tooltips were drawn at once it
    // would name the first of them.
    for (std::size_t i = 0; i < std::size(k_tips); ++i)
      if (window.shows(k_tips[i]))
        return static_cast<int>(i);
    return -1;
  }
  // Where the drawn tooltip's box is.
  std::optional<Point<float>> tip_origin() {
    // Compares the exact fill colour, which no control shares, and takes the first match in the
    // scene's order.
    for (const Quad& quad : window.scene().quads())
      for (Hsla color : k_tips)
        if (quad.background.solid == color)
          return Point<float>{quad.bounds.origin.x.value(), quad.bounds.origin.y.value()};
    return std::nullopt;
  }
  // The transition of the last tooltip rendered.
  std::optional<TooltipTransition> last() {
    // `back` on an empty vector is undefined, so a tooltip that was never rendered is reported as
    // no transition.
    if (row->rendered->empty())
      return std::nullopt;
    return row->rendered->back();
  }
  std::uint64_t revision() {
    return window.cx.with_app([&](App& app) { return app.read_entity(*row->overlay).revision(); });
  }
  // Shows control `i`'s tooltip after the whole delay.
  void show(std::size_t i) {
    // The pointer goes to the control's middle, and the clock then advances by exactly the delay:
    // a timer due at that very instant must have fired.
    move_to(i);
    wait(k_show_delay);
  }

  // Declared before `window`, since members are initialised in order of declaration and the
  // window's initialiser copies this pointer.
  std::shared_ptr<Row> row;
  PointerWindow window;
};

// Repeats the geometry of `build` for a row at its starting top; control 1 gives x 80, y 100, 60
// wide and 20 high.
Bounds<Pixels> control_bounds(std::size_t i) { return rect(20 + 60 * static_cast<float>(i), 100, 60, 20); }

// Checks both sides of the limit: nothing 1 ms before the delay is over, the tooltip at the full
// delay. The second visit needs the whole delay again, although the first lacked just 1 ms.
TEST(TooltipOverlay, WaitsTheWholeShowDelayAndShowsNothingWhenThePointerLeavesSooner) {
  RowWindow w;
  w.move_to(0);
  w.wait(k_show_delay - 1ms);
  EXPECT_EQ(w.shown(), -1);
  w.move_away();
  // Far longer than the 1 ms that was left, so a show that leaving had not cancelled would come up
  // here.
  w.wait(5s);
  EXPECT_EQ(w.shown(), -1);
  // Dropping a pending show because the pointer left is silent, unlike `hide`, which notifies for
  // a pending show.
  EXPECT_EQ(*w.row->notifies, 0);
  EXPECT_EQ(w.revision(), 0u);
  EXPECT_TRUE(w.row->rendered->empty());

  w.move_to(0);
  w.wait(k_show_delay - 1ms);
  EXPECT_EQ(w.shown(), -1);
  w.wait(1ms);
  EXPECT_EQ(w.shown(), 0);
  EXPECT_EQ(*w.row->notifies, 1);
  EXPECT_EQ(w.last(), TooltipTransition{TooltipTransition::Appear{1}});
  // Above the control, centred on it.
  EXPECT_EQ(w.tip_origin(), (Point<float>{20 + 30 - k_tip_width / 2, 100 - k_tip_height}));
}

TEST(TooltipOverlay, MovingOnBeforeTheTooltipShowsStartsTheDelayAgainForTheNewControl) {
  // Both directions are tried because the controls are drawn in index order: the one entered comes
  // after the one left in the first round and before it in the second.
  for (std::size_t to : {std::size_t{1}, std::size_t{0}}) {
    const std::size_t from = 1 - to;
    SCOPED_TRACE("from control " + std::to_string(from) + " to " + std::to_string(to));
    RowWindow w;
    w.move_to(from);
    w.wait(400ms);
    w.move_to(to);
    w.wait(k_show_delay - 1ms);
    // By now 400 ms plus the delay less 1 ms have passed since the first control was entered, so a
    // delay that had not started again would already have shown a tooltip.
    EXPECT_EQ(w.shown(), -1);
    w.wait(1ms);
    EXPECT_EQ(w.shown(), static_cast<int>(to));
    // Revision 1: the request that was abandoned used up no number.
    EXPECT_EQ(w.last(), TooltipTransition{TooltipTransition::Appear{1}});
    EXPECT_EQ(*w.row->notifies, 1);
  }
}

TEST(TooltipOverlay, WithinTheGraceANeighbourReplacesTheTooltipAtOnceAsAMove) {
  struct Case {
    const char* why;
    std::size_t from, to;
    // Time on empty ground between the two controls.
    std::optional<Duration> between;
  };
  const Case cases[] = {
      {"straight onto the next control, drawn after the first", 0, 1, std::nullopt},
      {"straight onto the previous control", 1, 0, std::nullopt},
      {"over empty ground for most of the grace", 0, 2, k_hide_grace - 1ms},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    RowWindow w;
    w.show(c.from);
    ASSERT_EQ(w.shown(), static_cast<int>(c.from));
    // Taken after the first tooltip is up, so the check below counts the switch alone.
    const int notified = *w.row->notifies;
    if (c.between) {
      w.move_away();
      w.wait(*c.between);
      EXPECT_EQ(w.shown(), static_cast<int>(c.from));
    }
    // The clock does not advance between this move and the check, so the new tooltip has to come
    // without any delay.
    w.move_to(c.to);
    EXPECT_EQ(w.shown(), static_cast<int>(c.to));
    // One notification for the whole switch, not one for a hide and another for a show.
    EXPECT_EQ(*w.row->notifies, notified + 1);
    EXPECT_EQ(w.revision(), 2u);
    EXPECT_EQ(w.last(),
              (TooltipTransition{TooltipTransition::Move{control_bounds(c.from), control_bounds(c.to), 2}}));
    // The first control's hide takes nothing away.
    w.wait(2s);
    // In the case over empty ground the hide had 1 ms of its grace left when the neighbour was
    // entered. After 2 s it would have struck if it were still in force.
    EXPECT_EQ(w.shown(), static_cast<int>(c.to));
    EXPECT_EQ(w.revision(), 2u);
  }
}

TEST(TooltipOverlay, AfterTheGraceTheNextTooltipWaitsAgainAndAppears) {
  RowWindow w;
  w.show(0);
  w.move_away();
  w.wait(k_hide_grace - 1ms);
  EXPECT_EQ(w.shown(), 0);
  w.wait(1ms);
  EXPECT_EQ(w.shown(), -1);
  // One for the show and one for the hide when the grace ran out.
  EXPECT_EQ(*w.row->notifies, 2);

  w.move_to(1);
  w.wait(k_show_delay - 1ms);
  EXPECT_EQ(w.shown(), -1);
  w.wait(1ms);
  EXPECT_EQ(w.shown(), 1);
  // The revision goes on from the earlier tooltip: hiding neither resets it nor takes a number, so
  // the second show is 2.
  EXPECT_EQ(w.last(), TooltipTransition{TooltipTransition::Appear{2}});
}

TEST(TooltipOverlay, TheSameControlAskingAgainMovesFromItsOwnAnchor) {
  RowWindow w;
  w.show(1);
  // The pointer stays on control 1 throughout, so the repeated request is made by hand.
  w.with_overlay([&](TooltipOverlay& overlay, Window& window, Context<TooltipOverlay>& cx) {
    overlay.request_show(request_for(*w.row, 1), window, cx);
  });
  EXPECT_EQ(w.shown(), 1);
  EXPECT_EQ(*w.row->notifies, 2);
  EXPECT_EQ(w.last(),
            (TooltipTransition{TooltipTransition::Move{control_bounds(1), control_bounds(1), 2}}));
}

TEST(TooltipOverlay, HideNotifiesOnlyWhenSomethingWasShownOrPending) {
  struct Case {
    const char* why;
    // Brings the overlay into the state under test; its own notifications are left out of the
    // count.
    std::function<void(RowWindow&)> before;
    bool notifies;
  };
  const Case cases[] = {
      {"a new overlay", [](RowWindow&) {}, false},
      {"right after another hide",
       [](RowWindow& w) {
         w.show(0);
         // This hide takes the tooltip away and notifies, which leaves the hide under test with
         // nothing to do.
         w.with_overlay([](TooltipOverlay& overlay, Window&, Context<TooltipOverlay>& cx) { overlay.hide(cx); });
       },
       false},
      {"a show pending",
       [](RowWindow& w) {
         w.move_to(0);
         w.wait(100ms);
       },
       true},
      {"a tooltip shown", [](RowWindow& w) { w.show(2); }, true},
      {"a tooltip in its grace",
       [](RowWindow& w) {
         w.show(2);
         w.move_away();
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    RowWindow w;
    c.before(w);
    const int notified = *w.row->notifies;
    w.with_overlay([](TooltipOverlay& overlay, Window&, Context<TooltipOverlay>& cx) { overlay.hide(cx); });
    EXPECT_EQ(*w.row->notifies - notified, c.notifies ? 1 : 0);
    // Nothing comes back: a pending show or hide was cancelled with it.
    w.wait(2s);
    // Where a show was pending or a tooltip was up over its control, the pointer is still on that
    // control, so this also shows that resting there does not ask again.
    EXPECT_EQ(w.shown(), -1);
    EXPECT_EQ(*w.row->notifies - notified, c.notifies ? 1 : 0);
  }
}

TEST(TooltipOverlay, StaysAtTheAnchorItWasGivenWhenTheControlScrolls) {
  RowWindow w;
  w.show(0);
  const std::optional<Point<float>> before = w.tip_origin();
  w.row->top = 160;
  w.window.with_window([](Window& window, App&) { window.refresh(); });
  // The point lies in control 0's new place, y 160 to 180, and below its old one, y 100 to 120. It
  // proves that the row moved before the tooltip is found unmoved.
  EXPECT_EQ(w.window.color_at(25, 165), k_control);
  EXPECT_EQ(w.tip_origin(), before);
}

TEST(TooltipOverlay, SwitchedOffItDropsRequestsAndHidesWhatItShowed) {
  auto set_enabled = [](RowWindow& w, bool enabled) {
    w.with_overlay(
        [&](TooltipOverlay& overlay, Window&, Context<TooltipOverlay>& cx) { overlay.set_enabled(enabled, cx); });
  };
  RowWindow w;
  w.show(0);
  set_enabled(w, false);
  EXPECT_EQ(w.shown(), -1);
  EXPECT_EQ(*w.row->notifies, 2);
  // Requests while off are dropped, and a show pending when it went off
  // never comes up.
  w.move_to(1);
  w.wait(2s);
  w.move_to(0);
  set_enabled(w, true);
  set_enabled(w, false);
  w.wait(2s);
  EXPECT_EQ(w.shown(), -1);
  // Still the show and the hide from the start: switching on and off with nothing showing notifies
  // nobody.
  EXPECT_EQ(*w.row->notifies, 2);

  set_enabled(w, true);
  w.move_to(2);
  w.wait(k_show_delay);
  EXPECT_EQ(w.shown(), 2);
  // The requests dropped while it was off took no revision, so this is the second.
  EXPECT_EQ(w.last(), TooltipTransition{TooltipTransition::Appear{2}});
}

TEST(TooltipOverlay, DropsARequestWithoutABuilder) {
  RowWindow w;
  w.with_overlay([](TooltipOverlay& overlay, Window& window, Context<TooltipOverlay>& cx) {
    // The anchor is usable, so the null builder is the one reason to drop the request.
    overlay.request_show(TooltipRequest{nullptr, rect(20, 100, 60, 20), std::nullopt, std::nullopt, std::nullopt}, window, cx);
  });
  w.wait(2s);
  EXPECT_EQ(*w.row->notifies, 0);
  EXPECT_EQ(w.revision(), 0u);
}

TEST(TooltipOverlay, ThePositionerPutsTheTooltipBesideItsAnchorAndInsideTheWindow) {
  struct Case {
    const char* why;
    Bounds<Pixels> anchor;
    // Left empty, the overlay picks the side, which is above the anchor.
    std::optional<PositionerSide> placement;
    // Sideways centring first: an anchor at 175, 50 wide, gives 200 - 25 = 175. Then the margin:
    // an anchor at 380, 20 wide, gives 390 - 25 = 365, whose right end of 415 passes 396, so the
    // tooltip moves back to 346. Beside an anchor at y 100 the top is 110 - 8 = 102.
    Point<float> origin;
  };
  // The window is 400 × 300 and keeps a 4 px margin.
  const Case cases[] = {
      {"above, centred, by default", rect(175, 100, 50, 20), std::nullopt, {175, 84}},
      {"below when there is no room above", rect(175, 2, 50, 20), std::nullopt, {175, 22}},
      {"below when asked", rect(175, 100, 50, 20), PositionerSide::Bottom, {175, 120}},
      {"right when asked", rect(175, 100, 50, 20), PositionerSide::Right, {225, 102}},
      {"right when there is no room on the left", rect(0, 100, 20, 20), PositionerSide::Left, {20, 102}},
      {"pulled in from the right edge", rect(380, 100, 20, 20), std::nullopt, {400 - 4 - k_tip_width, 84}},
      {"pulled in from the left edge", rect(0, 100, 10, 20), std::nullopt, {4, 84}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    auto row = std::make_shared<Row>();
    // The overlay's default renderer draws these cases, not the recording one.
    row->record = false;
    RowWindow w(row);
    w.with_overlay([&](TooltipOverlay& overlay, Window& window, Context<TooltipOverlay>& cx) {
      // Borrows control 0's tooltip view, then replaces the anchor and the side. The pointer stays
      // on empty ground, so no control's own request interferes.
      TooltipRequest request = request_for(*row, 0);
      request.anchor = c.anchor;
      request.placement = c.placement;
      overlay.request_show(std::move(request), window, cx);
    });
    w.wait(k_show_delay);
    EXPECT_EQ(w.tip_origin(), c.origin);
  }
}

TEST(TooltipOverlay, TimersEndWithoutEffectOnceTheOverlayOrItsWindowIsGone) {
  {
    SCOPED_TRACE("the overlay released while a show is pending");
    RowWindow w;
    w.move_to(0);
    // Taken while the overlay is alive, to tell later whether it was really released.
    const WeakEntity<TooltipOverlay> weak = w.row->overlay->downgrade();
    // Three things have to let go of the overlay: the element tree, the observer and the row. The
    // frame already drawn may hold it too, hence the refresh that follows.
    w.row->draw_overlay = false;
    w.row->counting.reset();
    w.row->overlay.reset();
    w.window.with_window([](Window& window, App&) { window.refresh(); });
    w.window.cx.run_until_parked();
    // The rest of the block means something only if the overlay is gone, so the test stops here
    // otherwise.
    ASSERT_FALSE(weak.upgrade());
    w.wait(2s);
    EXPECT_TRUE(w.row->rendered->empty());
  }
  for (bool grace : {false, true}) {
    SCOPED_TRACE(grace ? "the window closed while a hide is pending" : "the window closed while a show is pending");
    RowWindow w;
    if (grace)
      w.show(0);
    // With a tooltip already up this switches to control 1 at once, which makes revision 2, and
    // moving away then starts the hide. Without one it starts a show that is still pending at the
    // close.
    w.move_to(1);
    if (grace)
      w.move_away();
    const int notified = *w.row->notifies;
    const std::size_t rendered = w.row->rendered->size();
    w.window.window().simulate_close();
    w.window.cx.run_until_parked();
    // Advances the clock directly, since `wait` would also draw a frame in the window that was
    // just closed.
    w.window.cx.advance_clock(2s);
    EXPECT_EQ(*w.row->notifies, notified);
    EXPECT_EQ(w.row->rendered->size(), rendered);
    // The overlay kept what it had: nothing came up, nothing went.
    w.window.cx.with_app([&](App& app) {
      // The row's handle keeps the overlay alive past its window, so its state can still be read.
      const TooltipOverlay& overlay = app.read_entity(*w.row->overlay);
      EXPECT_EQ(overlay.current().has_value(), grace);
      // 2 is the first tooltip's appearance followed by the move to control 1; 0 means that the
      // pending show never took effect.
      EXPECT_EQ(overlay.revision(), grace ? 2u : 0u);
    });
  }
}

TEST(Tooltip, RendersTheDivItHoldsWithTheMediumShadow) {
  PointerWindow window([](Window&, App&) {
    return into_any_element(tooltip("tooltip-popup")
                                .shadow_md()
                                .background(Fill(k_tips[0]))
                                .size(fendrel::testing::size_of(80, 24))
                                .child(fendrel::testing::sized(div().background(Fill(k_tips[1])), 10, 10)));
  });
  // Inside the 80 × 24 popup but outside its 10 × 10 child, which the next check hits.
  EXPECT_EQ(window.color_at(40, 20), k_tips[0]);
  EXPECT_EQ(window.color_at(5, 5), k_tips[1]);
  const auto shadows = window.scene().shadows();
  ASSERT_EQ(shadows.size(), 2u);
  const Hsla shade = Hsla::black().with_alpha(0.1f);
  // Each shadow's box is the div's, moved down by its offset and grown by
  // its spread.
  EXPECT_EQ(shadows[0].color, shade);
  EXPECT_EQ(shadows[0].blur_radius.value(), 6);
  // An offset of 4 and a spread of -1: a negative spread pulls each edge in, so the top lands 1
  // lower, at 5, and the width loses 1 on both sides, giving 78.
  EXPECT_EQ(shadows[0].bounds.origin.y.value(), 4 + 1);
  EXPECT_EQ(shadows[0].bounds.size.width.value(), 80 - 2);
  EXPECT_EQ(shadows[1].color, shade);
  EXPECT_EQ(shadows[1].blur_radius.value(), 4);
  // An offset of 2 and a spread of -2, so the top is at 4 and the width is 76.
  EXPECT_EQ(shadows[1].bounds.origin.y.value(), 2 + 2);
  EXPECT_EQ(shadows[1].bounds.size.width.value(), 80 - 4);
}

}  // namespace
}  // namespace fendrel_base::tooltip
