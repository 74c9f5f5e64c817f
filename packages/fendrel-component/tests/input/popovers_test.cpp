// What the code editor popovers share: the menus' frame with and
// without a popup skin, the markdown style (paragraph gap, heading sizes,
// code blocks) over the theme, the hover's dismissal by presses and moves
// on the test platform, exactly at the edges of its regions, and a menu's
// reaction to the events of its list.
#include "fendrel_component/input/popovers.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/elements/canvas.h"
#include "fendrel/platform/input_event.h"
#include "fendrel_component/styled/popup_skin.h"
#include "fendrel_component/theme/theme.h"
#include "input/input_fixture.h"

namespace fendrel_component::input::popovers {
namespace {

using namespace fendrel;
using fendrel::testing::test_window;
using fendrel_base::IndexPath;
using fendrel_base::input::HoverPopoverState;
using fendrel_base::input::Lsp;
using list::list::ListEvent;
using list::list::ListState;

// The window is 400 by 300 px, so the farthest point the mouse tests send, (300, 200), still lands
// inside it.
class PopoversTest : public input::testing::InputWindowTest {
 protected:
  PopoversTest() { open(true, {px(400), px(300)}); }
};

// The expected shadow comes from the same shadow_md() helper a styled div uses, so the test keeps
// following that definition instead of repeating its numbers.
std::vector<BoxShadow> medium_shadow() { return div().shadow_md().style().box_shadow.value(); }

TEST_F(PopoversTest, TheMenuFrameIsOpaqueSmallPaddedAndShadowedUnlessASkinIsInstalled) {
  // One value is both installed in the skin and expected back, so the skinned pass compares the
  // frame with exactly what was put in.
  const std::vector<BoxShadow> skin_shadow = {{Hsla{0.5f, 1, 0.5f, 0.3f}, {px(1), px(9)}, px(20), px(2), false}};
  // The order matters: the skin is an app global that nothing in the loop removes, so the pass
  // without a skin has to run first.
  for (const bool skinned : {false, true}) {
    SCOPED_TRACE(skinned ? "with a popup skin" : "without a skin");
    cx.update([&](App& app) {
      if (skinned)
        app.set_global(styled::PopupSkin{skin_shadow, std::nullopt, Hsla{0.1f, 0.2f, 0.3f, 1}});
      // The frame is built after the skin is installed because it gets its look from the app at
      // this call. Its style is then read directly, with nothing painted.
      Stateful<Div> frame = editor_popover(ElementId::name(SharedString::from_static("completion-menu")), app);
      const StyleRefinement& style = frame.style();
      // This is the "opaque" of the test's name. It concerns pointer hits on what lies under the
      // menu, not the fill, which is checked last.
      EXPECT_EQ(frame.interactivity().hitbox_mode, HitboxMode::BlockAll);
      // With grow and shrink both zero, a flex parent neither stretches nor squeezes the menu
      // along its main axis.
      EXPECT_EQ(style.flex_grow, std::optional<float>(0.0f));
      EXPECT_EQ(style.flex_shrink, std::optional<float>(0.0f));
      // The optional is dereferenced on the next line, so its absence must stop here. ASSERT
      // returns from the lambda alone, and the loop still goes on to the next pass.
      ASSERT_TRUE(style.box_shadow.has_value());
      EXPECT_EQ(*style.box_shadow, skinned ? skin_shadow : medium_shadow());
      // Sizes are in rems and follow the window's root size: with a 16 px root this is 12 px text,
      // and the padding below is 6 px.
      EXPECT_EQ(style.text.font_size.value(), AbsoluteLength(rems(0.75f)));
      const DefiniteLength pad(rems(0.375f));
      EXPECT_EQ(style.padding.top.value(), pad);
      EXPECT_EQ(style.padding.right.value(), pad);
      EXPECT_EQ(style.padding.bottom.value(), pad);
      EXPECT_EQ(style.padding.left.value(), pad);
      // The popover look is there underneath: its fill, or the skin's.
      const theme::Theme& theme = theme::Theme::global(app);
      // The skin's third member replaces the theme's popover colour, so the expected fill changes
      // with the pass just as the shadow does.
      EXPECT_EQ(style.background.value(),
                Fill(skinned ? Hsla{0.1f, 0.2f, 0.3f, 1} : theme.colors.popover_background));
    });
  }
}

TEST_F(PopoversTest, MarkdownHeadingsStayNearTheBaseSizeAndCodeBlocksAreBare) {
  cx.update([&](App& app) {
    const text::style::TextViewStyle style = markdown_style(app);
    // The same half-rem gap is checked again after resolving, where it appears under the name
    // paragraph_gap.
    EXPECT_EQ(style.block_gap, 0.5f);
    struct Case {
      std::uint8_t level;
      float factor;
    };
    // Levels 1 to 3 keep the base size, 4 takes 0.9 of it and 5 and 6 take 0.8. Levels 0 and 9 do
    // not exist in markdown and must fall into the smallest group too. With a base of 14 px, level
    // 4 would give 12.6 px.
    const Case cases[] = {{1, 1.0f}, {2, 1.0f}, {3, 1.0f}, {4, 0.9f}, {5, 0.8f}, {6, 0.8f}, {0, 0.8f}, {9, 0.8f}};
    for (const Case& c : cases) {
      // The cast makes the trace print a number; a std::uint8_t would be streamed as a character.
      SCOPED_TRACE(int(c.level));
      EXPECT_FLOAT_EQ(text::style::heading_font_size(style, c.level).value(),
                      style.heading_base_size.value() * c.factor);
    }

    // Over the theme's own code-block look: no fill (the theme's
    // transparent colour), no padding, 11 px text; the theme's rounding
    // stays because the popovers set nothing else.
    const fendrel_base::text::TextViewStyle resolved = text::style::resolve_component_style(style, app);
    const StyleRefinement& code = resolved.code_block;
    // The fill must be set and transparent. An unset one would say nothing about overriding the
    // theme's.
    ASSERT_TRUE(code.background.has_value());
    EXPECT_EQ(code.background.value(), Fill(Hsla{0, 0, 0, 0}));
    for (const auto& edge : {code.padding.top, code.padding.right, code.padding.bottom, code.padding.left})
      EXPECT_EQ(edge.value(), DefiniteLength(px(0)));
    EXPECT_EQ(code.text.font_size.value(), AbsoluteLength(px(11)));
    // An empty component style resolves to the theme's own look, which gives the baseline for the
    // rounding without naming a radius.
    const fendrel_base::text::TextViewStyle themed =
        text::style::resolve_component_style(text::style::TextViewStyle{}, app);
    EXPECT_EQ(code.corner_radii, themed.code_block.corner_radii);
    EXPECT_FLOAT_EQ(resolved.paragraph_gap, 0.5f);
  });

  // The first half checks the style alone; this half checks that render_markdown attaches it to
  // the view and uses the given name as the view's id.
  in_win([&](Window& w, App& app) {
    const text::compat::TextView view =
        render_markdown(SharedString::from_static("doc"), SharedString::from_static("# Title\n\n```\nx\n```"), w, app);
    ASSERT_TRUE(view.component_style().has_value());
    EXPECT_EQ(view.component_style()->block_gap, 0.5f);
    EXPECT_EQ(view.component_style()->code_block, markdown_style(app).code_block);
    EXPECT_EQ(view.id(), std::optional(ElementId::name(SharedString::from_static("doc"))));
  });
}

// A window whose one element registers the hover's dismissal listeners
// over `press` and `move` each time it paints.
class HoverDismissalTest : public PopoversTest {
 protected:
  // The members below are initialised before this body runs, and the base constructor has opened
  // the window before that, so the closures can use the editor and both regions through `this`.
  HoverDismissalTest() {
    show([this](Window&, App&) {
      auto element = canvas([](Bounds<Pixels>, Window&, App&) {},
                            [this](Bounds<Pixels>, NoState&, Window& w, App&) {
                              // Registration happens in the paint callback, so a test has to draw
                              // a frame before sending events. The regions are read at that time.
                              register_hover_dismissal(w, editor, press, move);
                            });
      // The canvas fills its parent, but its own bounds are ignored: what counts as inside is
      // decided by `press` and `move`.
      element.style().size = {Length(relative(1)), Length(relative(1))};
      return into_any_element(std::move(element));
    });
    notified = count_notifications(editor);
  }

  // The editor shows a hover and has a request running.
  void show_hover() {
    // The state is written directly, without going through a real hover request. The counter is
    // zeroed afterwards, so a later count can only come from the event under test.
    cx.update([&](App& app) {
      editor.update(app, [&](EditorState& s, Context<EditorState>& ecx) {
        s.extras().hover_popover = HoverPopoverState{};
        s.extras().lsp.hover_task = pending(ecx);
      });
    });
    *notified = 0;
  }
  // The task waits on an hour-long timer, so it stays unfinished for as long as a test looks at
  // it. The lambda captures nothing, which matters for a coroutine: captured values would live in
  // the closure, not in the coroutine's own frame.
  static Task<base::Result<void>> pending(Context<EditorState>& ecx) {
    return ecx.spawn([](WeakEntity<EditorState>, AsyncApp async) -> Task<base::Result<void>> {
      co_await async.background_executor().timer(std::chrono::hours(1));
      co_return base::Result<void>{};
    });
  }
  bool hover_shown() {
    return cx.update([&](App& app) { return editor.read(app).extras().hover_popover.has_value(); });
  }
  // A task that is not ready counts as running. Since the timer does not run out during a test,
  // readiness here means the request was given up.
  bool request_running() {
    return cx.update([&](App& app) { return !editor.read(app).extras().lsp.hover_task.is_ready(); });
  }
  // Running until parked lets the effects queued by the event, notifications included, arrive
  // before the test looks.
  void send(PlatformInput event) {
    test_window(cx, window).simulate_input(std::move(event));
    cx.run_until_parked();
  }

  Entity<EditorState> editor = make_state<EditorMode>("let value = 1;");
  // As half-open ranges, `press` covers x 100 to 180 and y 50 to 90, while `move` covers x 60 to
  // 180 and y 50 to 120. They share the top and right edges; `move` reaches 40 px further left and
  // 30 px further down.
  Bounds<Pixels> press{{px(100), px(50)}, {px(80), px(40)}};
  Bounds<Pixels> move{{px(60), px(50)}, {px(120), px(70)}};
  // Null until the constructor's body assigns it, after the editor exists to be observed.
  std::shared_ptr<int> notified;
};

TEST_F(HoverDismissalTest, TheRightAndBottomEdgesLieOutsideTheLeftAndTopInside) {
  struct Case {
    const char* name;
    bool is_press;
    float x, y;
    bool dismissed;
  };
  // The edges follow from origin plus size: 100 + 80 = 180 is the first x outside and 179.5 is
  // still inside. The point (70, 110) separates the regions, since it lies outside `press` but
  // inside `move`.
  const Case cases[] = {
      {"press on the top-left corner", true, 100, 50, false},
      {"press on the last pixel inside", true, 179.5f, 89.5f, false},
      {"press on the right edge", true, 180, 60, true},
      {"press on the bottom edge", true, 120, 90, true},
      {"press just left of it", true, 99.5f, 60, true},
      {"press above it", true, 120, 49.5f, true},
      {"move inside the popover", false, 120, 60, false},
      {"move over the text beside it, still in the move region", false, 70, 110, false},
      {"move onto the move region's right edge", false, 180, 60, true},
      {"move onto its bottom edge", false, 70, 120, true},
      {"move past its far corner", false, 300, 200, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case may have dismissed the hover, so each one sets it up again and draws a
    // frame to have listeners in place.
    show_hover();
    frame();
    const Point<Pixels> at{px(c.x), px(c.y)};
    if (c.is_press)
      send(MouseDownEvent{at, MouseButton::Left, 1, {}, false});
    else
      send(MouseMoveEvent{at, std::nullopt, {}});
    // The hover, the request and the notification must change together, or all stay as they were.
    EXPECT_EQ(!hover_shown(), c.dismissed);
    EXPECT_EQ(!request_running(), c.dismissed) << "the pending request goes with the hover";
    EXPECT_EQ(*notified > 0, c.dismissed);
    // The release balances the press, so the next case does not start with the button held down.
    if (c.is_press)
      send(MouseUpEvent{at, MouseButton::Left, 1, {}});
  }
}

TEST_F(HoverDismissalTest, DismissingOverNothingCancelsTheRequestAndClearsTheLinkWithoutNotifying) {
  cx.update([&](App& app) {
    editor.update(app, [&](EditorState& s, Context<EditorState>& ecx) {
      // A range without links is not something on screen, so this state has a request and a link
      // range to clear but nothing visible to remove.
      s.extras().hover_definition.range = {3, 8};
      s.extras().lsp.hover_task = pending(ecx);
    });
  });
  *notified = 0;
  frame();
  send(MouseMoveEvent{{px(5), px(5)}, std::nullopt, {}});
  EXPECT_FALSE(request_running());
  // The range 3..8 is reset to the empty 0..0 even though no popover was open.
  EXPECT_EQ(cx.update([&](App& app) { return editor.read(app).extras().hover_definition.range; }), (ByteRange{0, 0}));
  // Nothing visible changed, so a notification would cause a pointless redraw on ordinary mouse
  // moves.
  EXPECT_EQ(*notified, 0);

  // A definition link alone counts as something shown.
  cx.update([&](App& app) {
    editor.update(app, [&](EditorState& s, Context<EditorState>&) {
      // This makes a vector holding one default link, which is enough for is_shown() to be true;
      // its contents play no part.
      s.extras().hover_definition.links =
          std::make_shared<const std::vector<fendrel_base::input::LocationLink>>(1);
    });
  });
  *notified = 0;
  frame();
  send(MouseDownEvent{{px(5), px(5)}, MouseButton::Left, 1, {}, false});
  EXPECT_FALSE(cx.update([&](App& app) { return editor.read(app).extras().hover_definition.is_shown(); }));
  EXPECT_GT(*notified, 0);
}

TEST_F(HoverDismissalTest, ListenersLastOneFrame) {
  show_hover();
  frame();
  // The point (5, 5) lies outside `press`, so the listeners of the earlier frame would have
  // dismissed the hover. Replacing the content must take them away.
  show([](Window&, App&) { return into_any_element(div()); });
  send(MouseDownEvent{{px(5), px(5)}, MouseButton::Left, 1, {}, false});
  EXPECT_TRUE(hover_shown()) << "a popover no longer painted no longer dismisses";
}

// A menu over a real list: counts its hides and draws.
struct PlainDelegate {
  // Three rows exist by count, which makes row 1 a valid target, but none of them draws anything.
  // The events under test are emitted by hand, so the delegate does no work.
  std::size_t sections_count(const App&) const { return 1; }
  std::size_t items_count(std::size_t, const App&) const { return 3; }
  std::optional<Div> render_item(IndexPath, Window&, Context<ListState<PlainDelegate>>&) { return std::nullopt; }
  void set_selected_index(std::optional<IndexPath>, Window&, Context<ListState<PlainDelegate>>&) {}
  Task<void> perform_search(std::string_view, Window&, Context<ListState<PlainDelegate>>&) {
    return Task<void>::ready();
  }
  void confirm(Window&, Context<ListState<PlainDelegate>>&) {}
};

// hide() is the call the popover helpers make on a menu. Counting instead of closing lets a test
// tell no call, one call and several apart.
struct CountingMenu {
  Entity<ListState<PlainDelegate>> list;
  // Kept in the menu so that it lives as long as the menu it reports to.
  Subscription subscription;
  int hides = 0;
  void hide(Context<CountingMenu>&) { ++hides; }
};

TEST_F(PopoversTest, ASelectedRowLeavesTheMenuOpenAConfirmedOneClosesItAndBothRedrawIt) {
  Entity<CountingMenu> menu = in_win([&](Window& w, App& app) {
    return app.new_entity<CountingMenu>([&](Context<CountingMenu>& mcx) {
      // The list is made inside the menu's own construction because subscribing needs the menu's
      // context as well as the list.
      Entity<ListState<PlainDelegate>> list = app.new_entity<ListState<PlainDelegate>>(
          [&](Context<ListState<PlainDelegate>>& lcx) { return ListState<PlainDelegate>::make({}, w, lcx); });
      Subscription subscription = subscribe_to_list_events(mcx, list);
      return CountingMenu{list, std::move(subscription)};
    });
  });
  std::shared_ptr<int> drawn = count_notifications(menu);
  struct Case {
    ListEvent event;
    int hides;
  };
  // Cancel is the case to notice: it leaves hide() uncalled yet still redraws, like the other two.
  const Case cases[] = {
      {{ListEvent::Kind::Select, IndexPath{0, 1, 0}}, 0},
      {{ListEvent::Kind::Cancel, std::nullopt}, 0},
      {{ListEvent::Kind::Confirm, IndexPath{0, 1, 0}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.event.kind));
    cx.update([&](App& app) {
      // Both counters are cleared before the emit, so each case is judged on its own event.
      menu.update(app, [](CountingMenu& m, Context<CountingMenu>&) { m.hides = 0; });
      *drawn = 0;
      Entity<ListState<PlainDelegate>> list = menu.read(app).list;
      list.update(app, [&](ListState<PlainDelegate>&, Context<ListState<PlainDelegate>>& lcx) { lcx.emit(c.event); });
    });
    cx.run_until_parked();
    EXPECT_EQ(cx.update([&](App& app) { return menu.read(app).hides; }), c.hides);
    EXPECT_GT(*drawn, 0);
  }
}

TEST_F(PopoversTest, APressOutsideTheMenuHidesItAndOneInsideDoesNot) {
  Entity<CountingMenu> menu = in_win([&](Window& w, App& app) {
    return app.new_entity<CountingMenu>([&](Context<CountingMenu>&) {
      Entity<ListState<PlainDelegate>> list = app.new_entity<ListState<PlainDelegate>>(
          [&](Context<ListState<PlainDelegate>>& lcx) { return ListState<PlainDelegate>::make({}, w, lcx); });
      // The empty subscription cuts the list's events off, leaving a press as the way to reach
      // hide().
      return CountingMenu{list, Subscription()};
    });
  });
  show([menu](Window&, App& app) {
    Stateful<Div> frame = editor_popover(ElementId::name(SharedString::from_static("code-action-menu")), app);
    // Absolute placement pins the menu to x 40 to 140 and y 40 to 100, so the cases below can use
    // exact window coordinates.
    frame.style().position = Position::Absolute;
    frame.style().inset.left = Length(px(40));
    frame.style().inset.top = Length(px(40));
    frame.style().size = {Length(px(100)), Length(px(60))};
    // The listener has to call back into the menu, so the frame is wrapped inside an update that
    // supplies the menu's context.
    return menu.update(app, [&](CountingMenu&, Context<CountingMenu>& mcx) {
      return into_any_element(div().child(hide_on_outside_press(std::move(frame), mcx)));
    });
  });
  struct Case {
    float x, y;
    int hides;
  };
  // The point (139.5, 99.5) is just inside the far corner, while x = 140 is 40 + 100 and already
  // outside. Hides are compared exactly, so a press outside must hide once and not twice.
  const Case cases[] = {{60, 60, 0}, {139.5f, 99.5f, 0}, {140, 60, 1}, {10, 10, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    cx.update([&](App& app) { menu.update(app, [](CountingMenu& m, Context<CountingMenu>&) { m.hides = 0; }); });
    const Point<Pixels> at{px(c.x), px(c.y)};
    test_window(cx, window).simulate_input(MouseMoveEvent{at, std::nullopt, {}});
    test_window(cx, window).simulate_input(MouseDownEvent{at, MouseButton::Left, 1, {}, false});
    test_window(cx, window).simulate_input(MouseUpEvent{at, MouseButton::Left, 1, {}});
    cx.run_until_parked();
    // Drawing again gives the next case the listeners of a fresh frame.
    frame();
    EXPECT_EQ(cx.update([&](App& app) { return menu.read(app).hides; }), c.hides);
  }
}

}  // namespace
}  // namespace fendrel_component::input::popovers
