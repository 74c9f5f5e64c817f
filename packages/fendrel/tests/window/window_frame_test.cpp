// What elements record into a frame and the window's scoped helpers: mouse
// listeners and their phases, next-frame callbacks and animation frames,
// prepaint transactions, layers, offsets and keyed state.
#include "fendrel/window/window.h"
#include "fendrel/window/frame.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/testing/window_fixture.h"
#include "fendrel/text_system/line_layout_cache.h"
#include "fendrel/text_system/window_text_system.h"
#include "fendrel/view/any_view.h"
#include "fendrel/window/pointer.h"

namespace fendrel {
namespace {

using testing::TestAppContext;
using testing::frames_drawn;
using testing::in_window;
using testing::open_view;
using testing::size_of;
using testing::test_window;

using Log = std::shared_ptr<std::vector<std::string>>;

// Registers three mouse-down listeners and one mouse-up listener while it
// paints; the middle one stops propagation in the phase it is told to.
struct Listening {
  using RequestLayoutState = NoState;
  using PrepaintState = NoState;

  // The listeners copy this pointer, so the vector stays alive and writable for calls that come
  // after the element itself is gone.
  Log log;
  // An empty value equals neither phase, so it lets all three mouse-down listeners run in both
  // phases.
  std::optional<DispatchPhase> stop_in;

  std::optional<ElementId> id() const { return std::nullopt; }
  std::pair<LayoutId, NoState> request_layout(const std::optional<GlobalElementId>&, Window& window, App& app) {
    return {window.request_layout(Style(), {}, app), NoState{}};
  }
  NoState prepaint(const std::optional<GlobalElementId>&, Bounds<Pixels>, NoState&, Window&, App&) { return {}; }
  void paint(const std::optional<GlobalElementId>&, Bounds<Pixels>, NoState&, NoState&, Window& window, App&) {
    // The order a, b, c is what the test reads back: forwards in the capture phase, reversed in
    // the bubble phase.
    for (const char* name : {"a", "b", "c"}) {
      // The listener runs in a later dispatch, after `paint` has returned, so it copies the log,
      // its name and the stop phase and keeps no reference to the element.
      window.on_mouse_event<MouseDownEvent>([log = log, name = std::string(name), stop = stop_in](
                                                const MouseDownEvent&, DispatchPhase phase, Window&, App& app) {
        log->push_back((phase == DispatchPhase::Capture ? "capture " : "bubble ") + name);
        // The entry is pushed before the stop, so "b" itself still appears in the log of the phase
        // it ends. Comparing an empty optional with a phase gives false, which covers the case
        // without a stop.
        if (name == "b" && stop == phase)
          app.set_propagate_event(false);
      });
    }
    // The tests dispatch mouse-down events, so an "up" in the log would mean that listeners are
    // not told apart by event type.
    window.on_mouse_event<MouseUpEvent>(
        [log = log](const MouseUpEvent&, DispatchPhase, Window&, App&) { log->push_back("up"); });
  }
};

struct ListeningView {
  Log log;
  std::optional<DispatchPhase> stop_in;
  // Each render builds a new element, so the listeners are registered anew by each paint, while
  // all of them write to the one log.
  Listening render(Window&, Context<ListeningView>&) { return Listening{log, stop_in}; }
};

// The frame's cursor: from the last request back, a hovered hitbox's style
// is kept, a request without a hitbox ends the walk with its own style, and
// the captured hitbox (a drag's) counts as hovered wherever the pointer is.
TEST(CursorStyles, TheLastHoveredRequestUnlessAPlainOneFollowsAndTheCapturedHitboxCountsAsHovered) {
  // The ids are made by hand: `cursor_style` works from ids alone, so no window has to insert real
  // hitboxes.
  const HitboxId thumb{1}, text{2}, border{3};
  struct Case {
    const char* why;
    std::vector<CursorStyleRequest> requests;
    // The ids under the pointer, then how many of them from the front count as hovered. With
    // {{thumb, text}, 1} the text is under the pointer but not hovered.
    HitTestResult hit;
    std::optional<HitboxId> captured;
    std::optional<CursorStyle> expected;
  };
  // Two rows traced from the back. For the plain request, text is hovered and IBeam is kept, then
  // the request without a hitbox is reached and its Crosshair replaces it. For the captured thumb
  // with three requests, border is among the two hovered ids, so ResizeLeftRight is kept before
  // the thumb's turn comes, and the thumb does not replace it.
  const Case cases[] = {
      {"nothing asked", {}, {{text}, 1}, std::nullopt, std::nullopt},
      {"the last hovered request",
       {{thumb, CursorStyle::ClosedHand}, {text, CursorStyle::IBeam}},
       {{text, thumb}, 2},
       std::nullopt,
       CursorStyle::IBeam},
      {"a request without a hitbox before a hovered one wins",
       {{std::nullopt, CursorStyle::Crosshair}, {text, CursorStyle::IBeam}},
       {{text}, 1},
       std::nullopt,
       CursorStyle::Crosshair},
      {"a hitbox past the hover count is not hovered",
       {{thumb, CursorStyle::ClosedHand}, {text, CursorStyle::IBeam}},
       {{thumb, text}, 1},
       std::nullopt,
       CursorStyle::ClosedHand},
      {"the captured thumb counts, but a later hovered request comes first",
       {{thumb, CursorStyle::ClosedHand}, {text, CursorStyle::IBeam}, {border, CursorStyle::ResizeLeftRight}},
       {{border, text}, 2},
       thumb,
       CursorStyle::ResizeLeftRight},
      {"a dragged thumb with the pointer off everything",
       {{text, CursorStyle::IBeam}, {thumb, CursorStyle::ClosedHand}},
       {{}, 0},
       thumb,
       CursorStyle::ClosedHand},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Frame frame;
    // The requests keep the order in which they would have been painted, which matters because a
    // later one takes precedence over an earlier hovered one.
    frame.cursor_styles = c.requests;
    EXPECT_EQ(frame.cursor_style(c.hit, c.captured), c.expected);
  }
}

// The same event is dispatched before and after the first frame request, which separates
// registering a listener from its going live.
TEST(MouseListeners, CaptureRunsInRegistrationOrderBubbleInReverseAndAStopEndsBoth) {
  struct Case {
    const char* name;
    std::optional<DispatchPhase> stop_in;
    std::vector<std::string> expected;
  };
  // A stop in capture after "b" keeps the event from "c" and cancels the whole bubble phase. A
  // stop in bubble comes after "c", since that phase runs backwards, so "a" alone misses its
  // bubble call.
  const Case cases[] = {
      {"no stop", std::nullopt, {"capture a", "capture b", "capture c", "bubble c", "bubble b", "bubble a"}},
      {"stopped in capture", DispatchPhase::Capture, {"capture a", "capture b"}},
      {"stopped in bubble", DispatchPhase::Bubble, {"capture a", "capture b", "capture c", "bubble c", "bubble b"}},
  };
  for (const Case& c : cases) {
    // Context, log and window are new for each case, so neither a stopped event nor old log lines
    // carry over into the next one.
    TestAppContext cx;
    Log log = std::make_shared<std::vector<std::string>>();
    AnyWindowHandle window = open_view<ListeningView>(cx, [&](auto&) { return ListeningView{log, c.stop_in}; });
    // No frame has been requested from the test yet, so this event must find no listener; the log
    // has to be empty before the real dispatch below.
    in_window(cx, window, [](Window& w, App& app) { w.dispatch_mouse_event(MouseDownEvent{}, app); });
    EXPECT_TRUE(log->empty()) << c.name << ": listeners go live with their frame";
    test_window(cx, window).simulate_request_frame();
    in_window(cx, window, [](Window& w, App& app) { w.dispatch_mouse_event(MouseDownEvent{}, app); });
    EXPECT_EQ(*log, c.expected) << c.name << ": the mouse-up listener hears no mouse-down";
  }
}

// The callbacks are spread over three requests: the first runs A and B, the second runs C, and the
// third runs nothing, because a callback is used up by its run.
TEST(NextFrameCallbacks, RunInOrderOnceAndOneRegisteredMeanwhileWaitsForTheNextRequest) {
  TestAppContext cx;
  Log log = std::make_shared<std::vector<std::string>>();
  AnyWindowHandle window = open_view<ListeningView>(cx, [&](auto&) { return ListeningView{log, std::nullopt}; });
  in_window(cx, window, [&](Window& w, App&) {
    // A registers C while the callbacks of this request are running. Were C added to the batch in
    // progress, the first request would log it too.
    w.on_next_frame([log](Window& w, App&) {
      log->push_back("A");
      w.on_next_frame([log](Window&, App&) { log->push_back("C"); });
    });
    w.on_next_frame([log](Window&, App&) { log->push_back("B"); });
  });
  test_window(cx, window).simulate_request_frame();
  EXPECT_EQ(*log, (std::vector<std::string>{"A", "B"}));
  test_window(cx, window).simulate_request_frame();
  EXPECT_EQ(*log, (std::vector<std::string>{"A", "B", "C"}));
  test_window(cx, window).simulate_request_frame();
  EXPECT_EQ(log->size(), 3u);
}

// An entity's context hands the window a next-frame callback that updates
// the entity when the frame begins, holding it meanwhile: it runs even when
// every other handle of the entity is gone.
TEST(NextFrameCallbacks, AContextsCallbackUpdatesItsEntityAtTheNextFrame) {
  TestAppContext cx;
  Log log = std::make_shared<std::vector<std::string>>();
  AnyWindowHandle window = open_view<testing::Blank>(cx, [](auto&) { return testing::Blank{}; });
  in_window(cx, window, [&](Window& w, App& app) {
    // This handle lives only as long as the enclosing lambda. After that the pending callback is
    // what keeps the entity alive until the frame.
    Entity<std::string> note = app.new_entity<std::string>([](Context<std::string>&) { return std::string("note"); });
    app.update_entity(note, [&](std::string& state, Context<std::string>& c) {
      // Registered from inside the entity's update, but run in a later update of its own, which
      // hands it the state afresh.
      c.on_next_frame(w, [log](std::string& state, Window&, Context<std::string>& c) {
        log->push_back(state + " at the next frame");
        c.notify();
      });
      // Appended after the callback was registered. The logged text contains "kept", which shows
      // that the callback reads the state as it is at the frame and not as it was at registration.
      state += " kept";
    });
  });
  // Pending work is drained first, so the empty log shows that the callback waits for a frame
  // request and not just for the next turn of the loop.
  cx.run_until_parked();
  EXPECT_TRUE(log->empty());
  test_window(cx, window).simulate_request_frame();
  EXPECT_EQ(*log, (std::vector<std::string>{"note kept at the next frame"}));
  // The callback's own `notify` must not bring it back: a second request leaves the log at one
  // entry.
  test_window(cx, window).simulate_request_frame();
  EXPECT_EQ(log->size(), 1u);
}

// Asks for an animation frame `asks` times in each of its first three
// renders.
struct AnimatingView {
  int asks = 1;
  // Shared with the test, which reads the count after the view has moved into the window.
  std::shared_ptr<int> renders;
  Div render(Window& window, Context<AnimatingView>&) {
    ++*renders;
    // The count is raised before this check, so renders 1, 2 and 3 ask for another frame and
    // render 4 does not, which ends the animation.
    if (*renders <= 3) {
      for (int i = 0; i < asks; ++i)
        window.request_animation_frame();
    }
    return div().size(size_of(10, 10));
  }
};

// A frame with many moving parts asks once per part: the view is still
// drawn once per frame while it asks, and the platform is asked for frames
// as often as for a view that asks once.
TEST(AnimationFrames, ManyRequestsOfAViewInOneFrameAreOneNotifyAndOneFrame) {
  // `scheduled` samples the platform's count before each step, so comparing two runs compares when
  // frames were asked for as well as how many there were.
  struct Run {
    int renders = 0;
    std::vector<std::size_t> scheduled;
  };
  auto run = [](int asks) {
    TestAppContext cx;
    auto renders = std::make_shared<int>(0);
    AnyWindowHandle window = open_view<AnimatingView>(cx, [&](auto&) { return AnimatingView{asks, renders}; });
    testing::TestWindow& platform = test_window(cx, window);
    // The first frame is requested directly. The later ones come from the schedule alone, so the
    // view's own requests are what drives them.
    platform.simulate_request_frame();
    Run result;
    // The limit of ten steps keeps a view that asked without end from hanging the test; it would
    // show up as a wrong render count instead.
    for (int frame = 0; frame < 10; ++frame) {
      result.scheduled.push_back(platform.scheduled_frames());
      // False means that no frame was scheduled, so the animation has come to rest.
      if (!platform.simulate_scheduled_frame())
        break;
    }
    result.renders = *renders;
    return result;
  };
  // The run with one request per render is the yardstick. Runs with 2 and 50 requests must match
  // it both in renders and in the sampled schedule.
  const Run once = run(1);
  EXPECT_EQ(once.renders, 4) << "three renders asked, each for one more";
  for (int asks : {2, 50}) {
    SCOPED_TRACE(asks);
    const Run many = run(asks);
    EXPECT_EQ(many.renders, once.renders);
    EXPECT_EQ(many.scheduled, once.scheduled);
  }
}

using testing::Blank;

// Output is laid down before the transaction, so the rollback has to return to a point in the
// middle of the lists and not merely empty them.
TEST(ScopedHelpers, AFailedTransactionCutsThePrepaintOutputBack) {
  TestAppContext cx;
  AnyWindowHandle window = open_view<testing::Blank>(cx, [](auto&) { return testing::Blank{}; });
  in_window(cx, window, [](Window& w, App& app) {
    // Prepaint output is produced here by hand, outside a draw: the next frame is emptied and
    // given a dispatch node to stand as the root.
    w.next_frame().clear();
    w.next_dispatch_tree().push_node();
    w.insert_hitbox({{}, {px(5), px(5)}}, HitboxMode::PassThrough);
    LineLayoutCache& lines = w.text_system()->line_layout_cache();
    // A run's length has to cover its text: 3 for "new" here, 4 for "kept" below.
    const std::vector<FontRun> runs = {{3, FontId{0}}};
    static_cast<void>(lines.layout_line("kept", px(16), std::vector<FontRun>{{4, FontId{0}}}, std::nullopt));
    // This records how far each kind of prepaint output has grown. Equality with it after the
    // failure stands for a complete rollback.
    const PrepaintIndex before = w.prepaint_index();
    // The failed attempt's tooltip view goes with it, not with the frame.
    std::weak_ptr<int> tooltip_alive;
    // Each statement in the attempt adds to a different kind of output, so a kind left out of the
    // rollback would make the indices differ.
    base::Result<int> failed = w.transact([&]() -> base::Result<int> {
      w.insert_hitbox({{}, {px(5), px(5)}}, HitboxMode::PassThrough);
      // The push is paired with a pop, so the node stack is level again when the attempt fails and
      // what remains to be undone is the node itself.
      w.next_dispatch_tree().push_node();
      w.next_dispatch_tree().pop_node();
      static_cast<void>(
          w.take_element_state({GlobalElementId(std::vector<ElementId>{ElementId("x")}), TypeId::of<int>()}));
      // The tooltip's callback holds a copy, and this local pointer ends with the lambda. The weak
      // pointer outside therefore expires exactly when the tooltip request has been released.
      auto alive = std::make_shared<int>(0);
      tooltip_alive = alive;
      static_cast<void>(w.request_tooltip(AnyTooltip{
          AnyView(app.new_entity<Blank>([](Context<Blank>&) { return Blank{}; })), {},
          std::make_shared<std::function<bool(Bounds<Pixels>, Window&, App&)>>(
              [alive](Bounds<Pixels>, Window&, App&) { return true; }),
          std::nullopt}));
      static_cast<void>(lines.layout_line("new", px(16), runs, std::nullopt));
      // The plain and the wrapped line go through separate calls, so both kinds of layout are
      // present when the attempt is undone.
      static_cast<void>(lines.layout_wrapped_line(SharedString("new"), px(16), runs, px(10), std::nullopt));
      return base::failure("the attempt did not fit");
    });
    EXPECT_FALSE(failed);
    EXPECT_EQ(w.prepaint_index(), before) << "hitboxes, tooltips, line layouts and the rest";
    EXPECT_TRUE(tooltip_alive.expired()) << "the removed tooltip request was released";
    // The counterpart to the failure: a transaction that returns a value keeps its output, so the
    // hitbox count ends one above the snapshot.
    base::Result<int> kept = w.transact([&]() -> base::Result<int> {
      w.insert_hitbox({{}, {px(5), px(5)}}, HitboxMode::PassThrough);
      return 1;
    });
    EXPECT_TRUE(kept);
    EXPECT_EQ(w.prepaint_index().hitboxes, before.hitboxes + 1);
  });
}

TEST(ScopedHelpers, LayersOffsetsAndStylesArePushedOnlyWhenTheyMatter) {
  TestAppContext cx;
  AnyWindowHandle window = open_view<testing::Blank>(cx, [](auto&) { return testing::Blank{}; });
  // The expectations below rest on these numbers: the window clips at 200 by 100, and one pixel is
  // two device pixels.
  test_window(cx, window).simulate_resize({px(200), px(100)}, 2.0f);
  in_window(cx, window, [](Window& w, App&) {
    Scene& scene = w.next_frame().scene;
    scene.clear();
    bool ran = false;
    // The layer starts at 300, beyond the 200 by 100 window. Its callback must run all the same,
    // since what it does may not be limited to painting.
    w.paint_layer({{px(300), px(300)}, {px(10), px(10)}}, [&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_TRUE(scene.paint_operations().empty()) << "a layer outside the clip records nothing";
    // The layer spans 0.4 to 10.4, which at scale 2 is 0.8 to 20.8. The recorded bounds are
    // rounded outwards to whole device pixels, 0 to 21, so no partly covered pixel is cut off.
    w.paint_layer({{px(0.4f), px(0.4f)}, {px(10), px(10)}}, [] {});
    // One operation starts the layer and one ends it. This is an ASSERT because the next line
    // indexes into the list.
    ASSERT_EQ(scene.paint_operations().size(), 2u);
    const PaintOperation& start = scene.paint_operations()[0];
    EXPECT_EQ(start.kind, PaintOperation::Kind::StartLayer);
    EXPECT_EQ(start.bounds,
              (Bounds<ScaledPixels>{{ScaledPixels(0), ScaledPixels(0)}, {ScaledPixels(21), ScaledPixels(21)}}));

    // Negative zero compares equal to zero, so this offset amounts to none.
    w.with_element_offset({px(0), px(-0.0f)}, [&] { EXPECT_EQ(w.element_offset(), (Point<Pixels>{})); });
    // Nested offsets add up: 10 + 2 and 10 + 3 give 12 and 13. After both scopes the offset is
    // back at zero.
    w.with_element_offset({px(10), px(10)}, [&] {
      w.with_element_offset({px(2), px(3)}, [&] { EXPECT_EQ(w.element_offset(), (Point<Pixels>{px(12), px(13)})); });
    });
    EXPECT_EQ(w.element_offset(), (Point<Pixels>{}));
    w.with_text_style(std::nullopt, [&] { EXPECT_EQ(w.text_style(), TextStyle()); });
    // The mask asks for 10 to 510 across and is cut at the window's edge at 200, which leaves a
    // width of 190. Its height, 10 to 30, fits and stays 20.
    w.with_content_mask(Bounds<Pixels>{{px(10), px(10)}, {px(500), px(20)}}, [&] {
      EXPECT_EQ(w.content_mask(), (Bounds<Pixels>{{px(10), px(10)}, {px(190), px(20)}}));
    });
  });
}

struct Note {
  int value = 0;
};

// Keeps a note as keyed state and shows one box per count.
struct NoteView {
  // The view writes the handle here and the test reads it, so the test can change the note from
  // outside a render.
  std::shared_ptr<std::optional<Entity<Note>>> note;
  std::shared_ptr<int> renders;
  Div render(Window& window, Context<NoteView>& cx) {
    ++*renders;
    App& app = cx;
    // The initialiser supplies the note when the key has none yet; later renders get the existing
    // entity back, which the check below compares with the one stored last time.
    Entity<Note> kept =
        window.use_keyed_state<Note>(ElementId("note"), app, [](Window&, Context<Note>&) { return Note{}; });
    if (*note) {
      EXPECT_EQ(**note, kept) << "the same entity in every frame";
    }
    *note = kept;
    return div().size(size_of(10, 10));
  }
};

TEST(KeyedState, TheSameEntityComesBackAndItsChangeRendersTheViewAgain) {
  TestAppContext cx;
  auto note = std::make_shared<std::optional<Entity<Note>>>();
  auto renders = std::make_shared<int>(0);
  AnyWindowHandle window = open_view<NoteView>(cx, [&](auto&) { return NoteView{note, renders}; });
  test_window(cx, window).simulate_request_frame();
  // Nothing has changed since the first frame, so the render is forced in order to look the key up
  // a second time.
  test_window(cx, window).simulate_request_frame({.must_present = false, .must_render = true});
  EXPECT_EQ(*renders, 2);
  cx.update([&](App& app) {
    (*note)->update(app, [](Note& n, Context<Note>& cx) {
      // The change goes through the entity, not the window. The window learns of it because the
      // view's render used the note as keyed state.
      n.value = 1;
      cx.notify();
    });
  });
  // The notify is delivered before the frame is requested. That request forces nothing, so the
  // third render is due to the notify alone.
  cx.run_until_parked();
  test_window(cx, window).simulate_request_frame();
  EXPECT_EQ(*renders, 3) << "the note's notify rendered the view that keeps it";
  EXPECT_EQ(frames_drawn(cx, window), 3u);
}

struct OtherNote {
  int value = 0;
};

// Asks for a note and an other note under one key while `ask` holds.
struct TwoNotesView {
  std::shared_ptr<bool> ask;
  // These handles keep the first entities alive, so a pair made later is compared with entities
  // that still exist.
  std::shared_ptr<std::vector<std::pair<Entity<Note>, Entity<OtherNote>>>> kept;
  Div render(Window& window, Context<TwoNotesView>& cx) {
    App& app = cx;
    if (*ask) {
      // Both lookups use the key "note" within one render; the type is what tells the two entries
      // apart.
      auto note = window.use_keyed_state<Note>(ElementId("note"), app, [](Window&, Context<Note>&) { return Note{}; });
      auto other = window.use_keyed_state<OtherNote>(ElementId("note"), app,
                                                     [](Window&, Context<OtherNote>&) { return OtherNote{}; });
      kept->emplace_back(note, other);
    }
    return div().size(size_of(10, 10));
  }
};

TEST(KeyedState, EachTypeUnderOneKeyKeepsItsEntityWhileAskedForAndAFrameWithoutItDropsIt) {
  TestAppContext cx;
  auto ask = std::make_shared<bool>(true);
  auto kept = std::make_shared<std::vector<std::pair<Entity<Note>, Entity<OtherNote>>>>();
  AnyWindowHandle window = open_view<TwoNotesView>(cx, [&](auto&) { return TwoNotesView{ask, kept}; });
  // The render is forced because changing `ask` does not notify anyone, and an unchanged view
  // would not be drawn again.
  auto frame = [&] { test_window(cx, window).simulate_request_frame({.must_present = false, .must_render = true}); };
  for (int i = 0; i < 4; ++i)
    frame();
  // A lower bound is enough: the loop below holds each recorded pair to the first one, however
  // many renders there were.
  ASSERT_GE(kept->size(), 4u);
  for (const auto& [note, other] : *kept) {
    EXPECT_EQ(note, kept->front().first);
    EXPECT_EQ(other, kept->front().second);
  }
  EXPECT_NE(kept->front().first.entity_id(), kept->front().second.entity_id());
  *ask = false;
  // This frame renders without looking up the key, so the state kept by the frame before it is not
  // carried on.
  frame();
  *ask = true;
  frame();
  // The last pair comes from the frame after the gap; both of its entities must be new.
  EXPECT_NE(kept->back().first, kept->front().first) << "made again after a frame that did not ask";
  EXPECT_NE(kept->back().second, kept->front().second);
}

// The invalidator counts every invalidation, during a draw too, but marks
// the window dirty and wakes the platform only outside a draw and only on
// the step from clean to dirty; `wake_platform` wakes it whatever the flag.
TEST(WindowInvalidation, CountsEveryInvalidationAndWakesThePlatformOnlyFromCleanToDirty) {
  TestAppContext cx;
  WindowInvalidator invalidator;
  int wakes = 0;
  invalidator.set_waker([&] {
    // Woken with the record released: it may be read again.
    static_cast<void>(invalidator.is_dirty());
    ++wakes;
  });
  const EntityId entity =
      cx.update([](App& app) { return app.new_entity<int>([](Context<int>&) { return 0; }).entity_id(); });
  cx.with_app([&](App& app) {
    // During a draw the call returns false and leaves the window clean, yet it still counts and
    // marks the view dirty.
    invalidator.set_phase(FramePhase::Paint);
    EXPECT_FALSE(invalidator.invalidate_view(entity, app));
    EXPECT_EQ(invalidator.invalidation_count(), 1u);
    EXPECT_FALSE(invalidator.is_dirty());
    EXPECT_TRUE(invalidator.is_view_dirty(entity));
    EXPECT_EQ(wakes, 0);
    invalidator.set_phase(FramePhase::None);
    // Two calls in a row raise the count from 1 to 3 but wake the platform once. Both return true,
    // so the result does not tell whether the flag has just changed.
    EXPECT_TRUE(invalidator.invalidate_view(entity, app));
    EXPECT_TRUE(invalidator.invalidate_view(entity, app));
    EXPECT_EQ(invalidator.invalidation_count(), 3u);
    EXPECT_TRUE(invalidator.is_dirty());
    EXPECT_EQ(wakes, 1);
  });
  // Setting the flag counts as an invalidation even when the window is dirty already; clearing it
  // further down leaves the count at 4.
  invalidator.set_dirty(true);
  EXPECT_EQ(invalidator.invalidation_count(), 4u);
  EXPECT_EQ(wakes, 1) << "dirty already";
  invalidator.set_dirty(false);
  EXPECT_EQ(invalidator.invalidation_count(), 4u);
  // The flag was cleared just before, so this is a step from clean to dirty again and brings the
  // second wake.
  invalidator.set_dirty(true);
  EXPECT_EQ(wakes, 2);
  invalidator.wake_platform();
  EXPECT_EQ(wakes, 3);
}

// The window hands the platform window's frame waker to its invalidator,
// and a change of the visual viewport or of the insets draws the window
// again, as does a next-frame callback, each waking the platform.
TEST(WindowInvalidation, TheViewportInsetsAndNextFrameCallbacksWakeThePlatformForAFrame) {
  TestAppContext cx;
  AnyWindowHandle window = open_view<testing::Blank>(cx, [](auto&) { return testing::Blank{}; });
  testing::TestWindow& platform = test_window(cx, window);
  platform.simulate_request_frame();
  const std::uint64_t drawn = frames_drawn(cx, window);
  // How often opening the window woke the platform is not fixed here, so the later counts are
  // measured from this value.
  const std::size_t woken = platform.wakes();
  EXPECT_GE(woken, 1u) << "the first refresh woke it";

  // The wake comes with the change itself, the draw with the request that follows.
  platform.simulate_visual_viewport_change();
  EXPECT_EQ(platform.wakes(), woken + 1);
  platform.simulate_request_frame();
  EXPECT_EQ(frames_drawn(cx, window), drawn + 1);

  platform.simulate_insets_change(WindowInsets{});
  EXPECT_EQ(platform.wakes(), woken + 2);
  platform.simulate_request_frame();
  EXPECT_EQ(frames_drawn(cx, window), drawn + 2);

  // The callback needs a frame request to run in, hence the wake, but it leaves the window clean,
  // so the draw count stays where it was.
  in_window(cx, window, [](Window& w, App&) { w.on_next_frame([](Window&, App&) {}); });
  EXPECT_EQ(platform.wakes(), woken + 3);
  platform.simulate_request_frame();
  EXPECT_EQ(frames_drawn(cx, window), drawn + 2) << "a callback alone draws nothing";
}

// While the machine runs hot (thermal level 2 or 3), forced frames of an
// active window are spaced 16.667 ms apart: one asked for 10 ms after the
// last waits (a frame is scheduled and the platform woken), one 17 ms after
// draws. At levels 0 and 1 both draw.
// Each request reads the thermal level before it draws; the read must not
// ask for a frame of its own, or a window at rest would draw once more.
TEST(FramePacing, ADrawnFrameLeavesAWindowAtRestWhateverTheThermalLevel) {
  for (ThermalState thermal : {ThermalState::Nominal, ThermalState::Critical}) {
    SCOPED_TRACE(static_cast<int>(thermal));
    TestAppContext cx;
    // Set before the window opens, so the very first frame request already reads this level.
    cx.platform()->set_thermal_state(thermal);
    AnyWindowHandle window = open_view<testing::Blank>(cx, [](auto&) { return testing::Blank{}; });
    testing::TestWindow& platform = test_window(cx, window);
    platform.simulate_request_frame();
    EXPECT_EQ(frames_drawn(cx, window), 1u);
    EXPECT_FALSE(platform.simulate_scheduled_frame()) << "the first frame asked for another";
    // The control for the checks around it: a refresh does schedule a frame, so the false results
    // mean that nothing was asked for.
    cx.update([&](App& app) { app.refresh_windows(); });
    EXPECT_TRUE(platform.simulate_scheduled_frame());
    EXPECT_EQ(frames_drawn(cx, window), 2u);
    EXPECT_FALSE(platform.simulate_scheduled_frame()) << "a refreshed frame asked for another";
  }
}

TEST(FramePacing, AHotMachineSpacesTheForcedFramesOfAnActiveWindow) {
  struct Case {
    ThermalState thermal;
    bool second_waits;
  };
  for (const Case& c : {Case{ThermalState::Nominal, false}, Case{ThermalState::Fair, false},
                        Case{ThermalState::Serious, true}, Case{ThermalState::Critical, true}}) {
    SCOPED_TRACE(static_cast<int>(c.thermal));
    TestAppContext cx;
    AnyWindowHandle window = open_view<testing::Blank>(cx, [](auto&) { return testing::Blank{}; });
    testing::TestWindow& platform = test_window(cx, window);
    // The spacing applies to an active window, so the window is made active before any frame is
    // timed.
    platform.simulate_active_status_change(true);
    platform.simulate_request_frame();
    cx.platform()->set_thermal_state(c.thermal);
    const RequestFrameOptions forced{.must_present = false, .must_render = true};
    // 20 ms is more than the spacing of 16.667 ms, so this forced frame draws at all four levels
    // and becomes the frame the next one is measured from.
    cx.advance_clock(std::chrono::milliseconds(20));
    platform.simulate_request_frame(forced);
    const std::uint64_t drawn = frames_drawn(cx, window);
    const std::size_t scheduled = platform.scheduled_frames();
    const std::size_t woken = platform.wakes();
    // 10 ms is less than the spacing, so at Serious and Critical the second forced frame is put
    // off.
    cx.advance_clock(std::chrono::milliseconds(10));
    platform.simulate_request_frame(forced);
    EXPECT_EQ(frames_drawn(cx, window), c.second_waits ? drawn : drawn + 1);
    if (c.second_waits) {
      EXPECT_EQ(platform.scheduled_frames(), scheduled + 1);
      EXPECT_EQ(platform.wakes(), woken + 1);
      // 10 + 7 = 17 ms since the last drawn frame, just past the spacing.
      cx.advance_clock(std::chrono::milliseconds(7));
      // This request forces nothing by itself. It draws because the forced render that was put off
      // is remembered.
      platform.simulate_request_frame();
      EXPECT_EQ(frames_drawn(cx, window), drawn + 1) << "the waiting render is carried to the next request";
    }
  }
}

// The frame-duration line shows a duration in the largest unit in which it
// is at least one, with the digits of the rest that are not trailing zeros.
TEST(FrameMeasurements, DurationsShowTheirUnit) {
  // 16'667'000 ns loses its trailing zeros and becomes 16.667ms, while 1'000'001 ns keeps the
  // zeros inside its fraction as 1.000001ms. A negative duration is shown as zero.
  const std::pair<Duration, std::string_view> cases[] = {
      {std::chrono::nanoseconds(16'667'000), "16.667ms"}, {std::chrono::milliseconds(1), "1ms"},
      {std::chrono::nanoseconds(1'500'000'000), "1.5s"},  {std::chrono::seconds(2), "2s"},
      {std::chrono::nanoseconds(750), "750ns"},           {std::chrono::nanoseconds(12'345), "12.345µs"},
      {std::chrono::nanoseconds(1'000'001), "1.000001ms"}, {Duration(0), "0ns"},
      {std::chrono::nanoseconds(-5), "0ns"},
  };
  for (const auto& [duration, text] : cases)
    EXPECT_EQ(debug_duration(duration), text) << duration.count();
}

}  // namespace
}  // namespace fendrel
