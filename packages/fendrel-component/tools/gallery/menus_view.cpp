// The "menus" view. The buttons never take the focus, so that the text area
// keeps it and a picked entry's action goes to it; the text area has the
// focus from the first frame.
#include "menus_view.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "fendrel/action/action.h"
#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "fendrel_base/button/button.h"
#include "fendrel_base/input/actions.h"
#include "fendrel_base/input/base/state.h"
#include "fendrel_base/root/root.h"
#include "fendrel_component/icon/icon.h"
#include "fendrel_component/locale.h"
#include "fendrel_component/native_menu.h"
#include "fendrel_component/theme/theme.h"

namespace fendrel_component::gallery {

namespace {

using namespace fendrel;
using fendrel_base::input::InputBaseState;
using fendrel_base::input::TextareaMode;
using native_menu::NativeMenu;
using theme::Theme;

using MenusArea = InputBaseState<TextareaMode>;

// Enough lines to fill the text area, so that a right click anywhere in it
// lands on the text.
constexpr std::string_view k_menus_view_text =
    "The context menu opens at the pointer.\nLine 2\nLine 3\nLine 4\nLine 5\nLine 6\nLine 7";

// The entries' actions: they do nothing but show up on standard output.
#define MENUS_VIEW_ACTION(Kind, text)                                 \
  class Kind final : public UnitAction<Kind> {                        \
   public:                                                            \
    static constexpr std::string_view k_name = "menus::" text;        \
  };
// Each action is a type of its own because the printing listeners are registered by type. Deep,
// Shallow, Pick and Corner serve several entries each, so their printed line tells the kind of
// entry picked, not which one.
MENUS_VIEW_ACTION(NewFile, "NewFile")
MENUS_VIEW_ACTION(OpenFile, "OpenFile")
MENUS_VIEW_ACTION(SaveFile, "SaveFile")
MENUS_VIEW_ACTION(ToggleWrap, "ToggleWrap")
MENUS_VIEW_ACTION(Print, "Print")
MENUS_VIEW_ACTION(Deep, "Deep")
MENUS_VIEW_ACTION(Shallow, "Shallow")
MENUS_VIEW_ACTION(Pick, "Pick")
MENUS_VIEW_ACTION(Corner, "Corner")
#undef MENUS_VIEW_ACTION

// Prints every action of kind `A` that is dispatched, before anyone handles
// it.
template <class A>
void menus_view_print(App& app) {
  app.add_global_action_listener(
      TypeId::of<A>(), std::make_shared<std::function<void(const Action&, DispatchPhase, App&)>>(
                           [](const Action& action, DispatchPhase phase, App&) {
                             // The listener is handed the dispatch phase. Printing in the capture
                             // phase alone gives one line per dispatch, not one per phase.
                             if (phase != DispatchPhase::Capture)
                               return;
                             fmt::print("menus: action {}\n", action.name());
                             // Standard output is usually block-buffered when it goes to a pipe or
                             // a file. Flushing lets a reading program see the line as soon as the
                             // action is dispatched.
                             std::fflush(stdout);
                           }));
}

// Makes a fresh action on the heap for one entry. Every entry owns its own, so even entries of the
// same kind call this again.
template <class A>
BoxedAction menus_view_action() {
  return std::make_unique<A>();
}

// Gathers the different sorts of entry in one menu: with and without an icon, with each of the two
// flags set once, and groups split by separators.
NativeMenu menus_view_icons_menu() {
  NativeMenu menu;
  // The builder functions take the menu by value and return the extended one, so it is moved in
  // and assigned back at each step. Entries appear in the order of these calls.
  menu = native_menu::menu_with(std::move(menu), "New file", false, false, icon::Icon(icon::IconName::Plus),
                                menus_view_action<NewFile>());
  menu = native_menu::menu_with(std::move(menu), "Open\u2026", false, false, icon::Icon(icon::IconName::FolderOpen),
                                menus_view_action<OpenFile>());
  menu = native_menu::menu_with(std::move(menu), "Save", false, false, std::nullopt, menus_view_action<SaveFile>());
  menu = native_menu::separator(std::move(menu));
  menu = native_menu::menu_with(std::move(menu), "Wrap lines", false, true, std::nullopt,
                                menus_view_action<ToggleWrap>());
  menu = native_menu::menu_with(std::move(menu), "Print", true, false, std::nullopt, menus_view_action<Print>());
  menu = native_menu::separator(std::move(menu));
  // Unlike the entries above, this one carries an action of the input library, which the focused
  // text area can act on.
  menu = native_menu::menu_with(std::move(menu), "Select all", false, false, std::nullopt,
                                menus_view_action<fendrel_base::input::SelectAll>());
  return menu;
}

// Three menus inside one another, built from the innermost outwards, because a submenu is moved
// into its parent and has to be complete by then. The way down is "More", then "Third level", then
// "Deepest entry".
NativeMenu menus_view_nested_menu() {
  NativeMenu third = native_menu::menu_with(NativeMenu{}, "Deepest entry", false, false, std::nullopt,
                                            menus_view_action<Deep>());
  third = native_menu::menu_with(std::move(third), "Also deep", false, false, std::nullopt, menus_view_action<Deep>());
  NativeMenu second = native_menu::menu_with(NativeMenu{}, "Second level", false, false, std::nullopt,
                                             menus_view_action<Shallow>());
  second = native_menu::submenu(std::move(second), SharedString("Third level"), false, std::move(third));
  NativeMenu first = native_menu::menu_with(NativeMenu{}, "First level", false, false, std::nullopt,
                                            menus_view_action<Shallow>());
  first = native_menu::submenu(std::move(first), SharedString("More"), false, std::move(second));
  // This submenu is the one with its flag set to true. It still gets an entry, so it differs from
  // "More" by the flag and not by being empty.
  first = native_menu::submenu(std::move(first), SharedString("Unavailable"), true,
                               native_menu::menu_with(NativeMenu{}, "Hidden", false, false, std::nullopt,
                                                      menus_view_action<Shallow>()));
  return first;
}

// Builds "Entry 1" to "Entry 80", both ends included, to give a menu far taller than the others.
// All of them share one action kind.
NativeMenu menus_view_long_menu() {
  NativeMenu menu;
  for (int i = 1; i <= 80; ++i)
    menu = native_menu::menu_with(std::move(menu), fmt::format("Entry {}", i), false, false, std::nullopt,
                                  menus_view_action<Pick>());
  return menu;
}

// The corner's name goes into the first entry, as in "Top left corner", so the open menu shows
// which button made it. The submenu lets a second panel be opened from a menu that already sits at
// the window's edge.
NativeMenu menus_view_corner_menu(const char* corner) {
  NativeMenu menu = native_menu::menu_with(NativeMenu{}, fmt::format("{} corner", corner), false, false, std::nullopt,
                                           menus_view_action<Corner>());
  NativeMenu more = native_menu::menu_with(NativeMenu{}, "Inner entry", false, false, std::nullopt,
                                           menus_view_action<Corner>());
  more = native_menu::menu_with(std::move(more), "Another inner entry", false, false, std::nullopt,
                                menus_view_action<Corner>());
  return native_menu::submenu(std::move(menu), SharedString("More"), false, std::move(more));
}

// The text style shared by the page, the buttons and the text area. The font comes from the theme,
// and the size is 13 pixels unless the caller gives another.
TextStyleRefinement menus_view_text(const Theme& theme, Hsla color, float size = 13) {
  TextStyleRefinement text;
  text.font_family = theme.font_family;
  text.font_size = AbsoluteLength(px(size));
  text.color = color;
  return text;
}

// A button that leaves the focus where it is and opens `menu()` at `at`
// (none: at the pointer).
AnyElement menus_view_button(const char* id, const char* label, const Theme& theme,
                             std::function<NativeMenu()> menu, std::function<Point<Pixels>(Window&)> at) {
  // The theme is used by reference while the button is being built, and the click handler captures
  // none of it. The handler outlives this call, so it owns its copies of the two functions.
  const theme::ThemeColor& c = theme.colors;
  return into_any_element(
      fendrel_base::button::button(ElementId::name(SharedString::from_static(id)))
          .focusable(false)
          .accessibility_label(SharedString::from_static(label))
          .size(Size<Length>{Length(px(96)), Length(px(28))})
          .display(Display::Flex)
          .align_items(AlignItems::Center)
          .justify_content(AlignContent::Center)
          .background(Fill(c.button_primary_background))
          .corner_radii(AbsoluteLength(theme.radius))
          .on_click([menu = std::move(menu), at = std::move(at)](const ClickEvent&, Window& w, App& app) {
            // Both functions run at the click, not when the button is drawn. Each click therefore
            // gets a new menu to hand over, and the position follows the pointer or the window's
            // size at that moment.
            native_menu::fallback::show(menu(), w, app, at(w));
          })
          .child(div().text(menus_view_text(theme, c.button_primary_foreground)).child(
              SharedString::from_static(label))));
}

// Main-thread-only, an entity's state.
// The focused box's border, built out of line: inlined into the element's
// builder, g++ 12 at -O2 takes the moved builder's fields for uninitialised,
// depending on which files share the compilation unit.
struct MenusFocusRing {
  // A copy of the theme's ring colour, so the style function does not depend on a reference to the
  // theme.
  Hsla ring;

  [[gnu::noinline]] StyleBuilder operator()(StyleBuilder&& s) const { return std::move(s).border_color(ring); }
};

struct MenusView {
  // Empty until the first render, since creating the text area takes a window and the view is made
  // without one. Code outside the render has to check it first.
  std::optional<Entity<MenusArea>> area;

  Div render(Window& window, Context<MenusView>& cx) {
    App& app = cx.app();
    // Creates the text area once. Making it anew on later frames would throw away the typed text
    // and take the focus again.
    if (!area)
      make_area(window, cx);
    const Theme& theme = Theme::global(app);
    const theme::ThemeColor& c = theme.colors;
    auto pointer = [](Window& w) { return w.mouse_position(); };
    // Takes fractions of the window's size and returns a function that works out the point when
    // called. In a window of 800 by 600, (1, 0) gives (800, 0) and (1, 1) gives (800, 600). The
    // fractions are captured by value because the outer call has ended by then.
    auto corner = [](float x, float y) {
      return [x, y](Window& w) {
        const Size<Pixels> size = w.viewport_size();
        return Point<Pixels>{Pixels(x * size.width.value()), Pixels(y * size.height.value())};
      };
    };
    Div first = div()
                    .display(Display::Flex)
                    .gap(DefiniteLength(px(8)))
                    .child(menus_view_button("menu-icons", "Icons", theme, &menus_view_icons_menu, pointer))
                    .child(menus_view_button("menu-nested", "Nested", theme, &menus_view_nested_menu, pointer))
                    .child(menus_view_button("menu-long", "Long", theme, &menus_view_long_menu, pointer));
    // One button per window corner. A menu opened at the right or bottom edge has no room beyond
    // its starting point, which exercises its placement.
    Div second = div()
                     .display(Display::Flex)
                     .gap(DefiniteLength(px(8)))
                     .child(menus_view_button("menu-top-left", "Top left", theme,
                                              [] { return menus_view_corner_menu("Top left"); }, corner(0, 0)))
                     .child(menus_view_button("menu-top-right", "Top right", theme,
                                              [] { return menus_view_corner_menu("Top right"); }, corner(1, 0)))
                     .child(menus_view_button("menu-bottom-left", "Bottom left", theme,
                                              [] { return menus_view_corner_menu("Bottom left"); }, corner(0, 1)))
                     .child(menus_view_button("menu-bottom-right", "Bottom right", theme,
                                              [] { return menus_view_corner_menu("Bottom right"); }, corner(1, 1)));
    const Entity<MenusArea>& input = *area;
    // The box is the text area's frame: it draws the border and the background, carries the
    // accessible name, and tracks the focus handle of the input inside, so the ring shows while
    // the input has the focus.
    Div box = div()
                  .id(ElementId::name(SharedString::from_static("menus-area")))
                  .role(A11yRole::TextInput)
                  .aria_label(SharedString::from_static("Text area"))
                  .position(Position::Absolute)
                  .size(Size<Length>{Length(px(420)), Length(px(180))})
                  .padding(DefiniteLength(px(6)))
                  .border_widths(AbsoluteLength(px(1)))
                  .border_color(c.input_border)
                  .corner_radii(AbsoluteLength(theme.radius))
                  .overflow(Overflow::Hidden)
                  .background(Fill(c.background))
                  .text(menus_view_text(theme, c.foreground))
                  .track_focus(input.read(app).focus_handle())
                  .focus(MenusFocusRing{c.ring});
    // At the window's bottom-right corner, so that its context menu has to
    // be kept inside the window.
    box.style().inset.right = Length(px(16));
    box.style().inset.bottom = Length(px(16));
    // A right click on the box's padding, inside its border, opens the
    // text's menu as one on the text does.
    const WeakEntity<MenusArea> weak = input.downgrade();
    // The handlers hold a weak handle, so they do not keep the text area alive. Once it is gone,
    // upgrading gives nothing and the click is ignored.
    box = auto(std::move(box))
              .on_mouse_down(MouseButton::Right,
                             [weak](const MouseDownEvent& event, Window& w, App& a) {
                               if (const std::optional<Entity<MenusArea>> area = weak.upgrade())
                                 area->update(a, [&](MenusArea& s, Context<MenusArea>& c) {
                                   // Passes the press on to the input's own state, with that
                                   // state's context. The release is passed on in the same way
                                   // below, so the input gets both halves of the click.
                                   s.on_frame_right_down(event, w, c);
                                 });
                             })
              .on_mouse_up(MouseButton::Right, [weak](const MouseUpEvent& event, Window& w, App& a) {
                if (const std::optional<Entity<MenusArea>> area = weak.upgrade())
                  area->update(a, [&](MenusArea& s, Context<MenusArea>& c) { s.on_frame_right_up(event, w, c); });
              });
    box.push_child(into_any_element(input));
    // The page is positioned and fills its parent, so the box's absolute insets are measured from
    // the page's right and bottom edges. The box takes no part in the column, and the hint and the
    // two button rows are laid out as if it were not there.
    return div()
        .position(Position::Relative)
        .display(Display::Flex)
        .flex_direction(FlexDirection::Column)
        .gap(DefiniteLength(px(12)))
        .padding(DefiniteLength(px(16)))
        .size(Size<Length>{Length(relative(1)), Length(relative(1))})
        .text(menus_view_text(theme, c.foreground))
        .child(SharedString::from_static("Right-click the text area, or open a menu from a button."))
        .child(std::move(first))
        .child(std::move(second))
        .child(std::move(box));
  }

  // Creates the text area, fills it and gives it its menu handler, then focuses it, watches it and
  // stores it. It must run during a render, where the window is at hand.
  void make_area(Window& window, Context<MenusView>& cx) {
    App& app = cx.app();
    Entity<MenusArea> made = app.new_entity<MenusArea>([&](Context<MenusArea>& input_cx) {
      MenusArea state = MenusArea::make(window, input_cx);
      // The text is set while the state is being built, before the view observes it, so this
      // change does not ask for another frame of the view.
      state.set_value(std::string_view(k_menus_view_text), window, input_cx);
      // The input hands over an empty menu; the real default menu comes
      // with the Input element, this one shows the road it takes.
      state.set_context_menu_handler(std::make_shared<const fendrel_base::input::InputContextMenuHandler>(
          [](NativeMenu menu, fendrel_base::input::InputContextMenuCapabilities, Point<Pixels> at, Window& w,
             App& a) {
            using namespace fendrel_base::input;
            // The labels are looked up by key in the locale, while the actions are the input
            // library's own. Picking an entry thus sends the same kind of action the input
            // defines, and the listeners registered below print it.
            menu = native_menu::menu_with(std::move(menu), locale::translate("Input.Cut"), false, false,
                                          std::nullopt, std::make_unique<Cut>());
            menu = native_menu::menu_with(std::move(menu), locale::translate("Input.Copy"), false, false,
                                          std::nullopt, std::make_unique<Copy>());
            menu = native_menu::menu_with(std::move(menu), locale::translate("Input.Paste"), false, false,
                                          std::nullopt, std::make_unique<Paste>());
            menu = native_menu::separator(std::move(menu));
            menu = native_menu::menu_with(std::move(menu), locale::translate("Input.Select All"), false, false,
                                          std::nullopt, std::make_unique<SelectAll>());
            // The point comes from the input that asked for the menu, whereas the buttons work out
            // theirs with a function of their own.
            native_menu::fallback::show(std::move(menu), w, a, at);
          }));
      return state;
    });
    // Focusing goes through the finished entity, after its creation has returned, and not through
    // the state still being built above.
    made.update(app, [&](MenusArea& s, Context<MenusArea>& input_cx) { s.focus(window, input_cx); });
    // Redraws this view whenever the text area reports a change. The view stores no subscription,
    // so it is detached to last beyond this statement.
    cx.observe(made, [](MenusView&, Entity<MenusArea>, Context<MenusView>& view_cx) { view_cx.notify(); }).detach();
    // Stored last, and this is what ends the setup: from now on the render skips it and the status
    // function finds a text area to read.
    area = std::move(made);
  }
};

}  // namespace

// Reads the view's state from outside, through the window's root. It returns nothing if the window
// has no root view, shows another view, or has not drawn this one yet.
std::optional<MenusViewStatus> menus_view_status(Window& window, App& app) {
  const std::optional<AnyView>& shown = window.root_view();
  if (!shown)
    return std::nullopt;
  // The window's root may be a Root wrapping the view or the view itself. A downcast to another
  // type gives nothing, so a wrapped view is looked for inside the Root and a bare one directly.
  std::optional<Entity<fendrel_base::root::Root>> root = shown->entity().downcast<fendrel_base::root::Root>();
  std::optional<Entity<MenusView>> view =
      root ? app.read_entity(*root).view().entity().downcast<MenusView>() : shown->entity().downcast<MenusView>();
  // The view can exist without its text area, before the first frame. This check has to come
  // before the area is dereferenced below.
  if (!view || !app.read_entity(*view).area)
    return std::nullopt;
  const MenusArea& area = app.read_entity(*app.read_entity(*view).area);
  MenusViewStatus status;
  status.text = area.text().to_string();
  // Compares focus identities, so it is true when the input itself has the window's focus, and
  // false when another element has it.
  status.area_focused = window.focused() == area.focus_handle().id();
  return status;
}

// Registers a printing listener for the nine actions defined here and for the four input actions
// the menus use, then creates the view. A new action kind needs its own line here, or picking it
// prints nothing. The listeners belong to the app and go by type, so an input action sent from
// elsewhere, such as a key binding, is printed as well.
AnyView make_menus_view(App& app) {
  menus_view_print<NewFile>(app);
  menus_view_print<OpenFile>(app);
  menus_view_print<SaveFile>(app);
  menus_view_print<ToggleWrap>(app);
  menus_view_print<Print>(app);
  menus_view_print<Deep>(app);
  menus_view_print<Shallow>(app);
  menus_view_print<Pick>(app);
  menus_view_print<Corner>(app);
  menus_view_print<fendrel_base::input::Cut>(app);
  menus_view_print<fendrel_base::input::Copy>(app);
  menus_view_print<fendrel_base::input::Paste>(app);
  menus_view_print<fendrel_base::input::SelectAll>(app);
  // The entity starts without a text area; its first render fills that in.
  return AnyView(app.new_entity<MenusView>([](Context<MenusView>&) { return MenusView{}; }));
}

}  // namespace fendrel_component::gallery
