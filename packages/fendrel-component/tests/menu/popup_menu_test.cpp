// The popup menu: its entries and the separator rule, its key table,
// keyboard and pointer navigation with submenus, confirming and dismissing
// up the chain, on the test platform under the window's component state.
#include "fendrel_component/menu/popup_menu.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/keymap/binding.h"
#include "fendrel/window/dismiss_event.h"
#include "fendrel_base/actions/actions.h"
#include "fendrel_component/icon/icon.h"
#include "menu/menu_fixture.h"

namespace fendrel_component::menu::testing {
namespace {

using fendrel_base::actions::Cancel;
using fendrel_base::actions::Confirm;
using fendrel_base::actions::SelectDown;
using fendrel_base::actions::SelectLeft;
using fendrel_base::actions::SelectRight;
using fendrel_base::actions::SelectUp;

// An entry whose action the stops count.
NativeMenu popup_test_entry(NativeMenu menu, const char* label, bool disabled = false) {
  return native_menu::menu_with(std::move(menu), label, disabled, false, std::nullopt, SelectDown().boxed_clone());
}

// A built menu's entries as letters: "-" a separator, "i" an item, "s" a
// submenu.
std::string popup_test_kinds(const PopupMenu& menu) {
  std::string kinds;
  for (const PopupMenuItem& entry : menu.menu_items())
    kinds += entry.is_separator() ? '-' : entry.as_item() ? 'i' : 's';
  return kinds;
}

TEST(PopupMenuModel, SeparatorsNeverLeadOrDoubleAndActionsKeepTheLastOneGiven) {
  fendrel::testing::TestAppContext cx;
  cx.update([](App& app) {
    struct Case {
      const char* steps;  // "-" separator, "i" item
      const char* kinds;
    };
    const Case cases[] = {
        {"-", ""},       {"--i", "i"},     {"i--i", "i-i"},    {"-i--i", "i-i"},
        {"i-", "i-"},    {"i---", "i-"},   {"i-i-i", "i-i-i"}, {"", ""},
    };
    for (const Case& c : cases) {
      PopupMenu menu = PopupMenu::make(app);
      for (const char* s = c.steps; *s; ++s)
        menu = *s == '-' ? std::move(menu).separator() : std::move(menu).item(PopupMenuItem::item(SharedString("x")));
      EXPECT_EQ(popup_test_kinds(menu), c.kinds) << c.steps;
    }

    // An action on a separator or a submenu changes nothing; the second
    // action on an item wins.
    PopupMenuItem separator = PopupMenuItem(PopupMenuItem::Separator{}).action(SelectUp().boxed_clone());
    EXPECT_TRUE(separator.is_separator());
    Entity<PopupMenu> inner = app.new_entity<PopupMenu>([](PopupMenu::Cx& c) { return PopupMenu::make(c.app()); });
    PopupMenuItem sub = PopupMenuItem(PopupMenuItem::Submenu{SharedString("Sub"), inner, true}).action(
        SelectUp().boxed_clone());
    ASSERT_TRUE(sub.as_submenu());
    EXPECT_EQ(sub.as_submenu()->menu, inner);
    EXPECT_TRUE(sub.as_submenu()->disabled);
    PopupMenuItem item =
        PopupMenuItem::item(SharedString("Go"), false, true).action(SelectUp().boxed_clone()).action(SelectDown().boxed_clone());
    ASSERT_TRUE(item.as_item() && item.as_item()->action);
    EXPECT_EQ(item.as_item()->action->name(), "ui::SelectDown");
    EXPECT_TRUE(item.as_item()->checked);

    // The action context: the second one set stays.
    const FocusHandle first(app.focus_handles());
    const FocusHandle second(app.focus_handles());
    PopupMenu menu = PopupMenu::make(app).action_context(first).action_context(second);
    ASSERT_TRUE(menu.action_context());
    EXPECT_EQ(menu.action_context()->id(), second.id());
    EXPECT_FALSE(menu.selected_index());
    EXPECT_EQ(menu.overlay_priority(), 100u);
    EXPECT_EQ(menu.submenu_anchor(), popup_menu::SubmenuAnchor{});
  });
}

TEST(PopupMenuModel, TheSixKeysOfItsContextInOneBatchInOrder) {
  fendrel::testing::TestAppContext cx;
  cx.update([](App& app) {
    const std::size_t before = app.keymap()->borrow()->bindings().size();
    popup_menu::init(app);
    const auto keymap = app.keymap()->borrow();
    ASSERT_EQ(keymap->bindings().size(), before + 6);
    const char* rows[][2] = {{"enter", "ui::Confirm"},  {"escape", "ui::Cancel"},     {"up", "ui::SelectUp"},
                             {"down", "ui::SelectDown"}, {"left", "ui::SelectLeft"}, {"right", "ui::SelectRight"}};
    const KeyBindingContextPredicate context = *KeyBindingContextPredicate::parse("PopupMenu");
    for (std::size_t i = 0; i < 6; ++i) {
      const KeyBinding& binding = keymap->bindings()[before + i];
      const KeyBinding expected(rows[i][0], Cancel(), "PopupMenu");
      ASSERT_EQ(binding.keystrokes().size(), 1u);
      EXPECT_TRUE(binding.keystrokes()[0] == expected.keystrokes()[0]) << rows[i][0];
      EXPECT_EQ(binding.action().name(), rows[i][1]);
      ASSERT_TRUE(binding.context_predicate());
      EXPECT_EQ(*binding.context_predicate(), context);
    }
    EXPECT_FALSE(action_cast<Confirm>(keymap->bindings()[before].action())->with_secondary);
  });
}

TEST_F(MenuTest, EscapeReachesTheMenuOnlyWhileTheFocusIsInsideIt) {
  open();
  show(popup_test_entry(NativeMenu{}, "A"));
  ASSERT_TRUE(is_open());
  focus(1);
  keys("escape");
  EXPECT_TRUE(is_open());
  EXPECT_EQ(focused(), stop_id(1));
  const Entity<PopupMenu> shown = top();
  in_window(cx, window, [&](Window& w, App& app) { w.focus(app.read_entity(shown).focus_handle()); });
  keys("escape");
  EXPECT_FALSE(is_open());
  // The focus was in the menu: it goes back to the action context.
  EXPECT_EQ(focused(), stop_id(0));
}

TEST_F(MenuTest, UpAndDownSkipSeparatorsAndDisabledEntriesAndDownWrapsToTheFirstRow) {
  open();
  struct Case {
    const char* what;
    std::vector<bool> disabled;  // per entry; a separator after the first
    const char* keys;
    std::vector<std::optional<std::size_t>> after;
  };
  // Entries: A, separator, B, C (indices 0, 2, 3) with B disabled, or A,
  // or C. On the way a disabled entry is passed over; Down from nothing and
  // Down's wrap land on the first row even when it is disabled, and Up's
  // wrap on the last entry that can be picked.
  const Case cases[] = {
      {"down from nothing, then on", {false, true, false}, "down down down", {0, 3, 0}},
      {"up from nothing", {false, true, false}, "up", {3}},
      {"up from the first", {false, true, false}, "down up", {0, 3}},
      {"up from the last", {false, true, false}, "down down up", {0, 3, 0}},
      {"a disabled first entry, down from nothing and by the wrap", {true, false, false}, "down down down down",
       {0, 2, 3, 0}},
      {"a disabled first entry, up by the wrap", {true, false, false}, "down down up up", {0, 2, 3, 2}},
      {"a disabled last entry, up from nothing and by the wrap", {false, false, true}, "up up up", {2, 0, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NativeMenu menu = popup_test_entry(NativeMenu{}, "A", c.disabled[0]);
    menu = native_menu::separator(std::move(menu));
    menu = popup_test_entry(std::move(menu), "B", c.disabled[1]);
    menu = popup_test_entry(std::move(menu), "C", c.disabled[2]);
    show(std::move(menu));
    const Entity<PopupMenu> shown = top();
    std::string typed = c.keys;
    std::size_t step = 0;
    for (std::size_t start = 0; start < typed.size();) {
      std::size_t end = typed.find(' ', start);
      if (end == std::string::npos)
        end = typed.size();
      keys(typed.substr(start, end - start).c_str());
      EXPECT_EQ(selected(shown), c.after.at(step)) << "after key " << step;
      ++step;
      start = end + 1;
    }
    // Enter on a disabled entry does nothing.
    if (c.disabled[0]) {
      move_to(row_centre(shown, 0));
      ASSERT_EQ(selected(shown), 0u);
      keys("enter");
      EXPECT_TRUE(is_open());
      EXPECT_EQ(stops->downs[0], 0);
    }
    keys("escape");
    EXPECT_FALSE(is_open());
  }
}

// A, then "More" opening X and Y.
NativeMenu popup_test_nested(bool submenu_disabled = false) {
  NativeMenu inner = popup_test_entry(popup_test_entry(NativeMenu{}, "X"), "Y");
  return native_menu::submenu(popup_test_entry(NativeMenu{}, "A"), SharedString("More"), submenu_disabled,
                              std::move(inner));
}

// By side: a menu within 500 px of the window's right edge opens its
// submenus to the left, and the keys swap.
class MenuSideTest : public MenuTest {
 protected:
  struct Case {
    float width;
    bool opens_left;
    const char* enter;
    const char* leave;
  };
  void run(const Case c) {
    open(3, {px(c.width), px(300)});
    show(popup_test_nested());
    const Entity<PopupMenu> menu = top();
    const Entity<PopupMenu> sub = nested(menu, 1);
    keys("down down");
    ASSERT_EQ(selected(menu), 1u);
    keys("enter");
    EXPECT_TRUE(is_open());
    EXPECT_FALSE(has_focus(sub));
    EXPECT_EQ(read_menu(menu, [](const PopupMenu& m) { return m.opens_left(); }), c.opens_left);
    // The other key, on the closed submenu, changes nothing.
    keys(c.leave);
    EXPECT_TRUE(has_focus(menu));
    keys(c.enter);
    EXPECT_EQ(selected(sub), 0u);
    EXPECT_TRUE(has_focus(sub));
    EXPECT_EQ(read_menu(sub, [](const PopupMenu& m) { return m.overlay_priority(); }), 101u);
    keys("down");
    EXPECT_EQ(selected(sub), 1u);
    keys(c.leave);
    EXPECT_FALSE(selected(sub));
    EXPECT_TRUE(has_focus(menu));
    // The submenu's row stays selected, so it stays drawn.
    EXPECT_EQ(selected(menu), 1u);
    // Entered again, Enter runs its entry and closes the chain, giving the
    // focus and the action to the stop.
    keys(c.enter);
    keys("down");
    keys("enter");
    EXPECT_FALSE(is_open());
    EXPECT_EQ(focused(), stop_id(0));
    EXPECT_EQ(stops->downs[0], 1);
  }
};

TEST_F(MenuSideTest, RightOpensAndLeftLeavesASubmenuOpeningToTheRight) { run({900, false, "right", "left"}); }
TEST_F(MenuSideTest, LeftOpensAndRightLeavesASubmenuOpeningToTheLeft) { run({400, true, "left", "right"}); }

TEST_F(MenuTest, LeftAndRightGoOnOnlyFromATopLevelMenu) {
  open();
  show(popup_test_nested());
  const Entity<PopupMenu> menu = top();
  const Entity<PopupMenu> sub = nested(menu, 1);
  struct Row {
    bool in_submenu;
    bool right;
    bool propagates;
  };
  update_menu(menu, [](PopupMenu& m, Window&, PopupMenu::Cx&) { m.set_selected_index_raw(0); });
  for (const Row row : {Row{false, true, true}, Row{false, false, true}, Row{true, true, false},
                        Row{true, false, false}}) {
    const Entity<PopupMenu>& target = row.in_submenu ? sub : menu;
    const bool propagates = update_menu(target, [&](PopupMenu& m, Window& w, PopupMenu::Cx& mcx) {
      mcx.app().set_propagate_event(false);
      if (row.right)
        m.select_right(SelectRight(), w, mcx);
      else
        m.select_left(SelectLeft(), w, mcx);
      return mcx.app().propagate_event();
    });
    EXPECT_EQ(propagates, row.propagates) << row.in_submenu << row.right;
  }
}

TEST_F(MenuTest, EnterDispatchesToTheActionContextAndTheHostSeesOneDismissal) {
  open();
  show(popup_test_nested());
  const Entity<PopupMenu> menu = top();
  const Entity<PopupMenu> sub = nested(menu, 1);
  auto dismissals = std::make_shared<std::vector<std::string>>();
  cx.update([&](App& app) {
    app.subscribe<DismissEvent>(menu, [dismissals](Entity<PopupMenu>, const DismissEvent&, App&) {
      dismissals->push_back("top");
    }).detach();
    app.subscribe<DismissEvent>(sub, [dismissals](Entity<PopupMenu>, const DismissEvent&, App&) {
      dismissals->push_back("sub");
    }).detach();
  });
  keys("down");
  keys("enter");
  EXPECT_FALSE(is_open());
  EXPECT_EQ(*dismissals, std::vector<std::string>{"top"});
  EXPECT_EQ(focused(), stop_id(0));
  EXPECT_EQ(stops->downs, (std::vector<int>{1, 0, 0}));
}

TEST_F(MenuTest, EscapeInASubmenuDismissesEveryMenuAbove) {
  open(3, {px(900), px(300)});
  show(popup_test_nested());
  const Entity<PopupMenu> menu = top();
  const Entity<PopupMenu> sub = nested(menu, 1);
  auto dismissals = std::make_shared<std::vector<std::string>>();
  cx.update([&](App& app) {
    app.subscribe<DismissEvent>(menu, [dismissals](Entity<PopupMenu>, const DismissEvent&, App&) {
      dismissals->push_back("top");
    }).detach();
    app.subscribe<DismissEvent>(sub, [dismissals](Entity<PopupMenu>, const DismissEvent&, App&) {
      dismissals->push_back("sub");
    }).detach();
  });
  keys("down down right");
  ASSERT_TRUE(has_focus(sub));
  keys("escape");
  EXPECT_FALSE(is_open());
  EXPECT_EQ(*dismissals, (std::vector<std::string>{"sub", "top"}));
  EXPECT_EQ(focused(), stop_id(0));
  EXPECT_EQ(stops->downs[0], 0);
}

TEST_F(MenuTest, PressesOnTheParentsRowsAreNotOutsideAndAPressOutsideClosesTheChain) {
  open(3, {px(900), px(500)});
  show(popup_test_nested());
  const Entity<PopupMenu> menu = top();
  const Entity<PopupMenu> sub = nested(menu, 1);
  move_to(row_centre(menu, 1));
  ASSERT_EQ(selected(menu), 1u);
  keys("right");
  ASSERT_TRUE(has_focus(sub));
  frame();
  // The submenu stands beside its row, to the right.
  const Bounds<Pixels> sub_bounds = read_menu(sub, [](const PopupMenu& m) { return m.bounds(); });
  const Bounds<Pixels> top_bounds = read_menu(menu, [](const PopupMenu& m) { return m.bounds(); });
  EXPECT_GT(sub_bounds.origin.x, top_bounds.origin.x + top_bounds.size.width * 0.5f);
  // A press on the submenu row of the parent keeps both open.
  press_at(row_centre(menu, 1));
  EXPECT_TRUE(is_open());
  EXPECT_EQ(selected(menu), 1u);
  // A press on the parent's first row picks it.
  press_at(row_centre(menu, 0));
  EXPECT_FALSE(is_open());
  EXPECT_EQ(stops->downs[0], 1);

  // Again, and a press far outside both.
  show(popup_test_nested());
  const Entity<PopupMenu> again = top();
  move_to(row_centre(again, 1));
  keys("right");
  press_at({px(880), px(480)});
  EXPECT_FALSE(is_open());
  EXPECT_EQ(stops->downs[0], 1);
}

TEST_F(MenuTest, HoverSelectsAnyRowButOnlyEnabledItemsRun) {
  open();
  NativeMenu menu = popup_test_entry(NativeMenu{}, "A");
  menu = native_menu::separator(std::move(menu));
  menu = popup_test_entry(std::move(menu), "B", true);
  menu = popup_test_entry(std::move(menu), "C");
  show(std::move(menu));
  const Entity<PopupMenu> shown = top();
  for (std::size_t row : {1u, 2u}) {
    SCOPED_TRACE(row);
    move_to(row_centre(shown, row));
    EXPECT_EQ(selected(shown), row);
    keys("enter");
    EXPECT_TRUE(is_open());
    press_at(row_centre(shown, row));
    EXPECT_TRUE(is_open());
  }
  EXPECT_EQ(stops->downs[0], 0);
  // Leaving an item row clears the selection.
  move_to(row_centre(shown, 0));
  EXPECT_EQ(selected(shown), 0u);
  move_to({px(390), px(290)});
  EXPECT_FALSE(selected(shown));
}

TEST_F(MenuTest, ADisabledSubmenuIsSkippedByTheKeysButOpensOnceHovered) {
  open(3, {px(900), px(500)});
  show(popup_test_nested(true));
  const Entity<PopupMenu> menu = top();
  const Entity<PopupMenu> sub = nested(menu, 1);
  // Up and Down skip it.
  keys("down down");
  EXPECT_EQ(selected(menu), 0u);
  keys("up");
  EXPECT_EQ(selected(menu), 0u);
  // Hover selects it, which shows its submenu.
  move_to(row_centre(menu, 1));
  EXPECT_EQ(selected(menu), 1u);
  frame();
  EXPECT_NE(read_menu(sub, [](const PopupMenu& m) { return m.bounds(); }), Bounds<Pixels>{});
  // Right moves the focus into it, at its first entry.
  keys("right");
  EXPECT_TRUE(has_focus(sub));
  EXPECT_EQ(selected(sub), 0u);
  // Left closes it again and gives the focus back.
  keys("left");
  EXPECT_TRUE(has_focus(menu));
  EXPECT_FALSE(selected(sub));
  // With its row selected, a press outside every menu is the open
  // submenu's to handle: it dismisses the whole chain, once.
  press_at({px(880), px(480)});
  EXPECT_FALSE(is_open());
}

TEST_F(MenuTest, DismissingLeavesAFocusThatIsElsewhere) {
  open();
  show(popup_test_entry(NativeMenu{}, "A"));
  const Entity<PopupMenu> menu = top();
  focus(2);
  update_menu(menu, [](PopupMenu& m, Window& w, PopupMenu::Cx& mcx) { m.dismiss(w, mcx); });
  cx.run_until_parked();
  EXPECT_FALSE(is_open());
  EXPECT_EQ(focused(), stop_id(2));
}

TEST_F(MenuTest, AnIndexOutsideTheListReadsAsNoSelection) {
  open();
  show(popup_test_nested());
  const Entity<PopupMenu> menu = top();
  update_menu(menu, [](PopupMenu& m, Window&, PopupMenu::Cx&) { m.set_selected_index_raw(99); });
  EXPECT_FALSE(selected(menu));
  frame();
  keys("enter");
  EXPECT_TRUE(is_open());
  keys("right");
  EXPECT_TRUE(has_focus(menu));
  keys("down");
  EXPECT_EQ(selected(menu), 0u);
}

}  // namespace
}  // namespace fendrel_component::menu::testing
