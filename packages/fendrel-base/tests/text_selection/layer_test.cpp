// The selection layer in windows on the test platform, driven through the
// window's input like a user drives it: presses, drags, multiple presses,
// shift, other buttons and presses that content keeps for itself, over three
// selectable labels in the monospace test font (10 px per character, 26 px
// lines); and the layer's frame work: one state per window, the text views'
// paint numbering, the touch rectangles' two frames and one end-of-frame
// step however many frames are drawn before it runs.
#include "fendrel_base/text_selection/layer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fendrel/elements/canvas.h"
#include "fendrel/testing/pointer_fixture.h"
#include "fendrel_base/button/button.h"
#include "fendrel_base/global_state/global_state.h"
#include "fendrel_base/selectable_text.h"

namespace fendrel_base::text_selection {
namespace {

using namespace fendrel;
using fendrel::testing::in_window;
using fendrel::testing::PointerWindow;
using fendrel::testing::sized;

// `element` placed at (x, y) of the window.
AnyElement placed(float x, float y, AnyElement element) {
  Div d = div().position(Position::Absolute).child(std::move(element));
  d.style().inset.left = Length(px(x));
  d.style().inset.top = Length(px(y));
  return into_any_element(std::move(d));
}

// The layer first, as the window root draws it, then `content`.
PointerWindow::Build with_layer(std::function<std::vector<AnyElement>(Window&, App&)> content) {
  return [content = std::move(content)](Window& window, App& app) {
    Div root = div().size(Size<Length>{Length(relative(1)), Length(relative(1))}).child(TextSelectionLayer{});
    for (AnyElement& child : content(window, app))
      root = auto(std::move(root)).child(std::move(child));
    return into_any_element(std::move(root));
  };
}

// "alpha", "beta" and "gamma" stacked at the top left; a button at (0, 100),
// 60 × 20; at (200, 0), 100 × 30, a box that keeps left presses to itself.
std::vector<AnyElement> labels(Window&, App&) {
  std::vector<AnyElement> out;
  out.push_back(placed(0, 0, into_any_element(selectable_text::SelectableText("alpha", "alpha"))));
  out.push_back(placed(0, 26, into_any_element(selectable_text::SelectableText("beta", "beta"))));
  out.push_back(placed(0, 52, into_any_element(selectable_text::SelectableText("gamma", "gamma"))));
  out.push_back(placed(0, 100, into_any_element(button::button("press").size(Size<Length>{Length(px(60)),
                                                                                           Length(px(20))}))));
  out.push_back(placed(200, 0, into_any_element(sized(div(), 100, 30).on_mouse_down(
                                    MouseButton::Left, [](const MouseDownEvent&, Window&, App& app) {
                                      app.set_propagate_event(false);
                                    }))));
  return out;
}

class SelectionLayer : public ::testing::Test {
 public:
  SelectionLayer() : w(with_layer(labels)) {}

  void down(float x, float y, std::size_t count = 1, MouseButton button = MouseButton::Left, bool shift = false) {
    Modifiers modifiers;
    modifiers.shift = shift;
    w.input(MouseDownEvent{{px(x), px(y)}, button, count, modifiers, false});
  }
  void up(float x, float y, MouseButton button = MouseButton::Left) {
    w.input(MouseUpEvent{{px(x), px(y)}, button, 1, {}});
  }
  // A move with the left button held, or with none.
  void drag(float x, float y, bool held = true) {
    w.input(MouseMoveEvent{{px(x), px(y)}, held ? std::optional(MouseButton::Left) : std::nullopt, {}});
  }
  void select(float x0, float y0, float x1, float y1) {
    down(x0, y0);
    drag(x1, y1);
    up(x1, y1);
  }
  std::string selected() {
    return in_window(w.cx, w.handle, [](Window& window, App& app) { return TextSelection::selected_text(window, app); });
  }
  Entity<WindowSelectionState> state() {
    return w.cx.update([&](App& app) { return *WindowSelectionState::existing(w.handle.id, app); });
  }

  PointerWindow w;
};

TEST_F(SelectionLayer, GesturesSelectAcrossTheLabelsAndCopyInDocumentOrder) {
  struct Case {
    const char* name;
    std::function<void(SelectionLayer&)> gesture;
    std::string selected;
  };
  const Case cases[] = {
      {"inside one label", [](SelectionLayer& t) { t.select(10, 13, 30, 13); }, "lp"},
      {"across two", [](SelectionLayer& t) { t.select(20, 13, 20, 39); }, "pha\nbe"},
      {"across two, backwards", [](SelectionLayer& t) { t.select(20, 39, 20, 13); }, "pha\nbe"},
      {"across all three", [](SelectionLayer& t) { t.select(0, 13, 50, 65); }, "alpha\nbeta\ngamma"},
      {"across all three, backwards", [](SelectionLayer& t) { t.select(50, 65, 0, 13); }, "alpha\nbeta\ngamma"},
      {"a double press takes the word",
       [](SelectionLayer& t) {
         t.down(15, 39);
         t.up(15, 39);
         t.down(15, 39, 2);
         t.up(15, 39);
       },
       "beta"},
      {"a triple press takes the line",
       [](SelectionLayer& t) {
         t.down(15, 65);
         t.up(15, 65);
         t.down(15, 65, 2);
         t.up(15, 65);
         t.down(15, 65, 3);
         t.up(15, 65);
       },
       "gamma"},
      {"shift extends from the press before",
       [](SelectionLayer& t) {
         t.down(10, 13);
         t.up(10, 13);
         t.down(30, 65, 1, MouseButton::Left, true);
         t.up(30, 65);
       },
       "lpha\nbeta\ngam"},
      {"a plain left press clears",
       [](SelectionLayer& t) {
         t.select(0, 13, 50, 65);
         t.down(150, 200);
         t.up(150, 200);
       },
       ""},
      {"a right press keeps it for the context menu",
       [](SelectionLayer& t) {
         t.select(0, 13, 50, 65);
         t.down(150, 200, 1, MouseButton::Right);
         t.up(150, 200, MouseButton::Right);
       },
       "alpha\nbeta\ngamma"},
      {"a press on the button starts nothing", [](SelectionLayer& t) { t.select(10, 110, 20, 13); }, ""},
      {"content that keeps the press starts nothing", [](SelectionLayer& t) { t.select(210, 10, 20, 13); }, ""},
      {"content that keeps the press still has the selection cleared first",
       [](SelectionLayer& t) {
         t.select(0, 13, 50, 65);
         t.down(210, 10);
         t.up(210, 10);
       },
       ""},
      {"a release outside the window ends the drag",
       [](SelectionLayer& t) {
         t.down(0, 13);
         t.drag(30, 13);
         t.drag(-40, 500);
         t.up(-40, 500);
         t.drag(50, 65, false);
       },
       "alpha\nbeta\ngamma"},
      {"a release the window never saw ends the drag at the next move",
       [](SelectionLayer& t) {
         t.down(0, 13);
         t.drag(30, 13);
         t.drag(50, 65, false);
         t.drag(40, 39, false);
       },
       "alp"},
      {"moves after the release change nothing",
       [](SelectionLayer& t) {
         t.select(0, 13, 30, 13);
         t.drag(50, 65);
       },
       "alp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts from nothing selected.
    down(390, 290);
    up(390, 290);
    ASSERT_EQ(selected(), "");
    c.gesture(*this);
    EXPECT_EQ(selected(), c.selected);
    // The same again gives the same.
    EXPECT_EQ(selected(), c.selected);
  }
}

TEST_F(SelectionLayer, AChangedSelectionAsksForTheFrameThatShowsIt) {
  // Input alone, as a shell delivers it: the window draws only when asked.
  auto deliver = [&](PlatformInput event) {
    w.window().simulate_input(std::move(event));
    return w.window().simulate_scheduled_frame();
  };
  EXPECT_FALSE(deliver(MouseMoveEvent{{px(10), px(13)}, std::nullopt, {}}));
  deliver(MouseDownEvent{{px(10), px(13)}, MouseButton::Left, 1, {}, false});
  EXPECT_TRUE(deliver(MouseMoveEvent{{px(30), px(13)}, MouseButton::Left, {}})) << "the drag reached text";
  EXPECT_TRUE(deliver(MouseUpEvent{{px(30), px(13)}, MouseButton::Left, 1, {}})) << "the drag ended";
  // The frames drawn gave the label its selected text, not its whole text.
  EXPECT_EQ(selected(), "lp");
  EXPECT_TRUE(deliver(MouseDownEvent{{px(390), px(290)}, MouseButton::Left, 1, {}, false})) << "a press cleared";
  EXPECT_EQ(selected(), "");
}

TEST_F(SelectionLayer, PressesOnTheShownTouchHandlesAreTheirsForTwoFrames) {
  select(0, 13, 50, 65);
  ASSERT_EQ(selected(), "alpha\nbeta\ngamma");
  // As the handles would place themselves while the frame paints.
  const Entity<WindowSelectionState> held = state();
  w.cx.update([&](App& app) {
    held.update(app, [](WindowSelectionState& s, Context<WindowSelectionState>&) {
      s.touch.handles_visible = true;
      s.touch.ui_bounds = {Bounds<Pixels>{{px(100), px(150)}, {px(50), px(50)}}};
    });
  });
  auto press_on_handle = [&] {
    w.window().simulate_input(MouseDownEvent{{px(120), px(170)}, MouseButton::Left, 1, {}, false});
    w.window().simulate_input(MouseUpEvent{{px(120), px(170)}, MouseButton::Left, 1, {}});
    return selected();
  };
  EXPECT_EQ(press_on_handle(), "alpha\nbeta\ngamma") << "the frame they were placed in";
  w.frame();
  EXPECT_EQ(press_on_handle(), "alpha\nbeta\ngamma") << "the next frame";
  w.frame();
  EXPECT_EQ(press_on_handle(), "") << "the frame after";
}

// The step after a frame puts the moving end back under the pointer only
// when, during a drag, the anchor's participant moved in that frame; here
// the moving end is pulled onto the anchor by hand to see whether the step
// carries it back to the pointer.
TEST_F(SelectionLayer, TheEndOfAFrameReappliesThePointerOnlyAfterTheAnchorsParticipantMoved) {
  for (const bool moved : {true, false}) {
    SCOPED_TRACE(moved ? "moved" : "still");
    down(390, 290);
    up(390, 290);
    down(0, 13);
    drag(30, 13);
    w.frame();
    ASSERT_EQ(selected(), "alp");
    const Entity<WindowSelectionState> held = state();
    w.cx.update([&](App& app) {
      held.update(app, [&](WindowSelectionState& s, Context<WindowSelectionState>& cx) {
        s.head = s.anchor;
        s.publish_snapshots(cx.app());
        s.anchor_participant_moved = moved;
      });
    });
    ASSERT_EQ(selected(), "");
    in_window(w.cx, w.handle, [&](Window& window, App& app) {
      finish_text_selection_frame(held.downgrade(), window, app);
    });
    w.frame();
    EXPECT_EQ(selected(), moved ? "alp" : "");
    w.cx.update([&](App& app) { EXPECT_FALSE(held.read(app).anchor_participant_moved); });
    up(30, 13);
  }
}

// Content that scrolls under a pointer held still during a drag: the wheel
// carries the selection on to the text that is now under the pointer, which
// a frame alone does not. The labels stand in for scrolled content by
// moving up a row between frames.
TEST(SelectionLayerWheel, AWheelDuringADragExtendsItToTheTextNowUnderThePointer) {
  auto shift = std::make_shared<float>(0);
  PointerWindow w(with_layer([shift](Window&, App&) {
    std::vector<AnyElement> out;
    out.push_back(placed(0, *shift, into_any_element(selectable_text::SelectableText("alpha", "alpha"))));
    out.push_back(placed(0, *shift + 26, into_any_element(selectable_text::SelectableText("beta", "beta"))));
    out.push_back(placed(0, *shift + 52, into_any_element(selectable_text::SelectableText("gamma", "gamma"))));
    return out;
  }));
  auto selected = [&] {
    return in_window(w.cx, w.handle, [](Window& window, App& app) { return TextSelection::selected_text(window, app); });
  };
  w.input(MouseDownEvent{{px(0), px(13)}, MouseButton::Left, 1, {}, false});
  w.input(MouseMoveEvent{{px(30), px(39)}, MouseButton::Left, {}});
  ASSERT_EQ(selected(), "alpha\nbet");
  *shift = -26;
  w.frame();
  w.frame();
  EXPECT_EQ(selected(), "alpha\nbet") << "a frame alone moves nothing";
  w.input(ScrollWheelEvent{{px(30), px(39)}, ScrollDelta::pixels({px(0), px(-26)}), {}, TouchPhase::Moved});
  EXPECT_EQ(selected(), "alpha\nbeta\ngam");
  w.input(MouseUpEvent{{px(30), px(39)}, MouseButton::Left, 1, {}});
  EXPECT_EQ(selected(), "alpha\nbeta\ngam");
  // After the release a wheel moves nothing.
  *shift = -52;
  w.frame();
  w.input(ScrollWheelEvent{{px(30), px(39)}, ScrollDelta::pixels({px(0), px(-26)}), {}, TouchPhase::Moved});
  EXPECT_EQ(selected(), "alpha\nbeta\ngam");
}

// The layer's listeners outlive the state they were registered for until
// the next frame: a state released between two frames leaves every one of
// them doing nothing, and none of them makes a new state.
TEST(SelectionLayerFrames, ListenersOfAReleasedStateDoNothing) {
  auto held = std::make_shared<std::optional<Entity<WindowSelectionState>>>();
  PointerWindow w([held](Window&, App&) {
    Div root = div().size(Size<Length>{Length(relative(1)), Length(relative(1))});
    root = auto(std::move(root)).child(canvas([](Bounds<Pixels>, Window&, App&) {},
                                        [held](Bounds<Pixels>, NoState&, Window& window, App& app) {
                                          if (*held)
                                            paint_text_selection(**held, window, app);
                                        }));
    return into_any_element(std::move(root).child(selectable_text::SelectableText("alpha", "alpha")));
  });
  *held = w.cx.update([&](App& app) { return WindowSelectionState::acquire(w.handle.id, app); });
  w.frame();
  // A drag in progress, so that the move, release and wheel listeners have
  // work they would do.
  w.window().simulate_input(MouseDownEvent{{px(0), px(13)}, MouseButton::Left, 1, {}, false});
  w.window().simulate_input(MouseMoveEvent{{px(30), px(13)}, MouseButton::Left, {}});
  w.frame();
  ASSERT_EQ(in_window(w.cx, w.handle, [](Window& window, App& app) { return TextSelection::selected_text(window, app); }),
            "alp");
  held->reset();
  w.cx.update([](App&) {});
  w.cx.run_until_parked();
  w.cx.update([&](App& app) { ASSERT_FALSE(WindowSelectionState::existing(w.handle.id, app)); });

  const Point<Pixels> at{px(40), px(13)};
  const std::vector<PlatformInput> events = {
      MouseMoveEvent{at, MouseButton::Left, {}},
      ScrollWheelEvent{at, ScrollDelta::pixels({px(0), px(-26)}), {}, TouchPhase::Moved},
      MouseUpEvent{at, MouseButton::Left, 1, {}},
      MouseDownEvent{at, MouseButton::Left, 1, {}, false},
      TouchDragEvent{at, at, TouchPhase::Started},
      LongPressEvent{at, at, TouchPhase::Started},
      TouchDragEvent{at, at, TouchPhase::Moved},
      TouchDragEvent{at, at, TouchPhase::Ended},
  };
  for (const PlatformInput& event : events) {
    // Each on the listeners of a frame drawn while the state was alive.
    w.window().simulate_input(event);
    w.cx.run_until_parked();
    w.cx.update([&](App& app) { EXPECT_FALSE(WindowSelectionState::existing(w.handle.id, app)); });
  }
  EXPECT_EQ(in_window(w.cx, w.handle, [](Window& window, App& app) { return TextSelection::selected_text(window, app); }),
            "");
}

TEST(SelectionLayerFrames, EachWindowKeepsOneStateThatItsLayerRenewsEveryFrame) {
  PointerWindow first(with_layer(labels));
  const AnyWindowHandle second = fendrel::testing::open_view<fendrel::testing::Tree>(
      first.cx, [](auto&) { return fendrel::testing::Tree{with_layer(labels)}; });
  fendrel::testing::draw_frame(first.cx, second, true);
  auto state_of = [&](AnyWindowHandle window) {
    return first.cx.update([&](App& app) { return WindowSelectionState::existing(window.id, app); });
  };
  const std::optional<Entity<WindowSelectionState>> a = state_of(first.handle);
  const std::optional<Entity<WindowSelectionState>> b = state_of(second);
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->entity_id(), b->entity_id());
  for (int frame = 0; frame < 3; ++frame) {
    first.frame();
    fendrel::testing::draw_frame(first.cx, second, true);
  }
  EXPECT_EQ(state_of(first.handle), a);
  EXPECT_EQ(state_of(second), b);
  // Each window's labels took part in their own window's state only.
  first.cx.update([&](App& app) {
    EXPECT_EQ(a->read(app).participants.size(), 3u);
    EXPECT_EQ(b->read(app).participants.size(), 3u);
  });
}

TEST(SelectionLayerFrames, SelectableTextsAreNumberedFromOneInLayoutOrderEveryFrame) {
  auto numbers = std::make_shared<std::vector<std::uint64_t>>();
  // Three pieces that take their number as a text view does at prepaint.
  auto content = [numbers](Window&, App&) {
    std::vector<AnyElement> out;
    for (int i = 0; i < 3; ++i)
      out.push_back(into_any_element(canvas(
          [numbers](Bounds<Pixels>, Window&, App& app) {
            numbers->push_back(GlobalState::init(app).text_paint_counter++);
          },
          [](Bounds<Pixels>, NoState&, Window&, App&) {})));
    return out;
  };
  PointerWindow w(with_layer(content));
  numbers->clear();
  w.frame();
  w.frame();
  EXPECT_EQ(*numbers, (std::vector<std::uint64_t>{1, 2, 3, 1, 2, 3}));
}

TEST(SelectionLayerFrames, FramesDrawnBeforeTheEndOfFrameStepRunsQueueNoSecondOne) {
  PointerWindow w(with_layer(labels));
  const Entity<WindowSelectionState> state =
      w.cx.update([&](App& app) { return *WindowSelectionState::existing(w.handle.id, app); });
  const std::uint64_t before = w.cx.update([&](App& app) { return state.read(app).frame; });
  // Three frames inside one update: the effects, and so the step, wait.
  w.cx.with_app([&](App& app) {
    static_cast<void>(app.update_window(w.handle, [&](AnyView&, Window& window, App& app) {
      for (int i = 0; i < 3; ++i) {
        window.refresh();
        ArenaClearNeeded clear = window.draw(app);
        std::move(clear).clear(app);
        EXPECT_TRUE(state.read(app).finish_scheduled);
      }
    }));
  });
  w.cx.run_until_parked();
  w.cx.update([&](App& app) {
    EXPECT_EQ(state.read(app).frame, before + 1);
    EXPECT_FALSE(state.read(app).finish_scheduled);
  });
}

}  // namespace
}  // namespace fendrel_base::text_selection
