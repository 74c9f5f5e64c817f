// The "buttons" view. The grid's cells and the boxes of the rows below it
// count in one map by the button's accessible name; a box hears the left
// presses that bubble out of its button, so a disabled or loading button's
// box counts none. The skin toggle installs a gallery `ButtonSkin` (drop
// shadows that show at a glance) and the bare toggle the `BareButtons`
// marker; both leave the other views untouched, since each view starts its
// own application.
#include "buttons_view.h"

#include <array>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/view/view.h"
#include "fendrel/window/focus.h"
#include "fendrel/window/window.h"
#include "fendrel_component/button/button.h"
#include "fendrel_component/theme/theme.h"

namespace fendrel_component::gallery {

namespace {

using namespace fendrel;
using button::Button;
using button::ButtonRounded;
using button::ButtonVariant;
using styled::ComponentSize;
using theme::Theme;

// One grid row. `name` is the caption, the visible label of the row's buttons and the first half
// of their accessible names, which key the counts, so two families with one name would share
// counters.
struct ButtonsFamily {
  const char* name;
  ButtonVariant variant;
};

// A violet family with dark text, readable on its faint resting tint and
// on its lighter hover and press fills.
const button::ButtonCustomVariant k_buttons_custom{Hsla{0.76f, 0.55f, 0.52f, 1.0f}, Hsla{0.76f, 0.6f, 0.25f, 1.0f},
                                                   Hsla{0.76f, 0.55f, 0.82f, 1.0f}, Hsla{0.76f, 0.55f, 0.74f, 1.0f},
                                                   true};

// The order is the one the header promises to whoever computes a row's position. The array takes
// its length from the header, so a twelfth entry fails to compile until `k_buttons_grid_rows`
// grows. `k_buttons_custom` must stay defined above: objects at namespace scope in one file are
// initialised in order, and the last row reads it.
const std::array<ButtonsFamily, k_buttons_grid_rows> k_buttons_families{{
    {"Default", ButtonVariant::Default},
    {"Primary", ButtonVariant::Primary},
    {"Secondary", ButtonVariant::Secondary},
    {"Danger", ButtonVariant::Danger},
    {"Info", ButtonVariant::Info},
    {"Success", ButtonVariant::Success},
    {"Warning", ButtonVariant::Warning},
    {"Ghost", ButtonVariant::Ghost},
    {"Link", ButtonVariant::Link},
    {"Text", ButtonVariant::Text},
    {"Custom", ButtonVariant::custom(k_buttons_custom)},
}};

// One grid column. The four flags go straight to the button's builder calls, and `name` is the
// second half of the accessible name: family "Danger" with look "outline selected" gives "Danger
// outline selected".
struct ButtonsLook {
  const char* name;
  bool outline;
  bool selected;
  bool disabled;
  bool loading;
};

// The second four repeat the first four with `outline` set, so column i + 4 is the outline form of
// column i: 2 is "disabled" and 6 "outline disabled". Callers find cells by these positions, so
// keep the pairing when adding a look.
const std::array<ButtonsLook, k_buttons_grid_columns> k_buttons_looks{{
    {"rest", false, false, false, false},
    {"selected", false, true, false, false},
    {"disabled", false, false, true, false},
    {"loading", false, false, false, true},
    {"outline", true, false, false, false},
    {"outline selected", true, true, false, false},
    {"outline disabled", true, false, true, false},
    {"outline loading", true, false, false, true},
}};

// The gallery's skin: a soft drop shadow, a tinted one for primary buttons
// and an inner shade while pressed.
button::ButtonSkin buttons_skin() {
  // The lists are told apart by position alone, so swapping two of them still compiles. The last
  // value of a shadow is true only in the third list, which draws that one inside the button.
  return button::ButtonSkin{
      {{Hsla{0, 0, 0, 0.28f}, {px(0), px(2)}, px(4), px(0), false}},
      {{Hsla{0.61f, 0.9f, 0.45f, 0.45f}, {px(0), px(3)}, px(8), px(0), false}},
      {{Hsla{0, 0, 0, 0.3f}, {px(0), px(1)}, px(2), px(0), true}},
  };
}

// Sets the family, size and colour and leaves the other fields of the refinement unset, so an
// element styled with it keeps what it inherits for the rest.
TextStyleRefinement buttons_text(const Theme& theme, Hsla color, float size) {
  TextStyleRefinement text;
  text.font_family = theme.font_family;
  text.font_size = AbsoluteLength(px(size));
  text.color = color;
  return text;
}

// The page is a flex column as tall as the window. Without the zero shrink, a window too short for
// all rows would squeeze them, and the cells would leave the positions the header gives.
Div buttons_row(float height) {
  return div()
      .display(Display::Flex)
      .align_items(AlignItems::Start)
      .size(Size<Length>{Length(relative(1)), Length(px(height))})
      .flex_shrink(0.0f);
}

// The width is 84 - 12 = 72: after the page's 12 of padding, the first cell then starts at x 84,
// which is `k_buttons_grid_left`. A change to the page's padding has to be matched here.
Div buttons_caption(const Theme& theme, std::string_view text) {
  return div()
      .size(Size<Length>{Length(px(k_buttons_grid_left - 12)), Length(px(k_buttons_cell_height))})
      .flex_shrink(0.0f)
      .text(buttons_text(theme, theme.colors.muted_foreground, 12))
      .child(SharedString(text));
}

// Elements are rebuilt from `state` on each render, so nothing may be kept in them. The listeners
// write to `state` and call `notify`, and the next render shows the result.
struct ButtonsView {
  ButtonsViewState state;
  // The page holds the focus first (not a tab stop), so that its Tab
  // handler hears the first Tab, which moves the focus onto the first button.
  std::optional<FocusHandle> page_focus;

  // `b`, named `name`, in a box of `width` that counts its clicks and the
  // presses that reach the box, printed under it.
  AnyElement counted(std::string name, Button b, float width, const Theme& theme, Context<ButtonsView>& cx) {
    // Indexing inserts zero counts for a name not seen before, so after the first render each box
    // has an entry, clicked or not. The copy holds the numbers of this render for both the printed
    // text and the accessible value.
    const ButtonCounts counts = state.counts[name];
    // Two clicks and three presses print as "2 · 3"; the accessible value of the same label spells
    // them out as "clicks 2, presses 3".
    const std::string shown = fmt::format("{} · {}", counts.clicks, counts.presses);
    // The accessible label is the full name, not the visible one: a whole grid row shows
    // "Primary", and only this tells its eight buttons apart. The listener captures `name` by
    // value because it runs after this call has returned.
    Button dressed = std::move(b)
                         .accessibility_label(SharedString(name))
                         .on_click(cx.listener<ClickEvent>(
                             [name](ButtonsView& view, const ClickEvent&, Window&, Context<ButtonsView>& cx) {
                               // Looks the entry up again in the view it is handed, rather than
                               // holding a reference from the render that made the listener.
                               ++view.state.counts[name].clicks;
                               cx.notify();
                             }));
    // The fixed size keeps neighbours in place when a counter gains a digit. Aligning to the start
    // leaves the button at its own width in the cell's top left corner, where the header says it
    // is.
    Div box = div()
                  .display(Display::Flex)
                  .flex_direction(FlexDirection::Column)
                  .align_items(AlignItems::Start)
                  .gap(DefiniteLength(px(2)))
                  .size(Size<Length>{Length(px(width)), Length(px(k_buttons_cell_height))})
                  .flex_shrink(0.0f)
                  .on_mouse_down(MouseButton::Left,
                                 cx.listener<MouseDownEvent>(
                                     [name](ButtonsView& view, const MouseDownEvent&, Window&, Context<ButtonsView>& cx) {
                                       // Counts at mouse down, whether or not a click follows. The
                                       // handler belongs to the whole box, so a press on the
                                       // counter text or on the empty space beside the button
                                       // counts as well.
                                       ++view.state.counts[name].presses;
                                       cx.notify();
                                     }))
                  .child(std::move(dressed))
                  .child(div()
                             .text(buttons_text(theme, theme.colors.muted_foreground, 10))
                             .role(A11yRole::Label)
                             .aria_label(SharedString(name + " counter"))
                             .aria_value(SharedString(fmt::format("clicks {}, presses {}", counts.clicks,
                                                                  counts.presses)))
                             .child(SharedString(shown))
                             .id(ElementId::name(SharedString(name + " counter"))));
    return into_any_element(std::move(box));
  }

  // Makes a button that flips one bool of the state and installs or removes the global that goes
  // with it. `on` only sets how the button looks in this render; `flag` is what the listener acts
  // on.
  AnyElement toggle(const char* name, bool on, bool ButtonsViewState::*flag, const Theme& theme,
                    Context<ButtonsView>& cx) {
    // `name` is wrapped without a copy, so it must be a string literal or otherwise outlive the
    // element.
    Button b = button::button(ElementId::name(SharedString::from_static(name)))
                   .label(name)
                   .small()
                   .selected(on)
                   .icon(on ? icon::IconName::Check : icon::IconName::Minus)
                   .accessibility_label(SharedString(name))
                   .on_click(cx.listener<ClickEvent>(
                       [flag](ButtonsView& view, const ClickEvent&, Window&, Context<ButtonsView>& cx) {
                         // Reads the current state instead of the `on` of the last render, so two
                         // clicks before the next render flip the flag twice and end where they
                         // began.
                         const bool now = !(view.state.*flag);
                         view.state.*flag = now;
                         App& app = cx.app();
                         // The member pointer also picks the global: `skin` stands for
                         // `ButtonSkin` and any other flag falls through to `BareButtons`. A third
                         // toggle would need a branch of its own.
                         if (flag == &ButtonsViewState::skin) {
                           // Turning off removes the global, after a check that it is there, so a
                           // skin already gone leaves nothing to do.
                           if (now)
                             app.set_global(buttons_skin());
                           else if (app.has_global<button::ButtonSkin>())
                             app.remove_global<button::ButtonSkin>();
                         } else {
                           // The marker works by its presence, so off means removing it, not
                           // storing another value.
                           if (now)
                             app.set_global(button::BareButtons{});
                           else if (app.has_global<button::BareButtons>())
                             app.remove_global<button::BareButtons>();
                         }
                         cx.notify();
                       }));
    static_cast<void>(theme);
    return into_any_element(std::move(b));
  }

  // Builds the page from top to bottom: toggles, family grid, sizes, roundings, icon-only buttons.
  // The calls to `counted` also create the count entries, so a render changes `state` even when no
  // input has arrived.
  Div render(Window& window, Context<ButtonsView>& cx) {
    App& app = cx.app();
    const Theme& theme = Theme::global(app);
    const theme::ThemeColor& c = theme.colors;
    // Runs on the first render only. A new handle each time would drop the focus, and focusing
    // again each time would pull it back from the button that Tab had reached.
    if (!page_focus) {
      page_focus.emplace(app.focus_handles());
      window.focus(*page_focus);
    }
    // Padding of 12, the toggle row of 28 and a gap of 12 add up to 52, which is
    // `k_buttons_grid_top`. Changing one of them moves the grid away from the constant.
    Div page = div()
                   .track_focus(*page_focus)
                   .display(Display::Flex)
                   .flex_direction(FlexDirection::Column)
                   .gap(DefiniteLength(px(12)))
                   .padding(DefiniteLength(px(12)))
                   .size(Size<Length>{Length(relative(1)), Length(relative(1))})
                   .background(Fill(c.background))
                   .text(buttons_text(theme, c.foreground, 14))
                   .on_key_down([](const KeyDownEvent& event, Window& window, App&) {
                     // Handles Tab and Shift+Tab only; with control or alt held the key is left
                     // alone.
                     if (event.keystroke.key != "tab" || event.keystroke.modifiers.control ||
                         event.keystroke.modifiers.alt)
                       return;
                     if (event.keystroke.modifiers.shift)
                       window.focus_prev();
                     else
                       window.focus_next();
                   });

    // The toggles, and what the counters show.
    page.push_child(into_any_element(buttons_row(28)
                                         .gap(DefiniteLength(px(12)))
                                         .align_items(AlignItems::Center)
                                         .child(toggle("Skin", state.skin, &ButtonsViewState::skin, theme, cx))
                                         .child(toggle("Bare buttons", state.bare, &ButtonsViewState::bare, theme, cx))
                                         .child(div()
                                                    .text(buttons_text(theme, c.muted_foreground, 12))
                                                    .child(SharedString::from_static(
                                                        "under each button: its clicks · the presses that reach its box")))));

    // One row per family, one column per look.
    Div grid = div().display(Display::Flex).flex_direction(FlexDirection::Column).flex_shrink(0.0f);
    // Neither the grid nor its rows set a gap, so cells follow from the constants: row r starts at
    // y 52 + 48r and column i at x 84 + 124i. "Custom", row 10, is at y 532, and "outline
    // loading", column 7, at x 952.
    for (const ButtonsFamily& family : k_buttons_families) {
      Div row = buttons_row(k_buttons_cell_height).child(buttons_caption(theme, family.name));
      for (std::size_t i = 0; i < k_buttons_looks.size(); ++i) {
        const ButtonsLook& look = k_buttons_looks[i];
        // Serves as element id, accessible name and count key at once, so it has to be unique in
        // the view, not just in its row.
        const std::string name = fmt::format("{} {}", family.name, look.name);
        Button b = button::button(ElementId::name(SharedString(name)))
                       .variant(family.variant)
                       .label(family.name)
                       .outline(look.outline)
                       .selected(look.selected)
                       .disabled(look.disabled)
                       .loading(look.loading);
        // `auto(std::move(b))` moves the button into a temporary first, so the builder call works
        // on that and `b` is never assigned from itself.
        if (look.loading)
          b = auto(std::move(b)).icon(icon::IconName::Check);
        row.push_child(counted(name, std::move(b), k_buttons_cell_width, theme, cx));
      }
      grid.push_child(into_any_element(std::move(row)));
    }
    page.push_child(into_any_element(std::move(grid)));

    // Sizes, with and without compact.
    struct Sized {
      // Goes into ids, labels and count keys, each with a prefix of its own ("size-", "compact-",
      // "icon-"), so one table can serve three sets of buttons.
      const char* name;
      ComponentSize size;
    };
    // The compact loop below picks entries by index, so a new order here changes which sizes it
    // shows.
    const Sized sizes[] = {{"XSmall", ComponentSize::XSmall},
                           {"Small", ComponentSize::Small},
                           {"Medium", ComponentSize::Medium},
                           {"Large", ComponentSize::Large},
                           {"Custom 40", ComponentSize::custom(px(40))}};
    // The gap of 6 after the caption puts the first box at 12 + 72 + 6 = 90, not at the grid's 84,
    // so the grid's column constants do not hold in this row or the two below.
    Div sized = buttons_row(k_buttons_cell_height).gap(DefiniteLength(px(6))).child(buttons_caption(theme, "Sizes"));
    for (const Sized& s : sizes) {
      sized.push_child(counted(fmt::format("Size {}", s.name),
                               button::button(ElementId::name(SharedString(fmt::format("size-{}", s.name))))
                                   .primary()
                                   .with_size(s.size)
                                   .label(s.name),
                               s.size.is_custom() ? 110 : 84, theme, cx));
    }
    // XSmall, Small and Large. The braced list holds copies of the three entries and lives until
    // the loop ends.
    for (const Sized& s : {sizes[0], sizes[1], sizes[3]})
      sized.push_child(counted(fmt::format("Size {} compact", s.name),
                               button::button(ElementId::name(SharedString(fmt::format("compact-{}", s.name))))
                                   .with_size(s.size)
                                   .compact()
                                   .label("C"),
                               44, theme, cx));
    page.push_child(into_any_element(std::move(sized)));

    // Roundings, icon-only squares and the caret.
    struct Rounding {
      const char* name;
      ButtonRounded rounded;
    };
    // `ButtonRounded::custom` takes a radius in pixels beside the named steps; the row's buttons
    // differ in nothing but rounding and label.
    const Rounding roundings[] = {{"None", ButtonRounded::None},
                                  {"Small", ButtonRounded::Small},
                                  {"Medium", ButtonRounded::Medium},
                                  {"Large", ButtonRounded::Large},
                                  {"Custom 16", ButtonRounded::custom(px(16))}};
    Div rounded =
        buttons_row(k_buttons_cell_height).gap(DefiniteLength(px(6))).child(buttons_caption(theme, "Rounded"));
    for (const Rounding& r : roundings)
      rounded.push_child(counted(fmt::format("Rounded {}", r.name),
                                 button::button(ElementId::name(SharedString(fmt::format("rounded-{}", r.name))))
                                     .secondary()
                                     .outline()
                                     .rounded(r.rounded)
                                     .label(r.name),
                                 106, theme, cx));
    // Five boxes of 106, each followed by a gap of 6, place this one at x 90 + 560 = 650.
    rounded.push_child(counted("Caret", button::button("caret").label("Options").dropdown_caret(true), 120, theme, cx));
    // With neither label nor icon, this button has no text of its own; its accessible name comes
    // from the name passed to `counted`.
    rounded.push_child(
        counted("Caret only", button::button("caret-only").ghost().dropdown_caret(true), 48, theme, cx));
    page.push_child(into_any_element(std::move(rounded)));

    Div squares =
        buttons_row(k_buttons_cell_height).gap(DefiniteLength(px(6))).child(buttons_caption(theme, "Icon only"));
    // The visible button carries no size name, so the accessible name is what tells these five
    // apart. The 48 wide box leaves room for the 40 pixel custom size.
    for (const Sized& s : sizes)
      squares.push_child(counted(fmt::format("Icon {}", s.name),
                                 button::button(ElementId::name(SharedString(fmt::format("icon-{}", s.name))))
                                     .with_size(s.size)
                                     .icon(icon::IconName::Settings),
                                 48, theme, cx));
    squares.push_child(counted("Icon ghost", button::button("icon-ghost").ghost().icon(icon::IconName::Close), 48,
                               theme, cx));
    squares.push_child(counted("Icon primary loading",
                               button::button("icon-loading").primary().loading(true).icon(icon::IconName::Plus), 48,
                               theme, cx));
    // A hover group: hovering the strip tints its ghost members; the tinted
    // one shows the tint at rest too.
    Div group = div()
                    .group("buttons-tint")
                    .display(Display::Flex)
                    .gap(DefiniteLength(px(6)))
                    .padding(DefiniteLength(px(4)))
                    .border_widths(AbsoluteLength(px(1)))
                    .border_color(c.border)
                    .corner_radii(AbsoluteLength(px(8)))
                    .child(counted("Group ghost",
                                   button::button("group-ghost").ghost().group("buttons-tint").label("Group"), 76,
                                   theme, cx))
                    .child(counted("Group tinted",
                                   button::button("group-tinted")
                                       .ghost()
                                       .group("buttons-tint")
                                       .tinted(true)
                                       .label("Tinted"),
                                   76, theme, cx));
    squares.push_child(into_any_element(std::move(group)));
    page.push_child(into_any_element(std::move(squares)));
    return page;
  }
};

}  // namespace

// The view starts with both toggles off and no counts; the entries appear with the first render.
AnyView make_buttons_view(App& app) {
  return AnyView(app.new_entity<ButtonsView>([](Context<ButtonsView>&) { return ButtonsView{}; }));
}

// The downcast tells this view from the others and gives none for a view of another type. The
// result is a copy, so it does not follow later clicks: ask again after each input.
std::optional<ButtonsViewState> buttons_view_state(const AnyView& view, const App& app) {
  const std::optional<Entity<ButtonsView>> entity = view.entity().downcast<ButtonsView>();
  if (!entity)
    return std::nullopt;
  return app.read_entity(*entity).state;
}

}  // namespace fendrel_component::gallery
