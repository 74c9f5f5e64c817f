// What the popup menu draws: the side its submenus open on, the 4 px fit of
// a submenu, the group names, the key hints' precedence, and the row
// element's enabled and disabled behaviour and accessibility.
#include "fendrel_component/menu/popup_menu.h"

#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "fendrel/a11y/a11y_node.h"
#include "fendrel/keymap/binding.h"
#include "fendrel/scene/scene.h"
#include "fendrel_component/theme/theme.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel_base/actions/actions.h"
#include "fendrel_component/menu/menu_item.h"
#include "menu/menu_fixture.h"

namespace fendrel_component::menu::testing {
namespace {

using fendrel_base::actions::Confirm;
using fendrel_base::actions::SelectDown;
using fendrel_base::actions::SelectFirst;
using fendrel_base::actions::SelectLast;
using fendrel_base::actions::SelectUp;
using menu_item::MenuItemElement;
using popup_menu::SubmenuAnchor;

// Traces the cases through their numbers. Room on the right is measured from the menu's left edge:
// x 500 in a 1000 px viewport leaves exactly 500 px and still opens right, while x 501 leaves 499
// and opens left. The offset to the right is the menu's width less 8, so 200 gives 192 and zero
// bounds give -8; to the left it is -16 in these cases. A menu at y 600 that is 300 high ends at
// 900, past the 800 px viewport, and takes a bottom corner.
TEST(PopupMenuRender, TheSubmenuSideFollowsTheLastBoundsAndTheViewport) {
  struct Case {
    const char* what;
    Bounds<Pixels> bounds;
    AnchorCorner corner;
    float offset;
  };
  const Size<Pixels> viewport{px(1000), px(800)};
  const Case cases[] = {
      {"the first frame: zero bounds", {}, AnchorCorner::TopLeft, -8},
      {"room on the right", {{px(100), px(100)}, {px(200), px(300)}}, AnchorCorner::TopLeft, 192},
      {"exactly 500 px of room", {{px(500), px(100)}, {px(200), px(300)}}, AnchorCorner::TopLeft, 192},
      {"within 500 px of the right edge", {{px(501), px(100)}, {px(200), px(300)}}, AnchorCorner::TopRight, -16},
      {"below the bottom", {{px(100), px(600)}, {px(200), px(300)}}, AnchorCorner::BottomLeft, 192},
      {"both", {{px(700), px(600)}, {px(200), px(300)}}, AnchorCorner::BottomRight, -16},
  };
  for (const Case& c : cases) {
    const SubmenuAnchor anchor = PopupMenu::submenu_anchor_for(c.bounds, viewport);
    EXPECT_EQ(anchor.corner, c.corner) << c.what;
    EXPECT_FLOAT_EQ(anchor.offset.value(), c.offset) << c.what;
  }
}

// Both names are asked for row 0, so only the entity id in front of them can tell the two menus
// apart.
TEST_F(MenuTest, TwoMenusShownAtOnceHaveDistinctGroupNames) {
  open(3, {px(900), px(400)});
  NativeMenu inner = native_menu::menu_with(NativeMenu{}, "X", false, false, std::nullopt, SelectDown().boxed_clone());
  // "More" is the only entry of the outer menu, hence index 0 for the nested menu below.
  show(native_menu::submenu(NativeMenu{}, SharedString("More"), false, std::move(inner)));
  const Entity<PopupMenu> menu = top();
  const Entity<PopupMenu> sub = nested(menu, 0);
  const std::string a(PopupMenu::group_name(menu.entity_id(), 0).view());
  const std::string b(PopupMenu::group_name(sub.entity_id(), 0).view());
  EXPECT_NE(a, b);
  EXPECT_EQ(a, to_string(menu.entity_id()) + ":item-0");
  // A fixed id pins the exact text: the first number of the id, then ":item-" and the row index.
  // The second number, 0 here, does not show.
  EXPECT_EQ(std::string(PopupMenu::group_name(EntityId{42, 0}, 3).view()), "42:item-3");
}

// The window is 900 px wide, so a right edge kept 4 px inside lies at 896.
TEST_F(MenuTest, ASubmenuThatWouldLeaveTheWindowIsKeptFourPixelsInside) {
  open(3, {px(900), px(400)});
  // Sixty wide letters make the submenu more than 400 px wide, which the width assertion below
  // confirms before the position is judged.
  NativeMenu inner = native_menu::menu_with(NativeMenu{}, std::string(60, 'W'), false, false, std::nullopt,
                                            SelectDown().boxed_clone());
  // At x 380 the window leaves 520 px, just over the 500 px needed to open to the right. Moving
  // the menu further right than 400 would flip the side and test another case.
  show(native_menu::submenu(NativeMenu{}, SharedString("More"), false, std::move(inner)), 0, {px(380), px(40)});
  const Entity<PopupMenu> menu = top();
  const Entity<PopupMenu> sub = nested(menu, 0);
  // Down selects "More", which shows its submenu, and Right moves the focus into it. The further
  // frame lets the submenu be placed with bounds known from an earlier one.
  keys("down right");
  frame();
  ASSERT_FALSE(read_menu(menu, [](const PopupMenu& m) { return m.opens_left(); }));
  const Bounds<Pixels> b = read_menu(sub, [](const PopupMenu& m) { return m.bounds(); });
  ASSERT_GT(b.size.width.value(), 400.0f);
  EXPECT_NEAR(b.right().value(), 896.0f, 1.0f);
}

TEST_F(MenuTest, KeyHintsPreferTheActionContextThenTheMenuThenTheGlobalBinding) {
  cx.update([](App& app) {
    // SelectUp gets two extra bindings besides the menu's own "up": "ctrl-u" holds everywhere,
    // "alt-u" only in the "Stop" context. The hint must therefore choose between three candidates.
    app.bind_keys({KeyBinding("ctrl-u", SelectUp()), KeyBinding("alt-u", SelectUp(), "Stop"),
                   KeyBinding("ctrl-home", SelectFirst())});
  });
  open();
  struct Case {
    const char* what;
    bool with_context;
    // The owning pointer makes a case move-only, so the loop below walks the array by reference.
    std::unique_ptr<Action> action;
    std::optional<const char*> hint;
  };
  Case cases[] = {
      {"the action context's binding over the global one", true, SelectUp().boxed_clone(), "alt-u"},
      {"the menu's own binding where the action context has none", true, Confirm(false).boxed_clone(), "enter"},
      {"the menu's own binding without an action context", false, Confirm(false).boxed_clone(), "enter"},
      {"the global binding", true, SelectFirst().boxed_clone(), "ctrl-home"},
      {"no binding", true, SelectLast().boxed_clone(), std::nullopt},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The menu takes a clone, because the case's own action is still needed for the hint lookup
    // further down.
    show(native_menu::menu_with(NativeMenu{}, "A", false, false, std::nullopt, c.action->boxed_clone()),
         c.with_context ? std::optional<std::size_t>(0) : std::nullopt);
    const Entity<PopupMenu> menu = top();
    const std::optional<Keystroke> shown = in_window(cx, window, [&](Window& w, App& app) -> std::optional<Keystroke> {
      std::optional<kbd::Kbd> kbd = app.read_entity(menu).key_hint_for(*c.action, w, app);
      if (!kbd)
        return std::nullopt;
      return kbd->stroke();
    });
    if (!c.hint) {
      EXPECT_FALSE(shown);
    } else {
      ASSERT_TRUE(shown);
      EXPECT_EQ(*shown, *Keystroke::parse(*c.hint));
    }
    // Closes this case's menu, so that top() finds the next one and not a leftover.
    keys("escape");
  }
}

// A row inside a container that counts the presses reaching it.
struct MenuRowProbe {
  // Counts left presses that the row did not stop on their way up to the container.
  int container_presses = 0;
  int clicks = 0;
  // Hover changes in the order they came: true on entering the row, false on leaving it.
  std::vector<bool> hovers;
};

// Draws a single row in a 200 by 100 px window and records what its handlers and its container
// receive. A test calls open_row first, then sends input, then reads the probe.
class MenuRowTest : public ::testing::Test {
 protected:
  MenuRowTest() {
    cx.update([](App& app) { fendrel_component::init(app); });
  }
  void open_row(bool disabled, bool selected, bool with_click) {
    window = fendrel::testing::open_view<fendrel::testing::Tree>(
        cx,
        [probe = probe, disabled, selected, with_click](Context<fendrel::testing::Tree>&) {
          return fendrel::testing::Tree{[probe, disabled, selected, with_click](Window&, App&) {
            MenuItemElement row(ElementId::integer(0), SharedString("probe:item-0"));
            // The result of this chain is dropped and the same row is used again below, so the
            // setters have to change it in place.
            std::move(row)
                .disabled(disabled)
                .selected(selected)
                .accessibility_label(SharedString("Row"))
                .on_hover([probe](bool hovered, Window&, App&) { probe->hovers.push_back(hovered); })
                .size(Size<Length>{Length(px(100)), Length(px(26))})
                .child(SharedString("Row"));
            // The handler is optional because its presence matters: an enabled row without one
            // lets presses through to the container.
            if (with_click)
              std::move(row).on_click([probe](const ClickEvent&, Window&, App&) { ++probe->clicks; });
            return into_any_element(div()
                                        .size(Size<Length>{Length(px(200)), Length(px(100))})
                                        .on_mouse_down(MouseButton::Left,
                                                       [probe](const MouseDownEvent&, Window&, App&) {
                                                         ++probe->container_presses;
                                                       })
                                        .child(std::move(row)));
          }};
        },
        {px(200), px(100)});
    draw();
  }
  void draw() {
    fendrel::testing::draw_frame(cx, window, true);
    cx.run_until_parked();
  }
  // Drawing after the input lets the next event meet the state this one left behind.
  void input(PlatformInput event) {
    fendrel::testing::test_window(cx, window).simulate_input(std::move(event));
    cx.run_until_parked();
    draw();
  }
  // The point (50, 13) is the centre of the 100 by 26 px row. The last move goes to (150, 80),
  // outside the row but still inside the container, so that the hover ends.
  void click_row() {
    input(MouseMoveEvent{{px(50), px(13)}, std::nullopt, {}});
    input(MouseDownEvent{{px(50), px(13)}, MouseButton::Left, 1, {}, false});
    input(MouseUpEvent{{px(50), px(13)}, MouseButton::Left, 1, {}});
    input(MouseMoveEvent{{px(150), px(80)}, std::nullopt, {}});
  }

  fendrel::testing::TestAppContext cx;
  std::shared_ptr<MenuRowProbe> probe = std::make_shared<MenuRowProbe>();
  AnyWindowHandle window;
};

TEST_F(MenuRowTest, AnEnabledRowTakesItsPressesAndClicks) {
  open_row(false, false, true);
  click_row();
  EXPECT_EQ(probe->clicks, 1);
  // The row stops the press, so the container's handler is not reached.
  EXPECT_EQ(probe->container_presses, 0);
  ASSERT_FALSE(probe->hovers.empty());
  EXPECT_TRUE(probe->hovers.front());
  EXPECT_FALSE(probe->hovers.back());
}

TEST_F(MenuRowTest, ARowWithoutAClickHandlerAndADisabledRowLetPressesThrough) {
  for (const bool disabled : {false, true}) {
    SCOPED_TRACE(disabled);
    // A fresh record per pass keeps the counts from adding up. It has to be set before open_row,
    // which copies the pointer.
    probe = std::make_shared<MenuRowProbe>();
    // The last argument repeats `disabled` on purpose of the two cases: the enabled row gets no
    // click handler, while the disabled one has a handler that must stay silent.
    open_row(disabled, false, disabled);
    click_row();
    EXPECT_EQ(probe->clicks, 0);
    EXPECT_EQ(probe->container_presses, 1);
    // The hover handler fires on a disabled row too.
    EXPECT_EQ(probe->hovers, (std::vector<bool>{true, false}));
  }
}

TEST_F(MenuRowTest, ASelectedDisabledRowIsSelectedInTheAccessibilityTree) {
  for (const bool disabled : {false, true}) {
    SCOPED_TRACE(disabled);
    open_row(disabled, true, true);
    // The activation comes before the draw, so that the frame drawn next can supply the
    // accessibility nodes.
    fendrel::testing::test_window(cx, window).simulate_a11y_activation();
    draw();
    const auto& updates = fendrel::testing::test_window(cx, window).a11y_updates();
    ASSERT_FALSE(updates.empty());
    const A11yNode* row = nullptr;
    for (const auto& update : updates) {
      for (const auto& [id, node] : update->nodes) {
        // No break here: a later update overwrites an earlier match, so the row ends up as the
        // newest menu item node.
        if (node.role == A11yRole::MenuItem)
          row = &node;
      }
    }
    ASSERT_TRUE(row);
    EXPECT_EQ(row->label, std::optional<std::string>("Row"));
    EXPECT_EQ(row->selected, std::optional<bool>(true));
  }
}

// The highlight and the text colour as drawn: a selected row takes the
// accent fill and text colour, a disabled one neither (even when selected)
// and shows its text in "muted.foreground".
TEST_F(MenuRowTest, TheSelectedAndDisabledLooks) {
  struct Case {
    bool disabled;
    bool selected;
    bool highlighted;
    const char* text;  // "accent", "muted" or "foreground"
  };
  for (const Case c : {Case{false, false, false, "foreground"}, Case{false, true, true, "accent"},
                       Case{true, false, false, "muted"}, Case{true, true, false, "muted"}}) {
    SCOPED_TRACE(::testing::Message() << "disabled " << c.disabled << ", selected " << c.selected);
    open_row(c.disabled, c.selected, true);
    struct Looks {
      Background accent;
      Hsla accent_text, muted, foreground;
    };
    // The colours are copied out, so the checks below need no access to the app's theme.
    const Looks looks = cx.update([](App& app) {
      const theme::Theme& theme = theme::Theme::global(app);
      return Looks{theme.tokens.accent_background.paint, theme.colors.accent_foreground, theme.colors.muted_foreground,
                   theme.colors.foreground};
    });
    bool highlighted = false;
    std::vector<Hsla> glyphs;
    fendrel::testing::in_window(cx, window, [&](Window& w, App&) {
      const Scene& scene = w.rendered_frame().scene;
      // One quad with the accent paint anywhere in the scene is enough to count as highlighted.
      for (const Quad& quad : scene.quads())
        highlighted = highlighted || quad.background == looks.accent;
      for (const MonochromeSprite& glyph : scene.monochrome_sprites())
        glyphs.push_back(glyph.color);
    });
    EXPECT_EQ(highlighted, c.highlighted);
    // The string views compare the text; comparing the plain pointers would compare addresses.
    const Hsla want = std::string_view(c.text) == "accent"  ? looks.accent_text
                      : std::string_view(c.text) == "muted" ? looks.muted
                                                            : looks.foreground;
    // Without this check a frame with no text would pass, since the loop below would have nothing
    // to compare.
    ASSERT_FALSE(glyphs.empty());
    for (const Hsla& glyph : glyphs)
      EXPECT_EQ(glyph, want);
  }
}

TEST(MenuRowChildren, TheFirstTwoChildrenStayInline) {
  fendrel::testing::TestAppContext cx;
  cx.update([](App&) {
    menu_item::MenuItemChildren children;
    children.push_back(into_any_element(div()));
    children.push_back(into_any_element(div()));
    EXPECT_FALSE(children.spilled());
    // Two children fit in the inline storage; the third makes the list spill, and none may be lost
    // in the move.
    children.push_back(into_any_element(div()));
    EXPECT_TRUE(children.spilled());
    EXPECT_EQ(children.size(), 3u);
    std::size_t drained = 0;
    // Draining hands over the three elements one by one and leaves the list empty, also after it
    // has spilled.
    children.drain([&](AnyElement) { ++drained; });
    EXPECT_EQ(drained, 3u);
    EXPECT_TRUE(children.empty());
  });
}

}  // namespace
}  // namespace fendrel_component::menu::testing
