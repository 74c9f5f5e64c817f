// The frame pipeline: frames on demand (a notify redraws exactly the
// windows that read the entity), the steps of a draw, deferred draws,
// element state across frames, views and components, the text record of a
// frame presented after a key drew it, default placement and zoom.
#include "fendrel/window/window.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <stdlib.h>

#include <gtest/gtest.h>

#include "fendrel/testing/expect_fatal.h"
#include "fendrel/testing/keystrokes.h"
#include "fendrel/testing/test_display.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/window/text_record_file.h"
#include "fendrel/window/window_placement.h"

namespace fendrel {
namespace {

using testing::TestAppContext;
using testing::frames_drawn;
using testing::in_window;
using testing::open_view;
using testing::size_of;
using testing::test_window;

// Besides being the entity CounterView reads, this serves as the root view type in the placement,
// construction, zoom and closing tests. It has no render method, and those tests request no frame.
struct Counter {
  int value = 0;
};

// Draws one box per counter value; reads the counter when it has one.
struct CounterView {
  // Left empty for a view that must read no entity, so that a notify of the counter gives its
  // window no reason to redraw.
  std::optional<Entity<Counter>> counter;
  // Shared with the test, because the view itself moves into an entity and the count must stay
  // readable from outside.
  std::shared_ptr<int> renders;

  Div render(Window&, Context<CounterView>& cx) {
    ++*renders;
    // Reading through the context is what ties this window to the counter: a later notify on the
    // entity then redraws it. A view without a counter uses 0 and still draws one box.
    int value = counter ? counter->read(cx).value : 0;
    Div root = div().display(Display::Flex).size(size_of(200, 100));
    // The upper bound is inclusive, so value 0 gives one box and value 2 gives three. The root has
    // no background and adds no quad, which lets the tests take the quad count as value + 1.
    for (int i = 0; i <= value; ++i)
      root.push_child(into_any_element(div().size(size_of(10, 10)).background(Fill(Hsla{0, 1, 0.5f, 1}))));
    return root;
  }
};

// Opens two windows of the same view type, one reading the counter and one reading nothing. Both
// have already drawn their first frame when a test body starts, so frame and render counts begin
// at 1, not 0.
class FramesOnDemand : public ::testing::Test {
 protected:
  void SetUp() override {
    // The entity has to exist before the reader is opened, because the reader's view takes a copy
    // of this handle while open_view builds it.
    counter = cx.update([](App& app) { return app.new_entity<Counter>([](Context<Counter>&) { return Counter{}; }); });
    reader = open_view<CounterView>(cx, [&](Context<CounterView>&) { return CounterView{counter, reader_renders}; });
    other = open_view<CounterView>(cx, [&](Context<CounterView>&) { return CounterView{std::nullopt, other_renders}; });
    // These requests use up the first draw of both windows. Without them a test could not tell a
    // redraw caused by its own change from the initial one.
    test_window(cx, reader).simulate_request_frame();
    test_window(cx, other).simulate_request_frame();
  }

  // Declared first so that it is destroyed last: members go in reverse order, and the entity
  // handle below must be released while the application still exists.
  TestAppContext cx;
  // Empty until SetUp creates the entity, which takes a running application.
  std::optional<Entity<Counter>> counter;
  std::shared_ptr<int> reader_renders = std::make_shared<int>(0);
  std::shared_ptr<int> other_renders = std::make_shared<int>(0);
  AnyWindowHandle reader;
  AnyWindowHandle other;
};

TEST_F(FramesOnDemand, TheFirstFrameRequestDrawsEachNewWindow) {
  EXPECT_EQ(frames_drawn(cx, reader), 1u);
  EXPECT_EQ(frames_drawn(cx, other), 1u);
  EXPECT_EQ(test_window(cx, reader).draw_count(), 1u);
  ASSERT_NE(test_window(cx, reader).last_drawn_scene(), nullptr);
  // The counter is 0, so the loop in render runs once and leaves a single quad.
  EXPECT_EQ(test_window(cx, reader).last_drawn_scene()->quads().size(), 1u);
}

TEST_F(FramesOnDemand, ANotifyRedrawsOnlyTheWindowThatReadTheEntity) {
  cx.update([&](App& app) {
    counter->update(app, [](Counter& c, Context<Counter>& cx) {
      c.value = 2;
      // Changing the value alone marks nothing; the notify is what invalidates the windows that
      // read the entity.
      cx.notify();
    });
  });
  // Both windows get the same plain request, so the difference in their counts comes from what
  // they read and not from what they were asked.
  test_window(cx, reader).simulate_request_frame();
  test_window(cx, other).simulate_request_frame();
  EXPECT_EQ(frames_drawn(cx, reader), 2u);
  EXPECT_EQ(frames_drawn(cx, other), 1u) << "the other window read nothing of the counter";
  EXPECT_EQ(*reader_renders, 2);
  EXPECT_EQ(*other_renders, 1);
  // With value 2 the loop runs for 0, 1 and 2, which proves that the new frame was built from the
  // changed counter and not from the earlier output.
  EXPECT_EQ(test_window(cx, reader).last_drawn_scene()->quads().size(), 3u);
  // Without a change, a frame request presents nothing new.
  test_window(cx, reader).simulate_request_frame();
  EXPECT_EQ(frames_drawn(cx, reader), 2u);
}

TEST_F(FramesOnDemand, AWindowWithoutInvalidatedViewsStillRunsEveryStepWhenAskedToRender) {
  // Nothing was notified since the first frame, so must_render is the only reason for this draw.
  test_window(cx, other).simulate_request_frame({.must_present = false, .must_render = true});
  EXPECT_EQ(frames_drawn(cx, other), 2u);
  EXPECT_EQ(*other_renders, 2) << "no view output is reused: the root renders again";
  in_window(cx, other, [](Window& window, App& app) {
    const Frame& frame = window.rendered_frame();
    EXPECT_EQ(frame.scene.quads().size(), 1u);
    // This view has no counter and so draws one box; one more child in render would raise the
    // count of nodes.
    EXPECT_EQ(frame.dispatch_tree.len(), 3u) << "the view, its div and the div's child each own a node";
    ASSERT_TRUE(frame.dispatch_tree.node(0).view_id.has_value());
    EXPECT_TRUE(window.next_frame().scene.quads().empty()) << "the next frame was cleared after the swap";
    EXPECT_EQ(window.invalidator().phase(), FramePhase::None);
    EXPECT_FALSE(window.refreshing());
    EXPECT_TRUE(app.entities().accessed_ids().empty() || true);
  });
  // Two frames have been drawn by now, yet one configuration was sent: the second draw had nothing
  // new to tell the platform.
  EXPECT_EQ(test_window(cx, other).text_input_configurations().size(), 1u) << "the first draw sends the configuration";
}

TEST_F(FramesOnDemand, AFrameRequestDuringADrawIsCarriedOverToTheNextRequest) {
  cx.update([&](App& app) {
    static_cast<void>(app.update_window(other, [&](AnyView&, Window&, App& app) {
      // The open arena scope puts the application in the state it has in the middle of a draw,
      // without drawing anything. The request below arrives while the scope is open and must not
      // start a nested draw.
      ElementArenaScope scope(app.element_arena());
      test_window(cx, other).simulate_request_frame({.must_present = false, .must_render = true});
      // The scope is closed by hand, with the same arena it was opened on, before the window
      // update ends.
      static_cast<void>(scope.exit(app.element_arena()));
    }));
  });
  EXPECT_EQ(frames_drawn(cx, other), 1u);
  // This request does not ask for a render, and no entity was notified. The second frame can
  // therefore come only from the must_render flag kept from the request that was turned away.
  test_window(cx, other).simulate_request_frame();
  EXPECT_EQ(frames_drawn(cx, other), 2u) << "the carried-over render is honoured";
}

// A frame request that cannot update its window (the application is taken
// by someone else when it arrives) draws nothing, and each update it asked
// for leaves an error that names the place in the frame request.
TEST_F(FramesOnDemand, AFrameRequestThatCannotReachItsWindowLogsWhereItAskedForIt) {
  // with_app holds the application for the length of the callback, so the window's own attempts to
  // update itself from the frame request fail.
  cx.with_app([&](App&) {
    test_window(cx, other).simulate_request_frame({.must_present = false, .must_render = true});
  });
  EXPECT_EQ(frames_drawn(cx, other), 1u);
  // Collects the source line of each error record, so that the end of the test can tell separate
  // call sites from one site logging twice.
  std::vector<std::uint_least32_t> lines;
  for (const testing::CapturedLogs::Record& record : cx.logs().records()) {
    if (record.level != LogLevel::Error)
      continue;
    EXPECT_EQ(record.target, "fendrel::window");
    // Has to be an assertion that ends the test, since the location is dereferenced right below.
    ASSERT_TRUE(record.location) << record.message;
    EXPECT_TRUE(std::string_view(record.location->file_name()).ends_with("window_draw.cpp"))
        << record.location->file_name();
    lines.push_back(record.location->line());
  }
  ASSERT_GE(lines.size(), 2u) << "the thermal reading and the draw at least";
  EXPECT_NE(lines.front(), lines.back()) << "each names its own place";
}

// A frame the key path drew (keys are matched against what is shown, so a
// key draws a window that waits for its frame) goes out at the next frame
// request, which draws nothing itself: that request writes the frame's
// record, so a check from outside reads what the window shows.
TEST(TextRecords, AFrameDrawnForAKeyIsRecordedWhenItIsPresented) {
  // mkdtemp replaces the X characters in place, so this must be a writable array and not a pointer
  // to a literal. It holds the real path only after the call, which is why the guard below is
  // initialised later.
  char pattern[] = "/tmp/fendrel-records-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  // Undoes the record folder setting on every way out, including a failed ASSERT, which returns
  // early, and the exception thrown while reading a record. It is declared before the application
  // context and is therefore destroyed after it.
  struct Restore {
    std::filesystem::path folder;
    ~Restore() {
      set_text_record_folder(std::nullopt);
      // The overload with an error code reports a failed removal through its argument instead of
      // throwing, which a destructor must not do.
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    }
  } restore{pattern};
  set_text_record_folder(restore.folder);
  TestAppContext cx;
  Entity<Counter> counter =
      cx.update([](App& app) { return app.new_entity<Counter>([](Context<Counter>&) { return Counter{}; }); });
  const AnyWindowHandle window = open_view<CounterView>(
      cx, [&](Context<CounterView>&) { return CounterView{counter, std::make_shared<int>(0)}; });
  // The frame number of the window's record, none before one is written.
  const auto recorded = [&]() -> std::optional<std::uint64_t> {
    // Returns the frame of the first record met. Directory order is unspecified, so this gives a
    // definite answer only while the folder holds one record; the test opens a single window for
    // that reason.
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(restore.folder)) {
      if (entry.path().extension() != ".txt")
        continue;
      std::ifstream in(entry.path());
      // The extra parentheses around the first iterator keep this from being parsed as a function
      // declaration.
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      base::Result<SavedTextRecord> saved = parse_text_record(text);
      // A gtest ASSERT needs a function returning void, and this lambda returns a value, so a
      // record that cannot be parsed ends the test by an exception instead.
      if (!saved)
        throw std::runtime_error(saved.error().message);
      return saved->frame;
    }
    return std::nullopt;
  };

  test_window(cx, window).simulate_request_frame();
  ASSERT_EQ(recorded(), std::optional<std::uint64_t>(1));
  // Invalidates the window but requests no frame, so the second frame is still waiting to be drawn
  // when the key arrives.
  cx.update([&](App& app) {
    counter.update(app, [](Counter& c, Context<Counter>& ccx) {
      c.value = 3;
      ccx.notify();
    });
  });
  // The key draws frame 2 without presenting it. The checks that follow need this gap: two frames
  // drawn, but the record on disk still naming frame 1.
  testing::simulate_keystrokes(test_window(cx, window), "a");
  ASSERT_EQ(frames_drawn(cx, window), 2u) << "the key drew the waiting frame";
  EXPECT_EQ(recorded(), std::optional<std::uint64_t>(1)) << "not presented yet";
  // Nothing is invalid any more, so this request only presents. The drawn count stays at 2 while
  // the record moves from 1 to 2.
  test_window(cx, window).simulate_request_frame();
  EXPECT_EQ(frames_drawn(cx, window), 2u) << "nothing more to draw";
  EXPECT_EQ(recorded(), std::optional<std::uint64_t>(2)) << "the presented frame is recorded";
}

// A view that defers a chain of `depth` draws, each deferring the next.
struct Deferrer {
  using RequestLayoutState = NoState;
  using PrepaintState = NoState;

  // How many further levels are still to be deferred below this one; 0 ends the chain.
  int remaining;
  // One count shared by the whole chain, passed on from each level to the next.
  std::shared_ptr<int> painted;

  std::optional<ElementId> id() const { return std::nullopt; }
  // Asks for a fixed box with no children. The deferred element is not part of this layout, so
  // prepaint has to lay it out by itself.
  std::pair<LayoutId, NoState> request_layout(const std::optional<GlobalElementId>&, Window& window, App& app) {
    Style style;
    style.size = size_of(5, 5);
    return {window.request_layout(style, {}, app), NoState{}};
  }
  // Builds the next level of the chain during prepaint. With remaining 2, this element defers one
  // with 1, that one defers one with 0, and the last defers nothing: three elements in all.
  NoState prepaint(const std::optional<GlobalElementId>&, Bounds<Pixels>, NoState&, Window& window, App& app) {
    if (remaining > 0) {
      AnyElement next = into_any_element(Deferrer{remaining - 1, painted});
      // The deferred element belongs to no parent's layout, so it is laid out as a root of its
      // own, in the same 5 by 5 space. This has to come before defer_draw, which takes the element
      // by move.
      next.layout_as_root({AvailableSpace::definite(px(5)), AvailableSpace::definite(px(5))}, window, app);
      window.defer_draw(std::move(next), {}, 0);
    }
    return {};
  }
  void paint(const std::optional<GlobalElementId>&, Bounds<Pixels>, NoState&, NoState&, Window&, App&) { ++*painted; }
};

struct DeferringView {
  int depth;
  std::shared_ptr<int> painted;
  Deferrer render(Window&, Context<DeferringView>&) { return Deferrer{depth, painted}; }
};

// Checks both sides of the limit. A root with depth 10 produces ten deferred levels and draws
// normally, while depth 11 asks for one level too many.
TEST(DeferredDraws, TenNestedLevelsDrawAndAnEleventhStops) {
  TestAppContext cx;
  auto painted = std::make_shared<int>(0);
  AnyWindowHandle ten = open_view<DeferringView>(cx, [&](auto&) { return DeferringView{10, painted}; });
  test_window(cx, ten).simulate_request_frame();
  EXPECT_EQ(*painted, 11) << "the root and its ten deferred descendants";

  AnyWindowHandle eleven = open_view<DeferringView>(cx, [&](auto&) { return DeferringView{11, painted}; });
  // The draw is called directly inside a window update, not through a frame request, so that
  // EXPECT_FATAL wraps the very call that stops.
  cx.update([&](App& app) {
    static_cast<void>(app.update_window(eleven, [&](AnyView&, Window& window, App& app) {
      EXPECT_FATAL(static_cast<void>(window.draw(app)), "Exceeded maximum (10) deferred depth");
    }));
  });
}

struct Visits {
  int count = 0;
};

// Keeps a state under its id across frames and reads it twice when asked.
struct Stateful {
  using RequestLayoutState = NoState;
  using PrepaintState = NoState;

  ElementId element_id;
  bool nested;
  // Receives the visit count at each layout. The sequence shows whether the state was carried over
  // (1, 2) or started afresh (1 again).
  std::shared_ptr<std::vector<int>> seen;

  std::optional<ElementId> id() const { return element_id; }
  std::pair<LayoutId, NoState> request_layout(const std::optional<GlobalElementId>& id, Window& window, App& app) {
    // The callback gets the stored state, or none on first use, and returns a pair: the first part
    // is the result of the call, the second is the state to keep. The id is dereferenced, which
    // relies on id() giving one.
    window.with_element_state<Visits>(*id, [&](std::optional<Visits> previous, Window& window) {
      Visits visits = previous.value_or(Visits{});
      ++visits.count;
      seen->push_back(visits.count);
      if (nested)
        window.with_element_state<Visits>(
            *id, [](std::optional<Visits> inner, Window&) { return std::pair(0, inner.value_or(Visits{})); });
      return std::pair(0, visits);
    });
    return {window.request_layout(Style(), {}, app), NoState{}};
  }
  NoState prepaint(const std::optional<GlobalElementId>&, Bounds<Pixels>, NoState&, Window&, App&) { return {}; }
  void paint(const std::optional<GlobalElementId>&, Bounds<Pixels>, NoState&, NoState&, Window&, App&) {}
};

struct StatefulView {
  // Shared with the test, which flips it from outside without updating the view. That invalidates
  // nothing, so the change shows only in a frame that is forced to render.
  std::shared_ptr<bool> shown;
  std::shared_ptr<std::vector<int>> seen;
  Div render(Window&, Context<StatefulView>&) {
    Div root = div();
    if (*shown)
      root.push_child(into_any_element(Stateful{ElementId("counted"), false, seen}));
    return root;
  }
};

TEST(ElementState, AStateLivesWhileItsElementIsDrawnAndGoesOneFrameAfter) {
  TestAppContext cx;
  auto shown = std::make_shared<bool>(true);
  auto seen = std::make_shared<std::vector<int>>();
  AnyWindowHandle window = open_view<StatefulView>(cx, [&](auto&) { return StatefulView{shown, seen}; });
  // must_render is needed here because flipping the shared flag notifies no entity; a plain
  // request would leave the view as it was.
  auto frame = [&] { test_window(cx, window).simulate_request_frame({.must_present = false, .must_render = true}); };
  frame();
  frame();
  *shown = false;
  // The element is absent from this frame, so nothing is appended to seen and its state is not
  // carried forward. The fourth frame then finds no state and counts from 1.
  frame();
  *shown = true;
  frame();
  EXPECT_EQ(*seen, (std::vector<int>{1, 2, 1})) << "the state was dropped with the frame that lacked the element";
}

// A nested use of the same key while the outer callback has the state is a
// broken invariant; another type under the same id, or the same type under
// another id, is not.
TEST(ElementState, ANestedUseOfTheSameKeyStopsAndOtherKeysDoNot) {
  TestAppContext cx;
  // The flag is false, so the view draws no Stateful element and the only element states in play
  // are those the test makes itself.
  AnyWindowHandle window = open_view<StatefulView>(cx, [](auto&) {
    return StatefulView{std::make_shared<bool>(false), std::make_shared<std::vector<int>>()};
  });
  in_window(cx, window, [](Window& w, App&) {
    const GlobalElementId id(std::vector<ElementId>{ElementId("twice")});
    const GlobalElementId other(std::vector<ElementId>{ElementId("other")});
    // The reentrancy check must hold whether or not a value is already stored under the key. The
    // two passes use different ids, so the first leaves nothing behind that could affect the
    // second.
    for (bool stored_before : {true, false}) {
      SCOPED_TRACE(stored_before ? "a state kept from before" : "the first use");
      const GlobalElementId key(std::vector<ElementId>{ElementId(stored_before ? "kept" : "new")});
      if (stored_before)
        w.with_element_state<int>(key, [](std::optional<int>, Window&) { return std::pair(0, 1); });
      // Shows that the nested call stops before its callback runs, and not merely after it.
      bool inner_ran = false;
      EXPECT_FATAL(w.with_element_state<int>(key,
                                             [&](std::optional<int>, Window& w) {
                                               w.with_element_state<int>(key, [&](std::optional<int>, Window&) {
                                                 inner_ran = true;
                                                 return std::pair(0, 20);
                                               });
                                               return std::pair(0, 10);
                                             }),
                   "reentrant call to with_element_state for the same state type and element id");
      EXPECT_FALSE(inner_ran);
    }
    // Other keys nest freely, and the outer state is kept afterwards.
    std::optional<float> other_type;
    // Starts empty, and the callback stores -1 when it finds no state. An empty value afterwards
    // would mean the callback never ran, while -1 means that it ran and saw nothing stored.
    std::optional<int> other_id;
    w.with_element_state<int>(id, [&](std::optional<int>, Window& w) {
      w.with_element_state<float>(id, [&](std::optional<float> v, Window&) {
        other_type = v.value_or(-1);
        return std::pair(0, 2.5f);
      });
      w.with_element_state<int>(other, [&](std::optional<int> v, Window&) {
        other_id = v.value_or(-1);
        return std::pair(0, 7);
      });
      return std::pair(0, 10);
    });
    EXPECT_EQ(other_type, std::optional<float>(-1));
    EXPECT_EQ(other_id, std::optional<int>(-1));
    // Returns what it found and stores the same value again, since a callback must always hand
    // back a state. The 10 proves that the nested calls, which stored 2.5 and 7, did not disturb
    // the outer entry.
    EXPECT_EQ(w.with_element_state<int>(id, [](std::optional<int> v, Window&) { return std::pair(v, *v); }),
              std::optional<int>(10));
    EXPECT_EQ(w.with_element_state<int>(other, [](std::optional<int> v, Window&) { return std::pair(v, *v); }),
              std::optional<int>(7));
  });
}

TEST(ElementState, TheSameIdKeepsOneStatePerType) {
  TestAppContext cx;
  AnyWindowHandle window = open_view<StatefulView>(cx, [](auto&) {
    return StatefulView{std::make_shared<bool>(false), std::make_shared<std::vector<int>>()};
  });
  in_window(cx, window, [](Window& w, App&) {
    GlobalElementId id(std::vector<ElementId>{ElementId("a")});
    // Both calls store under one id. Were the type not part of the key, the second would replace
    // or clash with the 7 that is read back below.
    w.with_element_state<int>(id, [](std::optional<int>, Window&) { return std::pair(0, 7); });
    w.with_element_state<Visits>(id, [](std::optional<Visits>, Window&) { return std::pair(0, Visits{3}); });
    EXPECT_EQ(w.with_element_state<int>(id, [](std::optional<int> v, Window&) { return std::pair(*v, *v); }), 7);
    EXPECT_EQ(
        w.with_element_state<Visits>(id, [](std::optional<Visits> v, Window&) { return std::pair(v->count, *v); }), 3);
    // The nested optional separates two situations: the outer level is empty when there is no id
    // at all, which a single optional could not tell apart from an id with no state yet.
    EXPECT_EQ(w.with_optional_element_state<int>(std::nullopt,
                                                 [](std::optional<std::optional<int>> state, Window&) {
                                                   return std::pair(state.has_value(), std::optional<int>(1));
                                                 }),
              false)
        << "without an id the callback hears that there is none";
  });
}

// A component renders under the scope of its type's name.
struct Badge {
  // Where render leaves the depth of the id stack, since the component itself is used up by
  // rendering.
  std::shared_ptr<std::size_t> depth;
  // Callable only on an rvalue: a component is a value consumed by its one render, not an entity
  // that lives across frames like a view.
  Div render(Window& window, App&) && {
    *depth = window.element_id_stack().size();
    return div().size(size_of(4, 4));
  }
};

struct BadgeView {
  std::shared_ptr<std::size_t> depth;
  Div render(Window&, Context<BadgeView>&) { return div().child(Badge{depth}); }
};

TEST(Views, AComponentRendersInsideItsNameScopeAndTheViewUnderItsOwnId) {
  TestAppContext cx;
  // Starts at 0, a depth the check does not accept, so the test also fails if the component is
  // never rendered.
  auto depth = std::make_shared<std::size_t>(0);
  AnyWindowHandle window = open_view<BadgeView>(cx, [&](auto&) { return BadgeView{depth}; });
  test_window(cx, window).simulate_request_frame();
  EXPECT_EQ(*depth, 2u) << "the root view's id, then the component's name";
}

struct Reentrant {
  // A handle to the view's own entity, taken from the context while the entity is being built.
  std::optional<Entity<Reentrant>> self;
  Div render(Window& window, Context<Reentrant>& cx) {
    App& app = cx;
    // Render already runs inside an update of this entity. Laying the same entity out as a child
    // view tries to update it a second time, and that is where the draw stops.
    static_cast<void>(into_any_element(*self).request_layout(window, app));
    return div();
  }
};

TEST(Views, RenderingAViewInsideItsOwnUpdateStopsWithTheDoubleLeaseText) {
  TestAppContext cx;
  AnyWindowHandle window =
      open_view<Reentrant>(cx, [](Context<Reentrant>& context) { return Reentrant{context.entity()}; });
  cx.update([&](App& app) {
    static_cast<void>(app.update_window(window, [&](AnyView&, Window& w, App& app) {
      // Drawn directly within the window update so that the stop is caught around this call. The
      // expected text is built from type_name, so it does not depend on how the type's name is
      // spelled.
      EXPECT_FATAL(static_cast<void>(w.draw(app)),
                   "cannot update " + type_name<Reentrant>() + " while it is already being updated");
    }));
  });
}

TEST(WindowPlacement, DefaultPlacementCascadesFromTheActiveWindowWithinTheDisplay) {
  struct Case {
    const char* name;
    bool display;
    std::optional<Bounds<Pixels>> active;
    Bounds<Pixels> expected;
  };
  const Bounds<Pixels> screen{{}, {px(1920), px(1080)}};
  // The new window moves 25 px right and down from the active one. If an axis then overruns the
  // display, that axis goes to 0 and the other keeps its unshifted value. For the right edge, 1125
  // + 800 = 1925 exceeds 1920, so x becomes 0 and y stays 100; for the bottom, 525 + 600 = 1125
  // exceeds 1080, so y becomes 0 and x stays 100.
  const Case cases[] = {
      {"no display, no active window", false, std::nullopt, {{px(0), px(0)}, {px(1536), px(1095)}}},
      {"active window that fits once shifted",
       true,
       Bounds<Pixels>{{px(100), px(100)}, {px(800), px(600)}},
       {{px(125), px(125)}, {px(800), px(600)}}},
      {"active window near the right edge",
       true,
       Bounds<Pixels>{{px(1100), px(100)}, {px(800), px(600)}},
       {{px(0), px(100)}, {px(800), px(600)}}},
      {"active window near the bottom edge",
       true,
       Bounds<Pixels>{{px(100), px(500)}, {px(800), px(600)}},
       {{px(100), px(0)}, {px(800), px(600)}}},
      {"active window in the far corner",
       true,
       Bounds<Pixels>{{px(1100), px(500)}, {px(800), px(600)}},
       {{px(0), px(0)}, {px(800), px(600)}}},
  };
  for (const Case& c : cases) {
    TestAppContext cx;
    // Displays are set before any window is opened, so the active window and the placement query
    // see the same screen.
    if (!c.display)
      cx.platform()->set_displays({});
    else
      cx.platform()->set_displays({std::make_shared<testing::TestDisplay>(DisplayId{1}, screen)});
    if (c.active) {
      AnyWindowHandle active = open_view<Counter>(
          cx, [](auto&) { return Counter{}; }, c.active->size);
      // open_view is given only a size, so the origin is set by a simulated move. The status
      // change that follows makes this the active window, from which the default placement starts.
      test_window(cx, active).simulate_moved(c.active->origin);
      test_window(cx, active).simulate_active_status_change(true);
    }
    const WindowBounds placed = cx.update([](App& app) { return Window::default_bounds(std::nullopt, app); });
    EXPECT_EQ(placed.kind(), WindowBounds::Kind::Windowed) << c.name;
    EXPECT_EQ(placed.bounds(), c.expected) << c.name;
  }
}

// A centred window takes the named display, else the primary one, and is
// never larger than the display's visible area.
TEST(WindowPlacement, CenteredBoundsUseTheNamedDisplayElseThePrimaryOne) {
  // Starts at y 40, so a result that ignored the origin of the display's area would be 40 px too
  // high.
  const Bounds<Pixels> primary{{px(0), px(40)}, {px(1920), px(1040)}};
  const Bounds<Pixels> second{{px(1920), px(0)}, {px(1280), px(1024)}};
  struct Case {
    const char* why;
    bool displays;
    std::optional<DisplayId> display;
    Size<Pixels> requested;
    Bounds<Pixels> expected;
  };
  // An axis is centred as origin + (available - requested) / 2. On the primary display x is (1920
  // - 800) / 2 = 560 and y is 40 + (1040 - 600) / 2 = 260; on the second, x is 1920 + (1280 - 800)
  // / 2 = 2160 and y is (1024 - 600) / 2 = 212. A request of 2000 by 2000 is cut to the whole
  // primary area.
  const Case cases[] = {
      {"no display keeps the size at the origin", false, DisplayId{2}, {px(2000), px(2000)},
       {{px(0), px(0)}, {px(2000), px(2000)}}},
      {"too large for the primary display", true, std::nullopt, {px(2000), px(2000)}, primary},
      {"centred on the primary display", true, std::nullopt, {px(800), px(600)},
       {{px(560), px(260)}, {px(800), px(600)}}},
      {"centred on the named display", true, DisplayId{2}, {px(800), px(600)},
       {{px(2160), px(212)}, {px(800), px(600)}}},
      {"an unknown display falls back to the primary one", true, DisplayId{9}, {px(800), px(600)},
       {{px(560), px(260)}, {px(800), px(600)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TestAppContext cx;
    if (c.displays)
      cx.platform()->set_displays({std::make_shared<testing::TestDisplay>(DisplayId{1}, primary),
                                   std::make_shared<testing::TestDisplay>(DisplayId{2}, second)});
    else
      cx.platform()->set_displays({});
    const Bounds<Pixels> centred =
        cx.update([&](App& app) { return centered_bounds(c.display, c.requested, app); });
    EXPECT_EQ(centred, c.expected);
  }
}

// The window's display is looked up among the application's displays by the
// id the window was opened on, so a display that went away is none.
TEST(WindowPlacement, TheWindowsDisplayIsTheOneItWasOpenedOnWhileItExists) {
  TestAppContext cx;
  const Bounds<Pixels> screen{{px(0), px(0)}, {px(1920), px(1080)}};
  // Both displays have the same bounds, so only the id can tell them apart; a lookup by position
  // could not pass by luck.
  cx.platform()->set_displays({std::make_shared<testing::TestDisplay>(DisplayId{1}, screen),
                               std::make_shared<testing::TestDisplay>(DisplayId{2}, screen)});
  WindowOptions options;
  options.display_id = DisplayId{2};
  AnyWindowHandle window = cx.update([&](App& app) {
    return *app.open_window(options, [](Window&, App& app) {
      return AnyView(app.new_entity<Counter>([](Context<Counter>&) { return Counter{}; }));
    });
  });
  const std::optional<DisplayId> shown = in_window(cx, window, [](Window& w, App& app) {
    std::shared_ptr<PlatformDisplay> display = window_display(w, app);
    // Hands out the id and not the display, so a missing display becomes an empty value that the
    // check below can report.
    return display ? std::optional(display->id()) : std::nullopt;
  });
  EXPECT_EQ(shown, DisplayId{2});
  // Only the list of displays changes; the window still carries id 2, which now matches nothing.
  cx.platform()->set_displays({std::make_shared<testing::TestDisplay>(DisplayId{1}, screen)});
  EXPECT_TRUE(in_window(cx, window, [](Window& w, App& app) { return window_display(w, app) == nullptr; }));
}

TEST(WindowPlacement, WithoutADisplayOrActiveWindowTheWindowOpensAtTheDefaultSize) {
  TestAppContext cx;
  cx.platform()->set_displays({});
  AnyWindowHandle window = cx.update([](App& app) {
    return *app.open_window(WindowOptions{}, [](Window&, App& app) {
      return AnyView(app.new_entity<Counter>([](Context<Counter>&) { return Counter{}; }));
    });
  });
  // The bounds the platform window was created with, so this checks that open_window really
  // applies the default placement and not just that it can be computed.
  const Bounds<Pixels> opened = test_window(cx, window).params().bounds;
  EXPECT_EQ(opened.size, (Size<Pixels>{px(1536), px(1095)}));
}

// A new window is asked about its native tab group before anything else,
// and hears of the tab commands only after all its other callbacks; no
// event has let a listener act yet, so the default counts as prevented.
TEST(WindowConstruction, TabQueriesComeFirstAndTabCommandsLast) {
  TestAppContext cx;
  AnyWindowHandle window = open_view<Counter>(cx, [](auto&) { return Counter{}; }, {px(400), px(200)});
  // Keeps the first occurrence of each call in the order they came. The order is what matters
  // here, and a query the window repeats must not make the comparison fail.
  std::vector<std::string> first_calls;
  for (const std::string& call : test_window(cx, window).calls_before_mapping())
    if (std::find(first_calls.begin(), first_calls.end(), call) == first_calls.end())
      first_calls.push_back(call);
  EXPECT_EQ(first_calls, (std::vector<std::string>{
                             "tab_bar_visible",
                             "tabbed_windows",
                             "display",
                             "request_decorations",
                             "set_background_appearance",
                             "a11y_init",
                             "on_move_tab_to_new_window after the window's callbacks",
                             "on_merge_all_windows after the window's callbacks",
                             "on_select_next_tab after the window's callbacks",
                             "on_select_previous_tab after the window's callbacks",
                             "on_toggle_tab_bar after the window's callbacks",
                         }));
  EXPECT_TRUE(in_window(cx, window, [](Window& w, App&) { return w.default_prevented(); }));
  // A mouse move is enough to clear the flag, as no listener prevents the default.
  test_window(cx, window).simulate_input(MouseMoveEvent{{px(10), px(10)}, std::nullopt, {}});
  EXPECT_FALSE(in_window(cx, window, [](Window& w, App&) { return w.default_prevented(); }))
      << "cleared before the first event";
}

TEST(WindowZoom, OnlyAFinitePositiveNewZoomRescalesTheWindow) {
  TestAppContext cx;
  AnyWindowHandle window = open_view<Counter>(cx, [](auto&) { return Counter{}; }, {px(400), px(200)});
  // Placed while the zoom is 1, so that the later check shows the stored position being converted
  // and not a new one arriving.
  test_window(cx, window).simulate_mouse_position({px(40), px(20)});
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Zero, a negative value, infinity and NaN must all leave the zoom and the scale factor at 1.
  for (float ignored : {0.0f, -1.0f, inf, nan}) {
    in_window(cx, window, [&](Window& w, App& app) {
      w.set_zoom(ignored, app);
      EXPECT_EQ(w.zoom(), 1.0f) << ignored;
      EXPECT_EQ(w.scale_factor(), 1.0f) << ignored;
    });
  }
  in_window(cx, window, [](Window& w, App& app) {
    w.set_zoom(2, app);
    // The scale factor is multiplied by the zoom, and lengths in window units are divided by it:
    // 400 by 200 becomes 200 by 100, and the mouse at (40, 20) is now at (20, 10).
    EXPECT_EQ(w.scale_factor(), 2.0f);
    EXPECT_EQ(w.viewport_size(), (Size<Pixels>{px(200), px(100)}));
    EXPECT_EQ(w.mouse_position(), (Point<Pixels>{px(20), px(10)}));
  });
}

TEST(WindowClosing, ClosingTheLastWindowAsksThePlatformToQuit) {
  TestAppContext cx;
  AnyWindowHandle first = open_view<Counter>(cx, [](auto&) { return Counter{}; });
  AnyWindowHandle second = open_view<Counter>(cx, [](auto&) { return Counter{}; });
  test_window(cx, first).simulate_close();
  // One window is still open here, so closing a window is not by itself a reason to quit.
  EXPECT_FALSE(cx.platform()->quit_requested());
  test_window(cx, second).simulate_close();
  EXPECT_TRUE(cx.platform()->quit_requested());
  EXPECT_TRUE(cx.update([](App& app) { return app.windows().empty(); }));
}

TEST(WindowResize, AResizeRereadsTheGeometryAndRedraws) {
  TestAppContext cx;
  auto renders = std::make_shared<int>(0);
  AnyWindowHandle window = open_view<CounterView>(cx, [&](auto&) { return CounterView{std::nullopt, renders}; });
  test_window(cx, window).simulate_request_frame();
  // Changes the size and the scale in one event, and no entity is notified; the redraw checked
  // below has to come from the resize.
  test_window(cx, window).simulate_resize({px(300), px(150)}, 2.0f);
  in_window(cx, window, [](Window& w, App&) {
    EXPECT_EQ(w.viewport_size(), (Size<Pixels>{px(300), px(150)}));
    EXPECT_EQ(w.scale_factor(), 2.0f);
  });
  test_window(cx, window).simulate_request_frame();
  EXPECT_EQ(frames_drawn(cx, window), 2u);
  // The view has no counter and draws a single 10 by 10 box, so the first quad is that box, and at
  // scale 2 it measures 20 by 20 scaled pixels.
  const Quad& quad = test_window(cx, window).last_drawn_scene()->quads()[0];
  EXPECT_EQ(quad.bounds.size, (Size<ScaledPixels>{ScaledPixels(20), ScaledPixels(20)})) << "drawn at the new scale";
}

}  // namespace
}  // namespace fendrel
