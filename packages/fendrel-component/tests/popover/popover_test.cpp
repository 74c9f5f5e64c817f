// The popover: the arrow's points for each side, narrow and wide panels,
// clamping and sizes that are no lengths; and in a window on the test
// platform, the opening and closing that the owner hears of through
// `on_open_change` with a controlled `open` it feeds back or not, the panel
// staying inside the window, and the trigger's selected look.
#include "fendrel_component/popover/popover.h"

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/testing/pointer_fixture.h"
#include "fendrel_component/init.h"
#include "fendrel_component/theme/theme.h"

namespace fendrel_component::popover {
namespace {

using namespace fendrel;
using namespace std::chrono_literals;
using fendrel::testing::PointerWindow;

// Checks the popover at several levels: arrow geometry and placement mapping as plain calls with
// fixed numbers, floating looks by reading the style back, and the rest by drawing in a 400 by 300
// window. Most window tests share a `PopOwner` with the render closure, which reads it anew each
// time it runs; a change made from outside a handler therefore needs a refresh before it shows.
// Drawn parts are found in the scene by their colour, so the marker colours must stay distinct.
Bounds<Pixels> pop_rect(float x, float y, float w, float h) { return {{px(x), px(y)}, {px(w), px(h)}}; }
// A target without size, so its middle is the point itself and the expected tips can be read
// straight from the case.
Bounds<Pixels> pop_point(float x, float y) { return pop_rect(x, y, 0, 0); }

TEST(ArrowPointsTest, EachSideNarrowAndWidePanelsAndClamping) {
  struct Case {
    const char* name;
    Bounds<Pixels> panel;
    Bounds<Pixels> target;
    ArrowSide side;
    float size, corner;
    // Three points as x, y pairs: one end of the base, the tip, the other end of the base.
    float p[6];
  };
  // With size 6 and corner 8 the tip keeps 8 + 6 = 14 from each end of the edge: on a panel 200
  // wide it stays between 14 and 186, with the base 6 to either side. A panel 10 wide has no room
  // for that, so the tip goes to its middle, 10 + 5 = 15, and the base shrinks to the panel's
  // width, 10 to 20. The short panel does the same along y: tip at 4, base from 0 to 8.
  const Case cases[] = {
      {"below, aimed at the middle", pop_rect(0, 50, 200, 100), pop_point(100, 40), ArrowSide::Bottom, 6, 8,
       {94, 50, 100, 44, 106, 50}},
      {"below, aimed at the left end: kept corner + half base clear", pop_rect(0, 50, 200, 100), pop_point(0, 40),
       ArrowSide::Bottom, 6, 8, {8, 50, 14, 44, 20, 50}},
      {"below, aimed past the right end", pop_rect(0, 50, 200, 100), pop_point(900, 40), ArrowSide::Bottom, 6, 8,
       {180, 50, 186, 44, 192, 50}},
      {"a narrow panel centres the arrow", pop_rect(10, 50, 10, 100), pop_point(0, 40), ArrowSide::Bottom, 6, 8,
       {10, 50, 15, 44, 20, 50}},
      {"above: on the bottom edge, pointing down", pop_rect(0, 0, 200, 100), pop_point(50, 110), ArrowSide::Top, 6,
       8, {44, 100, 50, 106, 56, 100}},
      {"left of the trigger: on the right edge", pop_rect(0, 0, 100, 200), pop_point(120, 60), ArrowSide::Left, 6,
       8, {100, 54, 106, 60, 100, 66}},
      {"right of the trigger: on the left edge", pop_rect(100, 0, 100, 200), pop_point(90, 60), ArrowSide::Right,
       6, 8, {100, 54, 94, 60, 100, 66}},
      {"a short panel beside the trigger", pop_rect(100, 0, 100, 8), pop_point(90, 60), ArrowSide::Right, 6, 8,
       {100, 0, 94, 4, 100, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::array<Point<Pixels>, 3> p = arrow_points(c.panel, c.target, c.side, px(c.size), px(c.corner));
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_FLOAT_EQ(p[i].x.value(), c.p[2 * i]) << i;
      EXPECT_FLOAT_EQ(p[i].y.value(), c.p[2 * i + 1]) << i;
    }
    // Holds for the shrunken arrows too: a narrow base still paints.
    EXPECT_TRUE(arrow_paints(p));
  }
}

TEST(ArrowPointsTest, SizesThatAreNoLengthsGiveAnArrowThatPaintsNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    Bounds<Pixels> panel;
    float size, corner;
  };
  // The first four spoil the arrow's size; the last has a good size but an edge with no room for a
  // base.
  const Case cases[] = {
      {"zero", pop_rect(0, 50, 200, 100), 0, 8},          {"negative", pop_rect(0, 50, 200, 100), -6, 8},
      {"not a number", pop_rect(0, 50, 200, 100), nan, 8}, {"infinite", pop_rect(0, 50, 200, 100), inf, 8},
      {"a panel of no width", pop_rect(0, 50, 0, 100), 6, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(arrow_paints(arrow_points(c.panel, pop_point(50, 40), ArrowSide::Bottom, px(c.size), px(c.corner))));
  }
  // A corner that is no length keeps the arrow usable.
  EXPECT_TRUE(arrow_paints(arrow_points(pop_rect(0, 50, 200, 100), pop_point(50, 40), ArrowSide::Bottom, px(6), px(nan))));
}

TEST(PopoverPlacementTest, ThePlacementsShareTheBaseNumberingAndMapToSides) {
  EXPECT_EQ(anchor_corner(PopoverPlacement::BelowStart), AnchorCorner::TopLeft);
  EXPECT_EQ(anchor_corner(PopoverPlacement::AboveEnd), AnchorCorner::BottomRight);
  // The corner named is the panel's own: a panel to the right of the trigger is held by the middle
  // of its left edge.
  EXPECT_EQ(anchor_corner(PopoverPlacement::Right), AnchorCorner::LeftCenter);
  EXPECT_EQ(anchor_corner(PopoverPlacement::Left), AnchorCorner::RightCenter);
  // The side drops the alignment, so start, centre and end of one side give the same answer.
  EXPECT_EQ(positioner_side(PopoverPlacement::BelowCenter), fendrel_base::positioner::PositionerSide::Bottom);
  EXPECT_EQ(positioner_side(PopoverPlacement::AboveStart), fendrel_base::positioner::PositionerSide::Top);
  EXPECT_EQ(arrow_side(PopoverPlacement::Right), ArrowSide::Right);
}

// Opaque, so the alpha drawn is the progress of the fade alone.
constexpr Hsla k_pop_panel{0.8f, 0.9f, 0.5f, 1.0f};

// What the owner keeps: the open flag it feeds back (or not) and what it
// heard.
struct PopOwner {
  // When false the handler still records what it heard but leaves `open` as it was.
  bool feed_back = true;
  bool open = false;
  // Every value told to the owner, in order, so a doubled or missing call shows up.
  std::vector<bool> heard;
  PopoverPlacement placement = PopoverPlacement::BelowStart;
  float trigger_left = 20;
  bool arrow = false;
  float panel_width = 120;
  float panel_height = 40;
  // Gives the trigger a width and height of 0, leaving the panel an empty box to be placed
  // against.
  bool zero_trigger = false;
  // A frosted look whose glass is one quad of `k_pop_glass`, and the panel
  // from the content builder rather than a child.
  bool glass = false;
  bool built = false;
};

// Differs from the panel's colour in hue and saturation, the two values `pop_fill` compares.
constexpr Hsla k_pop_glass{0.3f, 0.6f, 0.4f, 1.0f};

// The closure holds the owner by shared pointer, so the test can change the settings while the
// window lives.
PointerWindow pop_window(std::shared_ptr<PopOwner> owner) {
  return PointerWindow(
      [owner](Window&, App& app) {
        // The closure runs for every render, but the theme is set up only the first time.
        if (!app.has_global<theme::Theme>())
          fendrel_component::init(app);
        button::Button trigger = button::Button(ElementId("trigger")).label("Open");
        if (owner->zero_trigger) {
          trigger.style().size.width = Length(px(0));
          trigger.style().size.height = Length(px(0));
        }
        Popover pop = Popover(ElementId("pop"))
                          .placement(owner->placement)
                          .arrow(owner->arrow)
                          .open(owner->open)
                          .trigger(std::move(trigger))
                          .on_open_change([owner](const bool& open, Window& window, App&) {
                            // Recorded before the flag is looked at, so the list is the same
                            // whether or not the owner follows.
                            owner->heard.push_back(open);
                            if (owner->feed_back)
                              owner->open = open;
                            // The owner is a plain struct, so changing its flag does not ask for a
                            // new frame by itself.
                            window.refresh();
                          });
        // One maker for both paths, so a built panel and a child panel look the same to the tests.
        auto panel = [owner] {
          return into_any_element(
              fendrel::testing::sized(div().background(Fill(k_pop_panel)), owner->panel_width, owner->panel_height));
        };
        // `auto(std::move(pop))` makes a new popover out of the old one, so the assignment does
        // not move `pop` onto itself if the call returns a reference to its object.
        if (owner->built)
          pop = auto(std::move(pop)).content_builder(
              [panel](fendrel_base::popover::PopoverState&, Window&, Context<fendrel_base::popover::PopoverState>&) {
                return panel();
              });
        else
          pop.push_child(panel());
        if (owner->glass) {
          FloatingLook look;
          look.kind = FloatingLook::Kind::Glass;
          // Paints one plain quad over the whole bounds, so the glass can be found in the scene
          // and its draw order compared.
          look.frosted = std::make_shared<const std::function<void(Bounds<Pixels>, Pixels, Window&, App&)>>(
              [](Bounds<Pixels> bounds, Pixels, Window& window, App&) {
                PaintQuad quad;
                quad.bounds = bounds;
                quad.background = solid_background(k_pop_glass);
                window.paint_quad(quad);
              });
          pop = auto(std::move(pop)).floating_surface(look, px(8));
        }
        // Fills the window, so the insets of the absolutely placed box count from the window's
        // corner.
        Div root = div().size(Size<Length>{Length(relative(1)), Length(relative(1))});
        Div place = div();
        place.style().position = Position::Absolute;
        place.style().inset.left = Length(px(owner->trigger_left));
        place.style().inset.top = Length(px(20));
        place.push_child(into_any_element(std::move(pop)));
        root.push_child(into_any_element(std::move(place)));
        return into_any_element(std::move(root));
      },
      {px(400), px(300)});
}

// Leaves out alpha, which changes during the fade, and lightness. None means that no such quad was
// drawn.
std::optional<Quad> pop_fill(PointerWindow& w, Hsla fill) {
  for (const Quad& quad : w.scene().quads())
    if (quad.background.solid.h == fill.h && quad.background.solid.s == fill.s)
      return quad;
  return std::nullopt;
}

std::optional<Quad> pop_panel(PointerWindow& w) { return pop_fill(w, k_pop_panel); }

TEST(PopoverWindowTest, APressTellsTheOwnerAndTheControlledFlagDecides) {
  // Both runs press the same trigger; only what the owner does with the news differs.
  for (bool feed_back : {true, false}) {
    SCOPED_TRACE(feed_back ? "the owner feeds the flag back" : "the owner keeps its flag");
    auto owner = std::make_shared<PopOwner>();
    owner->feed_back = feed_back;
    PointerWindow w = pop_window(owner);
    EXPECT_FALSE(pop_panel(w));
    // The trigger starts at (20, 20), so this point lies on it.
    w.click(30, 28);
    // Past the 150 ms entrance, so the panel has settled.
    w.advance(200ms);
    EXPECT_EQ(owner->heard, std::vector<bool>{true});
    // The owner was told in both runs, but the panel shows only where the flag was fed back: the
    // press alone does not open it.
    EXPECT_EQ(pop_panel(w).has_value(), feed_back);
    if (!feed_back)
      continue;
    // A press outside the panel closes it and is told too.
    w.click(380, 280);
    w.advance(50ms);
    EXPECT_EQ(owner->heard, (std::vector<bool>{true, false}));
    EXPECT_FALSE(pop_panel(w));
  }
}

// The visible fills drawn over the trigger's bounds.
std::vector<Hsla> pop_trigger_fills(PointerWindow& w) {
  // Matched by the exact origin (20, 20), which holds while `trigger_left` is at its default. The
  // panel opens below the trigger and so is not collected.
  std::vector<Hsla> fills;
  for (const Quad& quad : w.scene().quads())
    if (quad.bounds.origin.x.value() == 20.0f && quad.bounds.origin.y.value() == 20.0f &&
        quad.background.solid.a > 0.0f)
      fills.push_back(quad.background.solid);
  return fills;
}

TEST(PopoverWindowTest, TheTriggerShowsItsSelectedLookWhileOpen) {
  auto owner = std::make_shared<PopOwner>();
  PointerWindow w = pop_window(owner);
  // Moves the pointer off the trigger, so a hover look cannot pass for the selected one.
  w.move(390, 290);
  const std::vector<Hsla> closed = pop_trigger_fills(w);
  owner->open = true;
  // The flag was set outside `on_open_change`, so nothing else has asked for a redraw.
  w.with_window([](Window& window, App&) { window.refresh(); });
  w.advance(200ms);
  const std::vector<Hsla> open = pop_trigger_fills(w);
  EXPECT_NE(closed, open);
  // Makes sure that the second look was taken with the panel really open.
  ASSERT_TRUE(pop_panel(w));
}

TEST(PopoverWindowTest, APanelOpenedAtTheRightEdgeStaysInsideTheWindow) {
  for (PopoverPlacement placement : {PopoverPlacement::BelowStart, PopoverPlacement::BelowEnd,
                                     PopoverPlacement::Right}) {
    auto owner = std::make_shared<PopOwner>();
    owner->placement = placement;
    // Lined up with the trigger's left edge, a panel 120 wide would end at 340 + 120 = 460, which
    // is 60 past the window.
    owner->trigger_left = 340;
    owner->open = true;
    PointerWindow w = pop_window(owner);
    w.advance(200ms);
    std::optional<Quad> panel = pop_panel(w);
    ASSERT_TRUE(panel) << static_cast<int>(placement);
    EXPECT_LE(panel->bounds.origin.x.value() + panel->bounds.size.width.value(), 400.0f) << static_cast<int>(placement);
    EXPECT_GE(panel->bounds.origin.x.value(), 0.0f) << static_cast<int>(placement);
  }
}

TEST(PopoverWindowTest, AnEmptyTriggerOrAPanelLargerThanTheWindowIsStillPlacedInsideIt) {
  struct Case {
    const char* name;
    float panel_width;
    float panel_height;
    bool zero_trigger;
    bool arrow;
  };
  const Case cases[] = {
      {"a trigger that measures 0", 120, 40, true, true},
      {"a panel that measures 0", 0, 0, false, true},
      {"a panel wider and taller than the window", 600, 500, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto owner = std::make_shared<PopOwner>();
    owner->panel_width = c.panel_width;
    owner->panel_height = c.panel_height;
    owner->zero_trigger = c.zero_trigger;
    owner->arrow = c.arrow;
    owner->open = true;
    PointerWindow w = pop_window(owner);
    w.advance(200ms);
    // A panel of no size only has to get through the frames above.
    if (c.panel_width == 0)
      continue;  // nothing to see, and nothing broke
    std::optional<Quad> panel = pop_panel(w);
    ASSERT_TRUE(panel);
    EXPECT_GE(panel->bounds.origin.x.value(), 0.0f);
    EXPECT_GE(panel->bounds.origin.y.value(), 0.0f);
    // A panel of 600 by 500 cannot end inside 400 by 300, so for it only the top left corner is
    // checked.
    if (c.panel_width <= 400) {
      EXPECT_LE(panel->bounds.origin.x.value() + panel->bounds.size.width.value(), 400.0f);
      EXPECT_LE(panel->bounds.origin.y.value() + panel->bounds.size.height.value(), 300.0f);
    }
  }
}

TEST(PopoverWindowTest, ThePanelFadesInOver150MsAndSlidesOnlyWithoutAnArrow) {
  for (bool arrow : {false, true}) {
    SCOPED_TRACE(arrow ? "with an arrow" : "without an arrow");
    auto owner = std::make_shared<PopOwner>();
    owner->arrow = arrow;
    PointerWindow w = pop_window(owner);
    w.click(30, 28);
    // The frames at 0, 75 and 150 ms of the entrance.
    const std::optional<Quad> start = pop_panel(w);
    // The clock is moved in exact steps with a frame drawn after each, so every sample falls on a
    // known moment of the fade.
    w.cx.advance_clock(75ms);
    w.frame();
    const std::optional<Quad> middle = pop_panel(w);
    w.cx.advance_clock(75ms);
    w.frame();
    const std::optional<Quad> end = pop_panel(w);
    ASSERT_TRUE(middle && end);
    // At 0 ms the panel may be missing from the scene; if it is there, it must be almost
    // transparent.
    if (start) {
      EXPECT_LT(start->background.solid.a, 0.05f);
    }
    // ease_out_cubic(0.5) = 0.875.
    EXPECT_NEAR(middle->background.solid.a, 0.875f, 0.02f);
    EXPECT_FLOAT_EQ(end->background.solid.a, 1.0f);
    // y grows downwards, so a positive value means that the panel was still above its final place
    // at 75 ms.
    const float rise = end->bounds.origin.y.value() - middle->bounds.origin.y.value();
    if (arrow) {
      EXPECT_FLOAT_EQ(rise, 0.0f) << "it only fades in";
    } else {
      EXPECT_NEAR(rise, 1.0f, 0.51f) << "8 px × (1 − 0.875) still to go at 75 ms";
    }
  }
}

// A menu of buttons in a popover, as the design kit's menus are, with its
// middle entry disabled: the keys pass over it both ways, by Tab (the
// window's next and previous stop, which the root's Tab moves to) and by
// the step inside the menu that its arrow keys take, while a reader still
// finds it, disabled.
TEST(PopoverKeysTest, TabAndTheArrowsPassOverADisabledEntry) {
  // The three entries' handles, then the list's.
  auto handles = std::make_shared<std::vector<FocusHandle>>();
  PointerWindow w(
      [handles](Window&, App& app) {
        if (!app.has_global<theme::Theme>())
          fendrel_component::init(app);
        // Made once and kept outside the closure: new handles on each render would have new ids,
        // and the focus would be lost between frames.
        if (handles->empty())
          for (int i = 0; i < 4; ++i)
            handles->emplace_back(app.focus_handles());
        Div list = div().track_focus((*handles)[3]);
        const char* names[] = {"First", "Second", "Third"};
        for (std::size_t i = 0; i < 3; ++i)
          list = auto(std::move(list))
                     .child(button::Button(ElementId(names[i]))
                                .label(names[i])
                                .disabled(i == 1)
                                .tab_index(0)
                                .track_focus((*handles)[i]));
        // Open by a fixed flag with no owner behind it, so the menu stays up through every step.
        Popover pop = Popover(ElementId("pop")).open(true).trigger(button::Button(ElementId("trigger")).label("Open"));
        pop.push_child(into_any_element(std::move(list)));
        return into_any_element(div().size(Size<Length>{Length(relative(1)), Length(relative(1))}).child(std::move(pop)));
      },
      {px(400), px(300)});
  w.advance(200ms);
  // Gives the index of the focused entry, or -1 when the focus is elsewhere, for example on the
  // trigger.
  const auto entry = [&]() -> int {
    const std::optional<FocusId> focused = w.focused();
    for (std::size_t i = 0; i < 3; ++i)
      if (focused && (*handles)[i].id() == *focused)
        return static_cast<int>(i);
    return -1;
  };
  const FocusId menu = (*handles)[3].id();
  struct Case {
    const char* what;
    int from;
    std::function<void(Window&)> step;
    int lands;
  };
  // Entry 1 is the disabled one, so each step goes straight from 0 to 2 or back. The last two
  // steps take the list's id and move within it.
  const Case cases[] = {
      {"Tab", 0, [](Window& window) { window.focus_next(); }, 2},
      {"Shift+Tab", 2, [](Window& window) { window.focus_prev(); }, 0},
      {"Down", 0, [menu](Window& window) { window.focus_next_within(menu); }, 2},
      {"Up", 2, [menu](Window& window) { window.focus_prev_within(menu); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case sets its own starting point and does not depend on where the one before ended.
    w.with_window([&](Window& window, App&) { window.focus((*handles)[static_cast<std::size_t>(c.from)]); });
    ASSERT_EQ(entry(), c.from);
    w.with_window([&](Window& window, App&) { c.step(window); });
    EXPECT_EQ(entry(), c.lands);
  }
  // Turned on only now, so a frame has to be drawn before there is an update to read.
  w.window().simulate_a11y_activation();
  w.frame();
  w.cx.run_until_parked();
  // Stops here if there is none, as `back()` on an empty list is undefined.
  ASSERT_FALSE(w.window().a11y_updates().empty());
  // Without this flag the test would pass if no node had the label, since the check in the loop
  // would never run.
  bool found = false;
  for (const auto& [id, node] : w.window().a11y_updates().back()->nodes)
    if (node.label == std::optional<std::string>("Second")) {
      found = true;
      EXPECT_TRUE(node.disabled.value_or(false));
    }
  EXPECT_TRUE(found) << "a reader finds no disabled entry";
}

TEST(PopoverFloatingTest, TheThreeLooksWithFixedInputs) {
  const Hsla surface{0.6f, 0.2f, 0.95f, 1.0f};
  const BoxShadow kit_shadow{Hsla{0, 0, 0, 0.5f}, {px(0), px(1)}, px(2), px(0), false};
  // Set on the popover beforehand and different from the kit's shadow, so the result tells which
  // of the two was kept.
  const BoxShadow own_shadow{Hsla{0, 0, 0, 0.2f}, {px(0), px(3)}, px(5), px(0), false};
  struct Case {
    const char* name;
    FloatingLook look;
    int calls;
    Hsla background;
    std::vector<BoxShadow> shadows;
    // Each call with a glass look adds one child, the glass layer; the other looks add none.
    std::size_t children;
  };
  FloatingLook kit{FloatingLook::Kind::KitSurface, surface, std::nullopt, {kit_shadow}, false, nullptr, std::nullopt};
  FloatingLook kit_no_shadows{FloatingLook::Kind::KitSurface, surface, std::nullopt, {}, false, nullptr, std::nullopt};
  FloatingLook glass_dark{FloatingLook::Kind::Glass, surface, std::nullopt, {}, true, nullptr, std::nullopt};
  FloatingLook glass_light{FloatingLook::Kind::Glass, surface, std::nullopt, {}, false, nullptr, std::nullopt};
  FloatingLook plain{FloatingLook::Kind::Plain, surface, std::nullopt, {kit_shadow}, false, nullptr, std::nullopt};
  // Both glass cases share the offsets, blur and spread; only the alpha differs, 0.3 in the dark
  // palette and 0.12 in the light one.
  auto glass_shadows = [](float alpha) {
    return std::vector<BoxShadow>{{Hsla{0, 0, 0, alpha}, {px(0), px(8)}, px(12), px(-4), false},
                                  {Hsla{0, 0, 0, alpha}, {px(0), px(2)}, px(3), px(-1), false}};
  };
  // The case with two calls shows what piles up: the shadows are replaced, so there are still two,
  // while the glass layer is added again and makes two children. Its background is transparent, as
  // the colour is left to the layer.
  const Case cases[] = {
      {"the kit's surface and shadows", kit, 1, surface, {kit_shadow}, 0},
      {"a kit without shadows keeps the panel's", kit_no_shadows, 1, surface, {own_shadow}, 0},
      {"glass in a dark palette", glass_dark, 1, Hsla{0, 0, 0, 0}, glass_shadows(0.3f), 1},
      {"glass in a light palette, twice", glass_light, 2, Hsla{0, 0, 0, 0}, glass_shadows(0.12f), 2},
      {"the palette's surface; the shadows stay", plain, 1, surface, {own_shadow}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Popover pop(ElementId("floating"));
    // Style set before the look is applied, to see what `floating_surface` overwrites and what it
    // leaves.
    pop.style().box_shadow = std::vector<BoxShadow>{own_shadow};
    pop.style().padding.top = DefiniteLength(px(3));
    for (int i = 0; i < c.calls; ++i)
      pop = auto(std::move(pop)).floating_surface(c.look, px(12));
    // Must hold before the background is read through the optional below.
    ASSERT_TRUE(pop.style().background);
    EXPECT_EQ(pop.style().background->background.solid, c.background);
    EXPECT_EQ(pop.style().box_shadow, std::optional(c.shadows));
    EXPECT_EQ(pop.style().corner_radii.top_left, std::optional(AbsoluteLength(px(12))));
    EXPECT_EQ(pop.style().corner_radii.bottom_right, std::optional(AbsoluteLength(px(12))));
    EXPECT_EQ(pop.style().padding.top, std::optional(DefiniteLength(px(3)))) << "the rest of the style stays";
    EXPECT_EQ(pop.child_count(), c.children);
  }
}

// A frosted look's glass lies under what the panel shows, whether that
// comes from the content builder (as a menu's rows do) or from children:
// painted over them it would hide them behind an empty card.
TEST(PopoverFloatingTest, TheGlassLiesUnderTheBuiltContentAndTheChildren) {
  // The builder's content and a child enter the panel by different ways, so the order is checked
  // for each.
  for (bool built : {true, false}) {
    SCOPED_TRACE(built ? "content from the builder" : "content as a child");
    auto owner = std::make_shared<PopOwner>();
    owner->glass = true;
    owner->built = built;
    owner->open = true;
    PointerWindow w = pop_window(owner);
    w.advance(200ms);
    const std::optional<Quad> glass = pop_fill(w, k_pop_glass);
    const std::optional<Quad> panel = pop_panel(w);
    ASSERT_TRUE(glass);
    ASSERT_TRUE(panel);
    // A lower order is drawn earlier and so lies underneath.
    EXPECT_LT(glass->order, panel->order);
  }
}

}  // namespace
}  // namespace fendrel_component::popover
