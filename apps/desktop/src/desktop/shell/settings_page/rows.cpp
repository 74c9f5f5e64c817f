// The settings page's row kit.
#include "desktop/shell/settings_page/rows.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "desktop/shell/view_parts.h"
#include "desktop/view_style/view_style.h"
#include "fendrel/a11y/a11y_node.h"
#include "fendrel_component/slider.h"
#include "tavrolith_components/control/control.h"
#include "tavrolith_ui/components/controls.h"

namespace desktop::shell::settings_page {

using namespace fendrel;
using fendrel_component::button::Button;
using fendrel_component::button::ButtonRounded;
using tavrolith_ui::theme::Palette;

// Supplies the shared building blocks of the page: cards, rows, buttons, icons and ids, each
// returned as an element the caller goes on to fill or style. Colours come from `palette`, which
// reads the app's global one and otherwise a fixed fallback. Buttons build on each other, from
// `page_button` to `page_choice` and `pill_button`, so the common look is set in one place.
// `ChoiceSet` is the part with state: it collects a focus handle and an action per choice during
// one render, for its container's arrow keys.
const Palette& palette(const App& app) {
  if (app.has_global<Palette>())
    return app.global<Palette>();
  // Built once, on the first call that finds no global palette. It is static because the function
  // returns a reference, which would dangle if this were a local.
  static const Palette fallback = Palette::for_theme(tavrolith_ui::theme::ThemeChoice::Tavrolith, true);
  return fallback;
}

// Moves the elements out of the caller's span, so the caller must not use them again afterwards.
Div group(std::span<AnyElement> children, const App& app) {
  const Palette& p = palette(app);
  // 1. The card: no padding and no gap, the rows bring their own.
  Div card = div();
  view_style::column(card.style());
  card.style().corner_radii = CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(12)));
  card.style().border_widths = EdgesRefinement<AbsoluteLength>::all(AbsoluteLength(px(1)));
  card.style().border_color = p.border;
  card.style().background = Fill(p.card);
  // 2. A divider before every child but the first.
  for (std::size_t i = 0; i < children.size(); ++i) {
    // The line goes before a child rather than after it, so no check for the last one is needed:
    // three children give two dividers, one child gives none.
    if (i != 0) {
      Div divider = div();
      view_style::height(divider.style(), 1);
      // Keeps the one-pixel line from being squeezed away when the card is short of height.
      divider.style().flex_shrink = 0.0f;
      divider.style().margin.left = Length(px(16));
      divider.style().margin.right = Length(px(16));
      divider.style().background = Fill(p.divider);
      card = auto(std::move(card)).child(std::move(divider));
    }
    card = auto(std::move(card)).child(std::move(children[i]));
  }
  return card;
}

Div setting(SharedString label, std::optional<SharedString> description, const App& app) {
  const Palette& p = palette(app);
  // 1. The row wraps its control under the text when both do not fit.
  Div row = div();
  view_style::row(row.style());
  row.style().flex_wrap = FlexWrap::Wrap;
  row.style().align_items = AlignItems::Center;
  row.style().min_size.height = Length(px(48));
  view_style::pad(row.style(), 8, 16, 8, 16);
  // The first value is the space between text and control side by side, the second the space
  // between the lines once the control has wrapped.
  row.style().gap = SizeRefinement<DefiniteLength>{DefiniteLength(px(16)), DefiniteLength(px(8))};
  // 2. The text block takes the room the control leaves, 88 at least.
  Div text = div();
  view_style::column(text.style());
  view_style::grow(text.style());
  text.style().min_size.width = Length(px(88));
  view_style::gap(text.style(), 2);
  // A reader reads the row's title as drawn before the control it names.
  Div name = div();
  name.style().text.font_size = AbsoluteLength(px(13));
  // Hashing the text gives the title the same id from frame to frame while the label is unchanged.
  // It has to be computed here, because the chain below moves `label` away.
  const ElementId title_id = ElementId::named_integer(SharedString::from_static("setting-title"),
                                                      std::hash<std::string_view>{}(label.view()));
  text = auto(std::move(text))
             .child(std::move(name)
                        .role(A11yRole::Label)
                        .aria_label(label)
                        .aria_text_from_content()
                        .child(std::move(label))
                        .id(title_id));
  if (description)
    text = auto(std::move(text)).child(text_line(std::move(*description), 12, p.muted));
  return std::move(row).child(std::move(text));
}

Div section_head(SharedString name, const App& app) {
  Div head = div();
  view_style::row(head.style());
  head.style().align_items = AlignItems::Center;
  // With one child the label sits at the left; a second child appended by the caller is pushed to
  // the right end.
  head.style().justify_content = AlignContent::SpaceBetween;
  head.style().min_size.height = Length(px(28));
  head.style().padding.left = DefiniteLength(px(4));
  view_style::gap(head.style(), 12);
  return std::move(head).child(tavrolith_ui::components::section_label(std::move(name), app));
}

Div block() {
  Div out = div();
  view_style::column(out.style());
  view_style::gap(out.style(), 6);
  return out;
}

// The slider gets what the gap of 12 and the value's 40 leave: 228 at the full width of 280, and
// 88 at the minimum of 140. `value` is printed as a number without clamping, so the caller must
// pass a percentage.
Div slider_cell(SharedString id, Entity<fendrel_base::slider::SliderState> slider, std::uint8_t value, bool enabled,
                std::optional<SharedString> label, const App& app) {
  const Palette& p = palette(app);
  // 1. The cell.
  Div cell = div();
  view_style::row(cell.style());
  view_style::width(cell.style(), 280);
  cell.style().min_size.width = Length(px(140));
  cell.style().align_items = AlignItems::Center;
  view_style::gap(cell.style(), 12);
  // 2. The slider's holder.
  fendrel_component::slider::Slider control = fendrel_component::slider::slider(std::move(slider)).disabled(!enabled);
  if (label)
    control = auto(std::move(control)).accessibility_label(std::move(*label));
  Div holder = div();
  view_style::grow(holder.style());
  holder.style().min_size.width = Length(px(0));
  // Dims the holder and not the cell, which is why the value beside it stays fully opaque.
  if (!enabled)
    holder.style().opacity = 0.5f;
  // 3. The value it is given, not the slider's.
  Div shown = text_line(SharedString(fmt::format("{}%", value)), 12, p.muted);
  // A fixed width and right alignment keep the slider's length and the percent sign in place while
  // the text goes from "5%" to "100%".
  view_style::width(shown.style(), 40);
  shown.style().flex_shrink = 0.0f;
  shown.style().text.text_align = TextAlign::Right;
  return std::move(cell)
      .child(std::move(holder).id(ElementId(std::move(id))).child(std::move(control)))
      .child(std::move(shown));
}

Button page_button(ElementId id) { return Button(std::move(id)).variant(k_page_button); }

Button page_choice(ElementId id, bool chosen) {
  return page_button(std::move(id))
      .role(fendrel_component::button::ButtonRole::named(A11yRole::RadioButton))
      .selected(chosen);
}

// The handler is needed twice, by the click and by the arrow keys, so it is moved into shared
// ownership and both closures point at the one object.
Button ChoiceSet::choice(ElementId id, bool chosen, fendrel_component::button::ButtonClickHandler choose) {
  auto shared = std::make_shared<const fendrel_component::button::ButtonClickHandler>(std::move(choose));
  // Comes before the button is built, since `id` is moved into it on the next line. The button
  // must track this same handle, or the arrows would move the focus to something that is not on
  // screen.
  const FocusHandle handle = add(id, shared);
  return page_choice(std::move(id), chosen)
      .track_focus(handle)
      .on_click([shared](const ClickEvent& event, Window& window, App& app) { (*shared)(event, window, app); });
}

FocusHandle ChoiceSet::add(const ElementId& id, std::shared_ptr<const fendrel_component::button::ButtonClickHandler> choose) {
  FocusHandle handle = tavrolith_components::control::focus_handle(id, m_window, m_app);
  // Appended in call order, which becomes the order of the arrows. The closure uses the window and
  // app it is called with, not the members, because the set itself is gone after the render.
  m_choices.push_back({handle, [choose = std::move(choose)](Window& window, App& app) {
                         // Arriving by an arrow has no real click, so the handler is given a
                         // made-up keyboard one, a Space press with empty bounds. A handler must
                         // therefore not rely on the event's position.
                         if (choose)
                           (*choose)(ClickEvent{ClickEvent::Keyboard{ClickKey::Space, Bounds<Pixels>{}}}, window, app);
                       }});
  return handle;
}

Stateful<Div> choice_group(Div row, const char* id, const char* label) {
  // Set while the row is still a plain Div, before `id` wraps it. Both `id` and `label` are taken
  // as static texts, so pass literals.
  row.interactivity().extras().aria().author_id = SharedString::from_static(id);
  return Stateful<Div>(
      std::move(row).id(element(id)).role(A11yRole::RadioGroup).aria_label(SharedString::from_static(label)));
}

Button pill_button(ElementId id, SharedString label) {
  Button button = page_button(std::move(id)).label(std::move(label)).small();
  // Follows `small()`, so the pill's corners are the last word on the button's shape.
  button.style().corner_radii = CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(k_pill_radius)));
  return button;
}

Button reset_button(ElementId id) { return pill_button(std::move(id), SharedString::from_static("Reset")); }

fendrel_component::icon::Icon page_icon(tavrolith_ui::components::Symbol symbol, float size, std::optional<Hsla> color) {
  fendrel_component::icon::Icon out = tavrolith_ui::components::icon(symbol);
  view_style::width(out.style(), size);
  view_style::height(out.style(), size);
  out.style().flex_shrink = 0.0f;
  // Without a colour nothing is set, and the icon keeps taking the colour of the text around it.
  if (color)
    out = auto(std::move(out)).text_color(*color);
  return out;
}

Div text_line(SharedString text, float size, Hsla color) {
  Div line = div();
  line.style().text.font_size = AbsoluteLength(px(size));
  line.style().text.color = color;
  return std::move(line).child(std::move(text));
}

std::string id_part(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    // Compares plain ASCII ranges, so the result does not depend on the locale and the bytes of
    // other UTF-8 characters pass unchanged. "SF Pro" gives "sf-pro"; two spaces in a row give two
    // dashes.
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
    else if (c == ' ')
      c = '-';
  }
  return out;
}

ElementId element(const char* name) { return ElementId(SharedString::from_static(name)); }

// Copies both parts into a string the id then owns, so temporaries are fine here, such as the
// result of `id_part`. The overload above is for literals.
ElementId element(std::string_view prefix, std::string_view part) {
  std::string name;
  name.reserve(prefix.size() + part.size());
  name.append(prefix);
  name.append(part);
  return ElementId(SharedString(std::move(name)));
}

}  // namespace desktop::shell::settings_page
