// The in-window fallback menu: converting a menu description, showing,
// replacing and closing it, where it stands in the window, a description
// with nothing to pick (an empty popup), a window without the component state, scrolling a
// menu taller than the window, its scrollbar (drawn only then, while it
// scrolls or is hovered) and opening
// a submenu of its scrolled rows, closing when the window goes inactive,
// the start-up's keys, and bad input.
#include "fendrel_component/native_menu.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/keymap/binding.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel_base/actions/actions.h"
#include "fendrel_component/icon/icon.h"
#include "fendrel_component/init.h"
#include "menu/menu_fixture.h"

namespace fendrel_component::menu::testing {
namespace {

using fendrel_base::actions::SelectDown;
using fendrel_base::actions::SelectUp;

NativeMenu fallback_test_entry(NativeMenu menu, std::string_view label, bool disabled = false, bool checked = false,
                               std::optional<icon::Icon> icon = std::nullopt) {
  return native_menu::menu_with(std::move(menu), label, disabled, checked, std::move(icon),
                                SelectDown().boxed_clone());
}

std::string fallback_test_kinds(const PopupMenu& menu) {
  std::string kinds;
  for (const PopupMenuItem& entry : menu.menu_items())
    kinds += entry.is_separator() ? '-' : entry.as_item() ? 'i' : 's';
  return kinds;
}

TEST_F(MenuTest, TheConversionDropsActionlessEntriesKeepsFlagsAndAnEmptiedSubmenu) {
  open();
  NativeMenu menu = native_menu::separator(NativeMenu{});
  menu = fallback_test_entry(std::move(menu), "A");
  menu = native_menu::separator(native_menu::separator(std::move(menu)));
  menu = native_menu::menu_with(std::move(menu), "No action", false, false);
  menu = fallback_test_entry(std::move(menu), "C", true, true, icon::Icon(icon::IconName::Check));
  menu = native_menu::submenu(std::move(menu), SharedString("Empty"), true,
                              native_menu::menu_with(NativeMenu{}, "Also no action", false, false));
  menu = native_menu::separator(std::move(menu));
  const FocusHandle context = stops->stops[1];
  const Entity<PopupMenu> popup = in_window(cx, window, [&](Window& w, App& app) {
    return native_menu::fallback::build_popup(std::move(menu), context, w, app);
  });
  read_menu(popup, [&](const PopupMenu& m) {
    EXPECT_EQ(fallback_test_kinds(m), "i-is-");
    const PopupMenuItem::Item& c = *m.menu_items()[2].as_item();
    EXPECT_EQ(c.label, std::string_view("C"));
    EXPECT_TRUE(c.disabled);
    EXPECT_TRUE(c.checked);
    EXPECT_TRUE(c.icon);
    ASSERT_TRUE(c.action);
    EXPECT_EQ(c.action->name(), "ui::SelectDown");
    const PopupMenuItem::Submenu& empty = *m.menu_items()[3].as_submenu();
    EXPECT_TRUE(empty.disabled);
    EXPECT_EQ(empty.label, std::string_view("Empty"));
    ASSERT_TRUE(m.action_context());
    EXPECT_EQ(m.action_context()->id(), context.id());
  });
  const Entity<PopupMenu> inner = nested(popup, 3);
  read_menu(inner, [&](const PopupMenu& m) {
    EXPECT_TRUE(m.menu_items().empty());
    ASSERT_TRUE(m.action_context());
    EXPECT_EQ(m.action_context()->id(), context.id());
  });
  // The builders hand the icon over through the adapter.
  const NativeMenu with_icon = native_menu::menu_with(NativeMenu{}, "I", false, false, icon::Icon(icon::IconName::Check));
  ASSERT_EQ(with_icon.items.size(), 1u);
  EXPECT_TRUE(dynamic_cast<const native_menu::IconAdapter*>(with_icon.items[0].as_item()->icon.get()));
  EXPECT_FALSE(with_icon.items[0].as_item()->action);
}

TEST_F(MenuTest, ASecondShowReplacesTheFirstAndOnlyItsDismissalCloses) {
  open();
  show(fallback_test_entry(NativeMenu{}, "First"));
  const Entity<PopupMenu> first = top();
  show(fallback_test_entry(NativeMenu{}, "Second"), std::nullopt);
  const Entity<PopupMenu> second = top();
  EXPECT_NE(first, second);
  EXPECT_TRUE(has_focus(second));
  // The first one's focus was not an element to send actions to.
  read_menu(second, [&](const PopupMenu& m) {
    ASSERT_TRUE(m.action_context());
    EXPECT_EQ(m.action_context()->id(), stop_id(0));
  });
  update_menu(first, [](PopupMenu& m, Window& w, PopupMenu::Cx& mcx) { m.dismiss(w, mcx); });
  cx.run_until_parked();
  EXPECT_TRUE(is_open());
  EXPECT_EQ(top(), second);
  keys("escape");
  EXPECT_FALSE(is_open());
  EXPECT_EQ(focused(), stop_id(0));
}

TEST_F(MenuTest, TheMenuIsKeptEightPixelsInsideTheWindowWithoutFlipping) {
  open(3, {px(400), px(300)});
  struct Case {
    const char* what;
    Point<Pixels> at;
  };
  for (const Case c : {Case{"inside", {px(40), px(30)}}, Case{"near the right edge", {px(390), px(30)}},
                       Case{"near the bottom", {px(40), px(290)}}, Case{"near the corner", {px(399), px(299)}},
                       Case{"outside, above and left", {px(-500), px(-70)}},
                       Case{"outside, below and right", {px(4000), px(9000)}}}) {
    SCOPED_TRACE(c.what);
    show(fallback_test_entry(fallback_test_entry(NativeMenu{}, "One"), "Two"), 0, c.at);
    const Bounds<Pixels> b = read_menu(top(), [](const PopupMenu& m) { return m.bounds(); });
    ASSERT_GT(b.size.width.value(), 0.0f);
    const float want_x = std::clamp(c.at.x.value(), 8.0f, 392.0f - b.size.width.value());
    const float want_y = std::clamp(c.at.y.value(), 8.0f, 292.0f - b.size.height.value());
    EXPECT_NEAR(b.origin.x.value(), want_x, 1.0f);
    EXPECT_NEAR(b.origin.y.value(), want_y, 1.0f);
    keys("escape");
  }
}

// A description with nothing to pick still opens, as an empty popup that
// replaces the open menu and closes as any menu does.
TEST_F(MenuTest, NothingToPickOpensAnEmptyPopupThatReplacesTheOpenOne) {
  open();
  show(fallback_test_entry(NativeMenu{}, "First"), 1);
  const Entity<PopupMenu> first = top();
  struct Case {
    const char* why;
    NativeMenu menu;
  };
  NativeMenu actionless = native_menu::separator(NativeMenu{});
  actionless = native_menu::menu_with(std::move(actionless), "No action", false, false);
  actionless = native_menu::separator(std::move(actionless));
  Case cases[] = {{"entries without actions and separators", std::move(actionless)}, {"no entries", NativeMenu{}}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.why);
    show(std::move(c.menu), std::nullopt);
    ASSERT_TRUE(is_open());
    const Entity<PopupMenu> shown = top();
    EXPECT_NE(shown, first) << "the open menu is replaced";
    read_menu(shown, [](const PopupMenu& m) { EXPECT_TRUE(m.menu_items().empty()); });
    EXPECT_TRUE(has_focus(shown));
  }
  keys("escape");
  EXPECT_FALSE(is_open());
  EXPECT_EQ(focused(), stop_id(1));
}

TEST_F(MenuTest, AWindowWithoutTheComponentStateShowsNothing) {
  open();
  const AnyWindowHandle bare = fendrel::testing::open_view<fendrel::testing::Blank>(
      cx, [](Context<fendrel::testing::Blank>&) { return fendrel::testing::Blank{}; });
  in_window(cx, bare, [](Window& w, App& app) {
    native_menu::fallback::show(fallback_test_entry(NativeMenu{}, "A"), w, app, {px(10), px(10)});
    EXPECT_FALSE(w.focused());
  });
  cx.run_until_parked();
  EXPECT_FALSE(is_open());
}

TEST_F(MenuTest, AMenuTallerThanTheWindowScrollsWithTheKeyboardNotThePointer) {
  open(3, {px(400), px(300)});
  NativeMenu menu;
  for (int i = 0; i < 60; ++i)
    menu = fallback_test_entry(std::move(menu), "Entry " + std::to_string(i));
  show(std::move(menu), 0, {px(20), px(20)});
  const Entity<PopupMenu> shown = top();
  const Bounds<Pixels> list = read_menu(shown, [](const PopupMenu& m) { return m.bounds(); });
  EXPECT_LE(list.size.height.value(), 284.5f);
  EXPECT_GE(list.origin.y.value(), 7.5f);
  EXPECT_LE(list.bottom().value(), 292.5f);
  // Up from nothing: the last entry, scrolled into view.
  keys("up");
  frame();
  ASSERT_EQ(selected(shown), 59u);
  Bounds<Pixels> last = row_bounds(shown, 59);
  EXPECT_LE(last.bottom().value(), list.bottom().value() + 0.5f);
  EXPECT_GE(last.origin.y.value(), list.origin.y.value() - 0.5f);
  // Down wraps to the first, scrolled back.
  keys("down");
  frame();
  Bounds<Pixels> first = row_bounds(shown, 0);
  EXPECT_GE(first.origin.y.value(), list.origin.y.value() - 0.5f);
  // The pointer's hover selects without scrolling.
  const Point<Pixels> offset = read_menu(shown, [](const PopupMenu& m) { return m.scroll_handle().offset(); });
  const std::size_t lowest = [&] {
    std::size_t i = 0;
    while (i + 1 < 60 && row_bounds(shown, i + 1).bottom().value() < list.bottom().value() - 8)
      ++i;
    return i;
  }();
  move_to(row_centre(shown, lowest));
  EXPECT_EQ(selected(shown), lowest);
  EXPECT_EQ(read_menu(shown, [](const PopupMenu& m) { return m.scroll_handle().offset(); }), offset);
}

// A narrow quad inside the list's right edge, shorter than the list: the
// scrollbar's thumb, in logical pixels.
std::optional<Bounds<Pixels>> fallback_test_thumb(const Scene& scene, Bounds<Pixels> list, float scale) {
  for (const Quad& quad : scene.quads()) {
    const Bounds<Pixels> b{{px(quad.bounds.origin.x.value() / scale), px(quad.bounds.origin.y.value() / scale)},
                           {px(quad.bounds.size.width.value() / scale), px(quad.bounds.size.height.value() / scale)}};
    if (b.size.width.value() > 0 && b.size.width.value() <= 12 && b.right().value() <= list.right().value() + 0.5f &&
        b.origin.x.value() >= list.right().value() - 16 && b.size.height.value() > 4 &&
        b.size.height.value() < list.size.height.value() - 1 && b.origin.y.value() >= list.origin.y.value() - 0.5f &&
        b.bottom().value() <= list.bottom().value() + 0.5f)
      return b;
  }
  return std::nullopt;
}

TEST_F(MenuTest, AMenuTallerThanTheWindowShowsAScrollbarWhoseThumbFollowsTheScroll) {
  open(3, {px(400), px(300)});
  const float scale = in_window(cx, window, [](Window& w, App&) { return w.scale_factor(); });
  // Where the list stands in the window and its thumb, if one is drawn.
  auto thumb = [&](const Entity<PopupMenu>& shown) {
    const Bounds<Pixels> list = read_menu(shown, [](const PopupMenu& m) { return m.scroll_handle().bounds(); });
    return std::pair(list, fallback_test_thumb(*test_window(cx, window).last_drawn_scene(), list, scale));
  };
  NativeMenu menu;
  for (int i = 0; i < 40; ++i)
    menu = fallback_test_entry(std::move(menu), "Entry " + std::to_string(i));
  show(std::move(menu), 0, {px(20), px(20)});
  const Entity<PopupMenu> shown = top();
  // The bar shows while the list scrolls or its strip is hovered (the
  // start-up's mode where the platform leaves scrollbars to us): at rest,
  // unscrolled and away from the pointer, it is hidden.
  const auto [list, at_rest] = thumb(shown);
  EXPECT_FALSE(at_rest) << "the bar waits for a scroll or a hover";
  // Up from nothing selects the last row and scrolls to it: the bar fades
  // in with its thumb at the list's bottom.
  keys("up");
  cx.advance_clock(std::chrono::milliseconds(400));
  frame();
  ASSERT_EQ(selected(shown), 39u);
  const auto [list_then, at_end] = thumb(shown);
  EXPECT_EQ(list_then, list) << "the list itself does not move";
  ASSERT_TRUE(at_end) << "no scrollbar thumb inside the list's right edge";
  EXPECT_LE(list.bottom().value() - at_end->bottom().value(), 8.0f);
  // Down wraps to the first row: the thumb goes back to the top (the row
  // is scrolled to the list's top edge, so the padding above it stays
  // hidden and the thumb a few pixels lower).
  keys("down");
  frame();
  const std::optional<Bounds<Pixels>> at_top = thumb(shown).second;
  ASSERT_TRUE(at_top);
  EXPECT_LE(at_top->origin.y.value() - list.origin.y.value(), 8.0f) << "back at the first row, the thumb at the top";
  EXPECT_GT(at_end->origin.y.value(), at_top->origin.y.value() + 100.0f);
  EXPECT_NEAR(at_end->size.height.value(), at_top->size.height.value(), 1.5f) << "as long, up to pixel snapping";
  // Forty rows in a list of about a quarter of their height: a short thumb.
  const float extent = read_menu(shown, [](const PopupMenu& m) { return m.scroll_handle().max_offset().height.value(); });
  ASSERT_GT(extent, 0.0f);
  EXPECT_LT(at_top->size.height.value(), list.size.height.value() * list.size.height.value() /
                                                  (list.size.height.value() + extent) + 1.0f);
}

// A list that shows all its rows draws no scrollbar, though its scroll
// extent counts its padding once more than the rows take; the bar comes when
// the window gets too short for the rows and goes when it is tall again.
TEST_F(MenuTest, OnlyAMenuWhoseRowsDoNotFitDrawsAScrollbar) {
  open(3, {px(400), px(300)});
  const float scale = in_window(cx, window, [](Window& w, App&) { return w.scale_factor(); });
  struct Case {
    const char* what;
    int entries;
    float height;
    bool bar;
  };
  // The nine-entry menu stays open while the window is resized under it.
  std::optional<Entity<PopupMenu>> nine;
  for (const Case c : {Case{"two entries", 2, 300, false}, Case{"nine entries", 9, 300, false},
                       Case{"nine entries, window too short", 9, 200, true},
                       Case{"nine entries, window tall again", 9, 300, false}}) {
    SCOPED_TRACE(c.what);
    if (c.entries == 9 && nine) {
      test_window(cx, window).simulate_resize({px(400), px(c.height)});
      frame();
      frame();
      ASSERT_TRUE(is_open());
      ASSERT_EQ(top(), *nine);
    } else {
      NativeMenu menu;
      for (int i = 0; i < c.entries; ++i)
        menu = fallback_test_entry(std::move(menu), "Entry " + std::to_string(i));
      show(std::move(menu), 0, {px(20), px(20)});
      if (c.entries == 9)
        nine = top();
    }
    const Entity<PopupMenu> shown = top();
    const Bounds<Pixels> list = read_menu(shown, [](const PopupMenu& m) { return m.scroll_handle().bounds(); });
    const Bounds<Pixels> last = row_bounds(shown, static_cast<std::size_t>(c.entries - 1));
    EXPECT_EQ(last.bottom().value() > list.bottom().value(), c.bar) << "the last row is cut off exactly then";
    // The pointer over the strip along the list's right edge shows a bar
    // where there is one, once it has faded in.
    move_to({list.right() - px(5), list.origin.y + list.size.height * 0.5f});
    cx.advance_clock(std::chrono::milliseconds(400));
    frame();
    EXPECT_EQ(fallback_test_thumb(*test_window(cx, window).last_drawn_scene(), list, scale).has_value(), c.bar);
  }
}

TEST_F(MenuTest, AScrolledMenuKeepsItsOnScreenBoundsForItsSubmenuAndThePressesOnItsRows) {
  open(3, {px(900), px(300)});
  NativeMenu menu;
  for (int i = 0; i < 39; ++i)
    menu = fallback_test_entry(std::move(menu), "Entry " + std::to_string(i));
  NativeMenu inner = fallback_test_entry(fallback_test_entry(fallback_test_entry(NativeMenu{}, "X"), "Y"), "Z");
  menu = native_menu::submenu(std::move(menu), SharedString("More"), false, std::move(inner));
  show(std::move(menu), 0, {px(20), px(20)});
  const Entity<PopupMenu> shown = top();
  const Entity<PopupMenu> sub = nested(shown, 39);
  // Up from nothing selects the last row, the submenu's, and scrolls the
  // list to its end.
  keys("up");
  frame();
  ASSERT_EQ(selected(shown), 39u);
  ASSERT_GT(read_menu(shown, [](const PopupMenu& m) { return -m.scroll_handle().offset().y.value(); }), 100.0f);
  const Bounds<Pixels> list = read_menu(shown, [](const PopupMenu& m) { return m.scroll_handle().bounds(); });
  EXPECT_EQ(read_menu(shown, [](const PopupMenu& m) { return m.bounds(); }), list)
      << "the menu's bounds are where its list stands, not where the scrolled rows begin";
  // The submenu opens beside its row, inside the window.
  const Bounds<Pixels> row = row_bounds(shown, 39);
  EXPECT_GE(row.origin.y.value(), list.origin.y.value() - 0.5f);
  EXPECT_LE(row.bottom().value(), list.bottom().value() + 0.5f);
  const Bounds<Pixels> b = read_menu(sub, [](const PopupMenu& m) { return m.bounds(); });
  ASSERT_GT(b.size.height.value(), 0.0f) << "the submenu is drawn";
  EXPECT_GE(b.origin.x.value(), list.right().value() - 16.0f) << "to the right of the list";
  EXPECT_LT(b.origin.y.value(), row.bottom().value()) << "level with its row";
  EXPECT_GT(b.bottom().value(), row.origin.y.value()) << "level with its row";
  EXPECT_GE(b.origin.y.value(), 0.0f);
  EXPECT_LE(b.bottom().value(), 300.0f);
  EXPECT_LE(b.right().value(), 900.0f);
  // With the submenu focused, a press on one of the list's rows is the
  // list's own: it runs that row's entry instead of closing the chain.
  keys("right");
  ASSERT_TRUE(has_focus(sub));
  const Bounds<Pixels> other = row_bounds(shown, 37);
  ASSERT_GE(other.origin.y.value(), list.origin.y.value());
  const Point<Pixels> at{other.origin.x + other.size.width * 0.5f, other.origin.y + other.size.height * 0.5f};
  test_window(cx, window).simulate_input(PlatformInput(MouseDownEvent{at, MouseButton::Left, 1, {}, false}));
  cx.run_until_parked();
  EXPECT_TRUE(is_open()) << "the press is on the list, not outside the submenu";
  test_window(cx, window).simulate_input(PlatformInput(MouseUpEvent{at, MouseButton::Left, 1, {}}));
  cx.run_until_parked();
  frame();
  EXPECT_FALSE(is_open());
  EXPECT_EQ(stops->downs[0], 1) << "the pressed row's entry ran";
}

TEST_F(MenuTest, AMenuClosesWhenItsWindowStopsBeingActive) {
  open();
  show(fallback_test_entry(NativeMenu{}, "A"));
  ASSERT_TRUE(is_open());
  test_window(cx, window).simulate_active_status_change(true);
  cx.run_until_parked();
  EXPECT_TRUE(is_open());
  test_window(cx, window).simulate_active_status_change(false);
  cx.run_until_parked();
  EXPECT_FALSE(is_open());
}

TEST_F(MenuTest, StartUpBindsTheMenuBarKeysThenThePopupMenuKeys) {
  open();
  cx.update([](App& app) {
    const auto keymap = app.keymap()->borrow();
    std::vector<std::string> rows;
    const KeyBindingContextPredicate bar = *KeyBindingContextPredicate::parse("AppMenuBar");
    const KeyBindingContextPredicate popup = *KeyBindingContextPredicate::parse("PopupMenu");
    for (const KeyBinding& binding : keymap->bindings()) {
      if (!binding.context_predicate())
        continue;
      const char* context = *binding.context_predicate() == bar ? "AppMenuBar"
                            : *binding.context_predicate() == popup ? "PopupMenu"
                                                                    : nullptr;
      if (context)
        rows.push_back(std::string(context) + " " + std::string(binding.action().name()));
    }
    const std::vector<std::string> expected = {
        "AppMenuBar ui::Cancel",    "AppMenuBar ui::SelectLeft", "AppMenuBar ui::SelectRight",
        "PopupMenu ui::Confirm",    "PopupMenu ui::Cancel",      "PopupMenu ui::SelectUp",
        "PopupMenu ui::SelectDown", "PopupMenu ui::SelectLeft",  "PopupMenu ui::SelectRight"};
    EXPECT_EQ(rows, expected);
  });
}

TEST_F(MenuTest, BadInputNeverCrashesNorLeavesTheFocusOnADeadElement) {
  open(3, {px(400), px(300)});
  // Thousands of entries, empty and very long labels, bytes that are not
  // UTF-8.
  NativeMenu menu = fallback_test_entry(NativeMenu{}, "");
  menu = fallback_test_entry(std::move(menu), std::string(5000, 'w'));
  menu = fallback_test_entry(std::move(menu), std::string_view("bad \xff\xfe bytes"));
  for (int i = 0; i < 2000; ++i)
    menu = fallback_test_entry(std::move(menu), "x");
  show(std::move(menu));
  const Entity<PopupMenu> shown = top();
  read_menu(shown, [](const PopupMenu& m) {
    EXPECT_EQ(m.menu_items().size(), 2003u);
    EXPECT_EQ(m.menu_items()[2].as_item()->label, std::string_view("bad \xef\xbf\xbd\xef\xbf\xbd bytes"));
    EXPECT_LE(m.bounds().size.width.value(), 500.5f);
  });
  keys("up up down");
  EXPECT_EQ(selected(shown), 2002u);
  keys("escape");
  EXPECT_FALSE(is_open());

  // The action context's element is gone by the time of the pick: the
  // action goes to the window, and the focus is not left on the dead one.
  show(fallback_test_entry(NativeMenu{}, "A"));
  const FocusId dead = stop_id(0);
  stops->stops.erase(stops->stops.begin());
  stops->downs.erase(stops->downs.begin());
  frame();
  const FocusId menu_focus = read_menu(top(), [](const PopupMenu& m) { return m.focus_handle().id(); });
  keys("down enter");
  EXPECT_FALSE(is_open());
  EXPECT_NE(focused(), menu_focus);
  EXPECT_NE(focused(), stop_id(0));
  EXPECT_NE(focused(), stop_id(1));
  EXPECT_EQ(stops->downs, (std::vector<int>{0, 0}));
  EXPECT_NE(focused(), dead);
  // Whatever holds the focus now was drawn in the last frame.
  frame();
  in_window(cx, window, [](Window& w, App& app) {
    if (const std::optional<FocusId> id = w.focused()) {
      const std::optional<FocusHandle> handle = FocusHandle::for_id(*id, app.focus_handles());
      EXPECT_TRUE(handle && w.context_stack_for_focus_handle(*handle));
    }
  });

  // A submenu released while shown.
  show(native_menu::submenu(fallback_test_entry(NativeMenu{}, "A"), SharedString("More"), false,
                            fallback_test_entry(NativeMenu{}, "X")));
  keys("down down");
  frame();
  const WeakEntity<PopupMenu> weak_sub = nested(top(), 1).downgrade();
  // Dropping the top-level menu releases the chain; the submenu's weak
  // handle then fails quietly.
  update_menu(top(), [](PopupMenu& m, Window& w, PopupMenu::Cx& mcx) { m.dismiss(w, mcx); });
  cx.run_until_parked();
  frame();
  EXPECT_FALSE(is_open());
  EXPECT_FALSE(weak_sub.upgrade());
}

}  // namespace
}  // namespace fendrel_component::menu::testing
