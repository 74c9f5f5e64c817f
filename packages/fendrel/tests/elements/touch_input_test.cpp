// Touch input through a window on the virtual clock: raw touch points go in
// through the platform's input callback, and elements see taps as clicks,
// finger scrolls and flings as wheel events, and the drags and long presses
// they claim.
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "fendrel/elements/canvas.h"
#include "fendrel/elements/div.h"
#include "fendrel/testing/window_fixture.h"

namespace fendrel {
namespace {

using namespace std::chrono_literals;
using testing::TestAppContext;
using testing::in_window;
using testing::open_view;
using testing::size_of;
using testing::test_window;

using TouchLog = std::shared_ptr<std::vector<std::string>>;

// The words go into the log, and the tests compare them literally. The fling test also reads them
// back with a 15-character string conversion, so a word must hold no spaces and stay within that
// length.
const char* touch_phase_word(TouchPhase phase) {
  switch (phase) {
    case TouchPhase::Started: return "started";
    case TouchPhase::Moved: return "moved";
    case TouchPhase::Ended: return "ended";
    case TouchPhase::Cancelled: return "cancelled";
  }
  return "?";
}

// Tests change these after the window is built. The listeners read them as each event arrives, so
// a change takes effect without a redraw.
struct TouchClaims {
  bool drag = false;
  bool long_press = false;
};

// A 400 × 300 window: a clickable box at (0, 0, 100, 100) that redraws its
// view when clicked, over a canvas that logs the pointer events the window
// delivers and claims drags and long presses when told to.
struct TouchSurface {
  TouchLog log;
  std::shared_ptr<TouchClaims> claims;
  int clicks = 0;

  // The listeners are kept after this call returns, so they capture copies of the shared pointers
  // and the entity's id instead of the view itself.
  AnyElement render(Window&, Context<TouchSurface>& cx) {
    const EntityId self = cx.entity_id();
    TouchLog l = log;
    std::shared_ptr<TouchClaims> c = claims;
    // The listeners are registered in the canvas's paint callback, so they exist only once a frame
    // has been drawn. They do not test the position, which is why touches on the button are logged
    // here too.
    auto listeners = canvas([](Bounds<Pixels>, Window&, App&) {},
                            [l, c](Bounds<Pixels>, NoState&, Window& window, App&) {
                              window.on_mouse_event<LongPressEvent>(
                                  [l, c](const LongPressEvent& e, DispatchPhase phase, Window& window, App&) {
                                    // An event passes through a capture and a bubble phase, and
                                    // logging in one of them keeps it to a single entry.
                                    if (phase != DispatchPhase::Bubble)
                                      return;
                                    l->push_back(fmt::format("long press {}", touch_phase_word(e.phase)));
                                    // Preventing the default on the started event is the claim.
                                    // The entry is logged before that, so offers appear in the log
                                    // whether or not they are taken.
                                    if (c->long_press && e.phase == TouchPhase::Started)
                                      window.prevent_default();
                                  });
                              window.on_mouse_event<TouchDragEvent>(
                                  [l, c](const TouchDragEvent& e, DispatchPhase phase, Window& window, App&) {
                                    if (phase != DispatchPhase::Bubble)
                                      return;
                                    l->push_back(fmt::format("drag {}", touch_phase_word(e.phase)));
                                    if (c->drag && e.phase == TouchPhase::Started)
                                      window.prevent_default();
                                  });
                              window.on_mouse_event<ScrollWheelEvent>(
                                  [l](const ScrollWheelEvent& e, DispatchPhase phase, Window&, App&) {
                                    // The general number format prints 20 and not 20.0, and the
                                    // fling test parses this same layout, so the two must change
                                    // together.
                                    if (phase == DispatchPhase::Bubble)
                                      l->push_back(fmt::format("scroll {} {:g},{:g}", touch_phase_word(e.touch_phase),
                                                               e.delta.pixel_delta().x.value(),
                                                               e.delta.pixel_delta().y.value()));
                                  });
                            });
    return into_any_element(
        div()
            .size(size_of(400, 300))
            .child(std::move(listeners))
            .child(div()
                       .size(size_of(100, 100))
                       .id("button")
                       .on_click([l, self](const ClickEvent& click, Window&, App& app) {
                         // A click that did not come from a pointer has no mouse part and is
                         // logged with a count of 0, which keeps it apart from a tap.
                         const auto* mouse = std::get_if<ClickEvent::Mouse>(&click.kind);
                         l->push_back(fmt::format("click {}", mouse ? mouse->up.click_count : 0));
                         // Makes the view due for a redraw, which is the one extra frame the tap
                         // test counts.
                         app.notify(self);
                       })));
  }
};

// Owns the application and its window, and shares the log and the claims with the view inside.
// Touches go in through `touch`, time passes only through the virtual clock, and `taken` hands
// over what was logged.
class TouchWindow {
 public:
  TouchWindow() {
    handle = open_view<TouchSurface>(cx, [&](auto&) { return TouchSurface{log, claims}; }, {px(400), px(300)});
    // Paints the canvas once, without which the first touch would find no listeners.
    window().simulate_request_frame();
  }
  // Cancelled timers leave runnables in the dispatcher's queue; a shell's
  // loop runs them, and so does the test before the application goes.
  ~TouchWindow() { cx.run_until_parked(); }
  TouchWindow(const TouchWindow&) = delete;
  TouchWindow& operator=(const TouchWindow&) = delete;
  testing::TestWindow& window() { return test_window(cx, handle); }
  // A test with one finger can leave the id out. A second finger needs an id of its own.
  void touch(TouchPhase phase, float x, float y, std::uint64_t id = 1) {
    window().simulate_touch(TouchEvent{id, {px(x), px(y)}, std::nullopt, phase});
  }
  // Moving the clock makes timers due, and running until parked lets the work they queue finish
  // before the test looks at the log.
  void wait(Duration duration) {
    cx.advance_clock(duration);
    cx.run_until_parked();
  }
  std::uint64_t frames() { return testing::frames_drawn(cx, handle); }
  // Empties the shared vector in place, so the view goes on writing to the same log and each check
  // sees only what came since the last one.
  std::vector<std::string> taken() { return std::exchange(*log, {}); }

  TestAppContext cx;
  TouchLog log = std::make_shared<std::vector<std::string>>();
  std::shared_ptr<TouchClaims> claims = std::make_shared<TouchClaims>();
  AnyWindowHandle handle;
};

TEST(TouchInput, TapsAreClicksWithTheirCountAndAreDrawnBeforeTheDispatchReturns) {
  TouchWindow w;
  // Taken after the constructor's own frame, so the difference below counts only what the tap
  // causes.
  const std::uint64_t before = w.frames();
  w.touch(TouchPhase::Started, 20, 20);
  EXPECT_EQ(w.taken(), (std::vector<std::string>{"drag started"})) << "every touch is first offered as a drag";
  w.touch(TouchPhase::Ended, 20, 20);
  EXPECT_EQ(w.taken(), (std::vector<std::string>{"click 1"}));
  EXPECT_EQ(w.frames(), before + 1) << "the click's redraw happened inside the dispatch";
  EXPECT_EQ(in_window(w.cx, w.handle, [](Window& window, App&) { return window.last_input_modality(); }),
            InputModality::Touch);
  // The second tap comes 200 ms later and 5 px away, and still counts as the second click of a
  // pair.
  w.wait(200ms);
  w.touch(TouchPhase::Started, 25, 20);
  w.touch(TouchPhase::Ended, 25, 20);
  EXPECT_EQ(w.taken(), (std::vector<std::string>{"drag started", "click 2"}));
  // A tap outside the button clicks nothing.
  w.wait(1s);
  w.touch(TouchPhase::Started, 300, 200);
  w.touch(TouchPhase::Ended, 300, 200);
  EXPECT_EQ(w.taken(), (std::vector<std::string>{"drag started"}));
}

TEST(TouchInput, ALongPressFiresAtItsDeadlineAndAClaimTakesTheTouch) {
  struct Case {
    const char* name;
    bool claim;
    // The deadline is 500 ms: held for 499 the touch is still a plain tap, and at exactly 500 the
    // long press fires.
    Duration held;
    std::vector<std::string> gestures;
  };
  const std::vector<Case> cases = {
      {"released early: a tap", false, 499ms, {"drag started", "click 1"}},
      {"unclaimed: the lift still taps", false, 500ms, {"drag started", "long press started", "click 1"}},
      {"claimed: moves and the lift go to the long press",
       true,
       500ms,
       {"drag started", "long press started", "long press moved", "long press ended"}},
  };
  for (const Case& c : cases) {
    // A new window for each case, so that neither a claim nor a click count carries over.
    TouchWindow w;
    w.claims->long_press = c.claim;
    w.touch(TouchPhase::Started, 20, 20);
    w.wait(c.held);
    if (c.claim)
      w.touch(TouchPhase::Moved, 60, 20);
    // The lift is at x 60 in every case, still inside the 100-wide button. With no move sent
    // before it, the unclaimed touches remain taps although the finger went down at x 20.
    w.touch(TouchPhase::Ended, 60, 20);
    EXPECT_EQ(w.taken(), c.gestures) << c.name;
    EXPECT_FALSE(in_window(w.cx, w.handle, [](Window& window, App&) { return window.has_long_press_timer(); }))
        << c.name;
  }
}

// A long-press timer that finds the application taken when it fires (an
// update that cannot run) leaves one error line, which names the timer's
// own code, and fires nothing.
TEST(TouchInput, ALongPressTimerThatCannotUpdateTheWindowLogsOneErrorAtItsOwnCode) {
  TouchWindow w;
  w.touch(TouchPhase::Started, 20, 20);
  // Drops the entry for the offered drag, so that the empty log at the end speaks for the long
  // press alone.
  static_cast<void>(w.taken());
  // The clock is advanced while the application is held by the surrounding call, so the timer
  // comes due at a moment when it cannot get at the application.
  w.cx.with_app([&](App&) { w.cx.advance_clock(500ms); });
  std::vector<testing::CapturedLogs::Record> errors;
  for (const testing::CapturedLogs::Record& record : w.cx.logs().records())
    if (record.level == LogLevel::Error)
      errors.push_back(record);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].target, "fendrel::window");
  // The location is optional and is dereferenced next, so its absence has to end the test here.
  ASSERT_TRUE(errors[0].location);
  EXPECT_TRUE(std::string_view(errors[0].location->file_name()).ends_with("window_touch.cpp"))
      << errors[0].location->file_name();
  EXPECT_TRUE(w.taken().empty()) << "no long press";
  w.touch(TouchPhase::Ended, 20, 20);
}

TEST(TouchInput, AFingerThatScrollsCancelsTheLongPress) {
  TouchWindow w;
  w.touch(TouchPhase::Started, 200, 100);
  w.wait(100ms);
  // A move of 20 px at 100 ms starts a scroll well before the 500 ms deadline. The whole distance
  // is reported, and the lift adds its own last 5 px, from 120 to 125.
  w.touch(TouchPhase::Moved, 200, 120);
  EXPECT_FALSE(in_window(w.cx, w.handle, [](Window& window, App&) { return window.has_long_press_timer(); }));
  // Runs far past the deadline, so a timer that had survived would add a long press to the log.
  w.wait(1s);
  w.touch(TouchPhase::Ended, 200, 125);
  EXPECT_EQ(w.taken(), (std::vector<std::string>{"drag started", "scroll started 0,20", "scroll ended 0,5"}));
}

TEST(TouchInput, AClaimedDragTakesTheTouchFromTheStart) {
  TouchWindow w;
  w.claims->drag = true;
  // The touch starts and ends within the button and outlasts the long-press deadline, so without
  // the claim it could have become another gesture.
  w.touch(TouchPhase::Started, 20, 20);
  w.touch(TouchPhase::Moved, 80, 20);
  w.wait(1s);
  w.touch(TouchPhase::Ended, 90, 20);
  EXPECT_EQ(w.taken(), (std::vector<std::string>{"drag started", "drag moved", "drag ended"}))
      << "no scroll, no long press and no tap";
}

TEST(TouchInput, AFlingScrollsOnFrameByFrameUntilItHasRunOut) {
  TouchWindow w;
  w.touch(TouchPhase::Started, 200, 100);
  // Three moves of 20 px, 10 ms apart, give the finger 2000 px/s. The lift follows at the last
  // position with no wait, so the speed is not lost.
  for (int i = 1; i <= 3; ++i) {
    w.wait(10ms);
    w.touch(TouchPhase::Moved, 200, 100 + 20.0f * static_cast<float>(i));
  }
  w.touch(TouchPhase::Ended, 200, 160);
  ASSERT_TRUE(in_window(w.cx, w.handle, [](Window& window, App&) {
    return window.touch_gestures().momentum().has_value();
  }));
  // Drops the drag and scroll entries of the finger itself, which leaves only the steps of the
  // fling to be summed.
  w.taken();
  int frames = 0;
  // Draws scheduled frames 16 ms apart until no more are asked for. The cap of 1000 ends the loop
  // even if the fling never does.
  while (frames < 1000 && w.window().simulate_scheduled_frame()) {
    ++frames;
    w.cx.advance_clock(16ms);
  }
  const std::vector<std::string> steps = w.taken();
  ASSERT_GT(steps.size(), 10u);
  float travelled = 0;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    // Starts at 1 so that the zero expected below must have come from the parsed text.
    float dx = 1;
    float dy = 0;
    char phase[16] = {};
    ASSERT_EQ(std::sscanf(steps[i].c_str(), "scroll %15s %g,%g", phase, &dx, &dy), 3) << steps[i];
    // Every step but the last must be a move, and the last one closes the scroll.
    EXPECT_EQ(std::string(phase), i + 1 < steps.size() ? "moved" : "ended") << i;
    EXPECT_EQ(dx, 0.0f) << "the fling stays on the finger's axis";
    EXPECT_GE(dy, 0.0f) << "and goes the finger's way";
    travelled += dy;
  }
  // 2000 px/s with the default decay runs about 999 px.
  EXPECT_NEAR(travelled, 998.0f, 5.0f);
  // The momentum must be cleared too, and not merely have stopped producing steps.
  EXPECT_FALSE(in_window(w.cx, w.handle, [](Window& window, App&) {
    return window.touch_gestures().momentum().has_value();
  }));
  EXPECT_FALSE(w.window().simulate_scheduled_frame()) << "no frame is asked for once the fling ended";
}

TEST(TouchInput, TouchesOfOtherFingersAndStrayPhasesChangeNothing) {
  TouchWindow w;
  // Finger 3 never went down, so its move, lift and cancel belong to no touch and must log
  // nothing.
  w.touch(TouchPhase::Moved, 20, 20, 3);
  w.touch(TouchPhase::Ended, 20, 20, 3);
  w.touch(TouchPhase::Cancelled, 20, 20, 3);
  EXPECT_TRUE(w.taken().empty());
  w.touch(TouchPhase::Started, 20, 20, 1);
  // While finger 1 is down, a second one is not even offered as a drag, and its lift neither
  // clicks nor ends the first touch.
  w.touch(TouchPhase::Started, 40, 40, 2);
  w.touch(TouchPhase::Ended, 40, 40, 2);
  w.touch(TouchPhase::Ended, 20, 20, 1);
  EXPECT_EQ(w.taken(), (std::vector<std::string>{"drag started", "click 1"}));
}

TEST(TouchInput, ASecondFingerDoesNotRobTheFirstOfItsLongPress) {
  TouchWindow w;
  w.touch(TouchPhase::Started, 20, 20, 1);
  w.wait(100ms);
  w.touch(TouchPhase::Started, 200, 200, 2);
  // 100 + 399 ms is one short of the deadline, and the next millisecond reaches it. A timer
  // restarted by the second finger would be due only at 600.
  w.wait(399ms);
  EXPECT_EQ(w.taken(), (std::vector<std::string>{"drag started"}));
  w.wait(1ms);
  EXPECT_EQ(w.taken(), (std::vector<std::string>{"long press started"})) << "due 500 ms after the first finger";
}

}  // namespace
}  // namespace fendrel
