// The selection's auto-scroll on the test platform's virtual clock: the
// speed and the event position a drag gives against the anchor's clip
// rectangle, a participant that scrolls itself told its speeds and its
// stop, and in a window a drag held below a scroll area of labels (the
// monospace test font: 10 px per character, 26 px lines) scrolling it one
// wheel event per 16 ms tick until nothing moves, then falling silent; the
// release, a lost focus and a move without the button all stop it.
#include "fendrel_base/text_selection/text_selection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fendrel/elements/div.h"
#include "fendrel/testing/pointer_fixture.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel_base/selectable_text.h"
#include "fendrel_base/text_selection/layer.h"

namespace fendrel_base::text_selection::auto_scroll_tests {
namespace {

using namespace fendrel;
using fendrel::testing::Blank;
using fendrel::testing::in_window;
using fendrel::testing::open_view;
using fendrel::testing::PointerWindow;
using fendrel::testing::TestAppContext;

Point<Pixels> pt(float x, float y) { return {px(x), px(y)}; }
Bounds<Pixels> box(float x, float y, float w, float h) { return {pt(x, y), {px(w), px(h)}}; }

constexpr std::chrono::milliseconds k_tick{16};

// Participants registered by hand with a hitbox and its clip; the window's
// captured hitbox stands for the one under the pointer.
class AutoScrollState : public ::testing::Test {
 protected:
  void SetUp() override {
    window = open_view<Blank>(cx, [](auto&) { return Blank{}; }, {px(400), px(300)});
    state = cx.update([&](App& app) { return WindowSelectionState::acquire(window.id, app); });
    participant = cx.update([&](App& app) { return TextSelectionHandle::make("text", app); });
    marker = cx.update(
        [](App& app) { return app.new_entity<RenderedMarker>([](Context<RenderedMarker>&) { return RenderedMarker{}; }); });
    subscription = cx.update([&](App& app) {
      return participant->subscribe(app, [requests = requests](const TextSelectionEvent& event, App&) {
        if (event.kind == TextSelectionEvent::Kind::AutoScrollRequest)
          requests->push_back(event.speed);
      });
    });
    in_window(cx, window, [](Window& w, App&) { w.capture_pointer(HitboxId{1}); });
  }

  // The participant at `bounds`, clipped to `clip`.
  void register_at(Bounds<Pixels> bounds, Bounds<Pixels> clip, bool tracks_motion = false) {
    TextSelectionRegistration registration;
    registration.hit_bounds = {bounds};
    registration.bounds = bounds;
    registration.hitbox = Hitbox{HitboxId{1}, bounds, clip, HitboxMode::PassThrough};
    registration.order = 1;
    registration.rendered = marker->downgrade();
    registration.tracks_motion = tracks_motion;
    in_window(cx, window, [&](Window& w, App& app) { participant->register_in(registration, w, app); });
  }

  template <class F>
  decltype(auto) on_state(F&& f) {
    return in_window(cx, window, [&](Window& w, App& app) {
      return state->update(app, [&](WindowSelectionState& s, Context<WindowSelectionState>&) { return f(s, w, app); });
    });
  }
  void press(Point<Pixels> at) {
    ClearHandlers handlers =
        on_state([](WindowSelectionState& s, Window&, App& app) { return s.prepare_for_mouse_down(false, app); });
    cx.update([&](App& app) { dispatch_clear_handlers(std::move(handlers), app); });
    on_state([&](WindowSelectionState& s, Window& w, App& app) { s.begin_in_window(false, w, app, at); });
  }
  void drag(Point<Pixels> to) {
    on_state([&](WindowSelectionState& s, Window& w, App& app) { s.update_in_window(w, app, to); });
    cx.run_until_parked();
  }
  void release() {
    on_state([](WindowSelectionState& s, Window&, App& app) { s.end(app); });
    cx.run_until_parked();
  }

  std::optional<float> speed() {
    return cx.update([&](App& app) { return state->read(app).auto_scroll.delta(); });
  }
  bool running() {
    return cx.update([&](App& app) { return state->read(app).auto_scroll.running(); });
  }
  std::optional<Point<Pixels>> position() {
    return cx.update([&](App& app) { return state->read(app).auto_scroll_position; });
  }

  TestAppContext cx;
  AnyWindowHandle window;
  std::optional<Entity<WindowSelectionState>> state;
  std::optional<TextSelectionHandle> participant;
  std::optional<Entity<RenderedMarker>> marker;
  std::shared_ptr<std::vector<std::optional<float>>> requests = std::make_shared<std::vector<std::optional<float>>>();
  Subscription subscription;
};

TEST_F(AutoScrollState, TheWindowScrollsAtTheSpeedThePointerGivesAgainstTheAnchorsClip) {
  // Text taller than the part of it that shows: the clip, from y 50 to 150
  // and x 100 to 300, is what counts.
  register_at(box(100, 0, 200, 400), box(100, 50, 200, 100));
  press(pt(150, 60));
  struct Case {
    const char* name;
    Point<Pixels> pointer;
    std::optional<float> speed;
    // Where the events go: the pointer held 1 px inside the clip.
    Point<Pixels> sent_at;
  };
  const Case cases[] = {
      {"10 px above the bottom: 6 px into the zone", pt(150, 140), 12 + 52 * (6.0f / 96), pt(150, 140)},
      {"100 px below the clip: the top speed, 1 px above its bottom", pt(150, 250), 64, pt(150, 149)},
      {"below and left of it: x held inside too", pt(20, 250), 64, pt(101, 149)},
      {"exactly on the inner border of the bottom zone", pt(150, 134), std::nullopt, pt(150, 134)},
      {"just inside it", pt(150, 134.5f), 12 + 52 * (0.5f / 96), pt(150, 134.5f)},
      {"the middle", pt(150, 100), std::nullopt, pt(150, 100)},
      {"6 px into the top zone, right of the clip", pt(500, 60), -(12 + 52 * (6.0f / 96)), pt(299, 60)},
      {"exactly on the inner border of the top zone", pt(150, 66), std::nullopt, pt(150, 66)},
      {"far above: the top speed upwards, 1 px below the top", pt(150, -500), -64, pt(150, 51)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    drag(c.pointer);
    ASSERT_EQ(speed().has_value(), c.speed.has_value());
    if (c.speed) {
      EXPECT_FLOAT_EQ(*speed(), *c.speed);
    }
    EXPECT_EQ(running(), c.speed.has_value()) << "a task runs exactly while there is a speed";
    EXPECT_EQ(position(), c.sent_at);
  }
  // The window scrolled for itself: the participant was asked for nothing.
  EXPECT_TRUE(requests->empty());

  release();
  EXPECT_FALSE(running());
  EXPECT_FALSE(speed());
  // The anchor was taken over the participant: it is told to stop too.
  EXPECT_EQ(*requests, (std::vector<std::optional<float>>{std::nullopt}));
}

TEST_F(AutoScrollState, AClipTooThinForTheEventsStopsTheScrollAndTellsTheAnchor) {
  for (const Bounds<Pixels> thin : {box(100, 50, 200, 1), box(100, 50, 1, 100), box(100, 50, 0, 0)}) {
    SCOPED_TRACE(::testing::PrintToString(thin.size.width.value()) + " x " +
                 ::testing::PrintToString(thin.size.height.value()));
    register_at(box(100, 0, 200, 400), box(100, 50, 200, 100));
    press(pt(150, 60));
    drag(pt(150, 250));
    ASSERT_TRUE(running());
    requests->clear();
    register_at(box(100, 0, 200, 400), thin);
    drag(pt(150, 260));
    EXPECT_FALSE(running());
    EXPECT_FALSE(speed());
    EXPECT_EQ(*requests, (std::vector<std::optional<float>>{std::nullopt}));
    release();
  }
}

TEST_F(AutoScrollState, AParticipantThatMovesItsOwnContentIsToldTheSpeedsAndTheStop) {
  // A window task from the same anchor before it took to moving its own
  // content: the first update of the kind stops it.
  register_at(box(0, 0, 200, 100), box(0, 0, 400, 300));
  press(pt(50, 50));
  drag(pt(50, 295));
  ASSERT_TRUE(running());
  // The part that shows is its bounds inside the clip: y 0 to 100.
  register_at(box(0, 0, 200, 100), box(0, 0, 400, 300), true);
  struct Case {
    const char* name;
    Point<Pixels> pointer;
    std::optional<float> asked;
  };
  const Case cases[] = {
      {"10 px above its bottom", pt(50, 90), 12 + 52 * (6.0f / 96)},
      {"far below", pt(50, 400), 64},
      {"back in the middle: a stop", pt(50, 50), std::nullopt},
      {"near its top", pt(50, 10), -(12 + 52 * (6.0f / 96))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    requests->clear();
    drag(c.pointer);
    ASSERT_EQ(requests->size(), 1u);
    ASSERT_EQ(requests->front().has_value(), c.asked.has_value());
    if (c.asked) {
      EXPECT_FLOAT_EQ(*requests->front(), *c.asked);
    }
    EXPECT_FALSE(running()) << "the window does not scroll as well";
  }

  // Clipped away entirely: nothing shows, so nothing to scroll towards.
  register_at(box(0, 0, 200, 100), box(300, 0, 100, 300), true);
  requests->clear();
  drag(pt(50, 95));
  EXPECT_EQ(*requests, (std::vector<std::optional<float>>{std::nullopt}));

  register_at(box(0, 0, 200, 100), box(0, 0, 400, 300), true);
  drag(pt(50, 95));
  requests->clear();
  release();
  EXPECT_EQ(*requests, (std::vector<std::optional<float>>{std::nullopt}));
}

TEST_F(AutoScrollState, AnAnchorWithoutItsRegistrationKeepsTheSpeedAndTheTicksFallSilent) {
  register_at(box(100, 0, 200, 400), box(100, 50, 200, 100));
  press(pt(150, 60));
  drag(pt(150, 250));
  // The end of the frame drops the participant: it was not drawn again.
  marker.reset();
  on_state([](WindowSelectionState& s, Window&, App& app) { return s.finish_frame(app); });
  on_state([](WindowSelectionState& s, Window&, App& app) { return s.finish_frame(app); });
  drag(pt(150, 140));
  EXPECT_EQ(speed(), 64.0f) << "a move without the anchor's registration changes nothing";
  EXPECT_TRUE(running());

  // Each tick that sends moves the window's pointer to the event.
  auto sent = [&] {
    in_window(cx, window, [](Window& w, App& app) {
      static_cast<void>(w.dispatch_event(PlatformInput(MouseMoveEvent{pt(0, 0), std::nullopt, {}}), app));
    });
    cx.advance_clock(k_tick);
    cx.run_until_parked();
    return in_window(cx, window, [](Window& w, App&) { return w.mouse_position(); }) == pt(150, 149);
  };
  // Nothing observed equals the watch the last pointer update reset.
  EXPECT_TRUE(sent()) << "one tick without change";
  EXPECT_TRUE(sent()) << "two";
  for (int i = 0; i < 5; ++i)
    EXPECT_FALSE(sent()) << "silent from the third on, tick " << i;
  EXPECT_TRUE(running()) << "the task keeps ticking";
}

// ---------------------------------------------------------------------------
// In a window: ten labels in a scroll area 200 x 104 at the window's top
// left, four rows showing; 156 px to scroll.

constexpr int k_rows = 10;
constexpr float k_area_height = 104;
constexpr float k_scroll_range = k_rows * 26 - k_area_height;

struct WheelSeen {
  Point<Pixels> at;
  Point<Pixels> delta;
};

class AutoScrollWindow : public ::testing::Test {
 public:
  AutoScrollWindow() : AutoScrollWindow(0) {}

 protected:
  // With `labels` selectable labels ("label 0", ...) above the area, one
  // 26 px row each.
  explicit AutoScrollWindow(int labels)
      : w([this, labels](Window&, App&) {
          Div area = div()
                         .id("area")
                         .display(Display::Flex)
                         .flex_direction(FlexDirection::Column)
                         .overflow_y_scroll()
                         .track_scroll(scroll)
                         .size(Size<Length>{Length(px(200)), Length(px(k_area_height))})
                         .on_scroll_wheel([wheels = wheels](const ScrollWheelEvent& event, Window&, App&) {
                           wheels->push_back({event.position, event.delta.pixel_delta()});
                         });
          for (int i = 0; i < k_rows; ++i)
            area = auto(std::move(area)).child(selectable_text::SelectableText(
                ElementId::integer(static_cast<std::uint64_t>(i)), SharedString("row " + std::to_string(i))));
          Div page = div().size(Size<Length>{Length(relative(1)), Length(relative(1))}).child(TextSelectionLayer{});
          for (int i = 0; i < labels; ++i)
            page = std::move(page).child(selectable_text::SelectableText(
                ElementId::named_integer(SharedString::from_static("label"), static_cast<std::uint64_t>(i)),
                SharedString("label " + std::to_string(i))));
          return into_any_element(std::move(page).child(std::move(area)));
        }) {}

 public:

  // Each event, its frame, and whatever it started runs until it waits.
  void input(PlatformInput event) {
    w.input(std::move(event));
    w.cx.run_until_parked();
  }
  void press(float x, float y) { input(MouseDownEvent{pt(x, y), MouseButton::Left, 1, {}, false}); }
  void drag(float x, float y) { input(MouseMoveEvent{pt(x, y), MouseButton::Left, {}}); }
  void release(float x, float y) { input(MouseUpEvent{pt(x, y), MouseButton::Left, 1, {}}); }
  // One tick of the clock and the frame after it.
  void tick() {
    w.cx.advance_clock(k_tick);
    w.cx.run_until_parked();
    w.frame();
  }
  float scrolled() { return -scroll.offset().y.value(); }
  std::string selected() {
    return in_window(w.cx, w.handle, [](Window& window, App& app) { return TextSelection::selected_text(window, app); });
  }
  bool running() {
    return w.cx.update([&](App& app) {
      return WindowSelectionState::existing(w.handle.id, app)->read(app).auto_scroll.running();
    });
  }
  bool selecting() {
    return w.cx.update(
        [&](App& app) { return WindowSelectionState::existing(w.handle.id, app)->read(app).selecting; });
  }

  ScrollHandle scroll;
  std::shared_ptr<std::vector<WheelSeen>> wheels = std::make_shared<std::vector<WheelSeen>>();
  PointerWindow w;
};

std::string rows_from_to(int first, int last) {
  std::string out;
  for (int i = first; i <= last; ++i)
    out += (i > first ? "\nrow " : "row ") + std::to_string(i);
  return out;
}

TEST_F(AutoScrollWindow, ADragHeldBelowTheAreaScrollsItToTheEndExtendingTheSelectionThenFallsSilent) {
  press(5, 13);
  // 48 px past the bottom zone's inner border: 12 + 52 / 2 px per tick.
  drag(50, k_area_height - 16 + 48);
  EXPECT_TRUE(wheels->empty()) << "nothing before the first tick";
  std::vector<float> offsets;
  for (int i = 0; i < 20; ++i) {
    tick();
    offsets.push_back(scrolled());
  }
  // Every event at the pointer held 1 px inside the area, scrolling down.
  ASSERT_FALSE(wheels->empty());
  for (const WheelSeen& seen : *wheels) {
    EXPECT_EQ(seen.at, pt(50, k_area_height - 1));
    EXPECT_EQ(seen.delta, pt(0, -38));
  }
  EXPECT_EQ(offsets, (std::vector<float>{38, 76, 114, 152, k_scroll_range, k_scroll_range, k_scroll_range,
                                          k_scroll_range, k_scroll_range, k_scroll_range, k_scroll_range,
                                          k_scroll_range, k_scroll_range, k_scroll_range, k_scroll_range,
                                          k_scroll_range, k_scroll_range, k_scroll_range, k_scroll_range,
                                          k_scroll_range}));
  // Five events scrolled; the sixth met the end; the next two ticks saw
  // nothing move and still sent; from the third such tick on, silence.
  EXPECT_EQ(wheels->size(), 8u);
  EXPECT_TRUE(running()) << "the task ticks on, ready for the next move";
  // The selection followed down to the last row, which the pointer's x
  // reaches the end of.
  EXPECT_EQ(selected(), rows_from_to(0, k_rows - 1));

  // Moving the pointer again wakes it: back up into the top zone.
  drag(50, 10);
  tick();
  ASSERT_EQ(wheels->size(), 9u);
  EXPECT_EQ(wheels->back().delta, pt(0, 12 + 52 * (6.0f / 96)));
  EXPECT_EQ(wheels->back().at, pt(50, 10));

  release(50, 10);
  EXPECT_FALSE(running());
  const std::size_t sent = wheels->size();
  for (int i = 0; i < 5; ++i)
    tick();
  EXPECT_EQ(wheels->size(), sent) << "the release stopped it";
}

TEST_F(AutoScrollWindow, ADragWhoseButtonWentMissingEndsAndStopsScrolling) {
  struct Case {
    const char* name;
    std::function<void(AutoScrollWindow&)> lose;
  };
  const Case cases[] = {
      {"the window lost the focus", [](AutoScrollWindow& t) { t.w.window().simulate_active_status_change(false); }},
      {"a move without the left button", [](AutoScrollWindow& t) {
         t.input(MouseMoveEvent{pt(50, 150), std::nullopt, {}});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    w.window().simulate_active_status_change(true);
    scroll.set_offset({});
    w.frame();
    press(390, 290);
    release(390, 290);
    wheels->clear();

    press(5, 13);
    drag(50, 150);
    tick();
    ASSERT_EQ(wheels->size(), 1u);
    c.lose(*this);
    EXPECT_FALSE(selecting());
    EXPECT_FALSE(running());
    for (int i = 0; i < 5; ++i)
      tick();
    EXPECT_EQ(wheels->size(), 1u) << "no more events";
    // What was selected stays; the next plain press prepares again, and
    // so clears it.
    EXPECT_NE(selected(), "");
    press(390, 290);
    release(390, 290);
    EXPECT_EQ(selected(), "");
  }
}

class LabelledAutoScrollWindow : public AutoScrollWindow {
 public:
  LabelledAutoScrollWindow() : AutoScrollWindow(2) {}
};

// The labels above the area come before every row in reading order. A drag
// from a row, held below the area until that row has scrolled far above the
// labels, selects the rows from it on and no label, though the labels now
// lie between the row's window point and the pointer; a drag from a row up
// over a label takes that label as well.
TEST_F(LabelledAutoScrollWindow, LabelsAboveTheScrolledAreaStayOutOfASelectionThatStartedInIt) {
  const float top = 2 * 26;
  press(5, top + 26 + 13);
  drag(50, top + k_area_height - 16 + 48);
  for (int i = 0; i < 10; ++i)
    tick();
  ASSERT_EQ(scrolled(), k_scroll_range);
  EXPECT_EQ(selected(), rows_from_to(1, k_rows - 1));
  release(50, top + k_area_height - 16 + 48);
  EXPECT_EQ(selected(), rows_from_to(1, k_rows - 1));

  // Back at the top, the rows in place: from row 1 up to the second label.
  scroll.set_offset({});
  w.frame();
  press(390, 290);
  release(390, 290);
  press(5, top + 26 + 13);
  drag(15, 26 + 13);
  EXPECT_EQ(selected(), "abel 1\nrow 0\nr");
  release(15, 26 + 13);
}

}  // namespace
}  // namespace fendrel_base::text_selection::auto_scroll_tests
