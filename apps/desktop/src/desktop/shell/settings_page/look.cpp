// The controls that choose the window's look: a card per theme preset
// with a miniature window in that preset's colours, the light and dark
// picker, and the title and text typeface pickers; and the display names
// of the presets and typefaces.
#include <array>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "desktop/shell/desktop.h"
#include "desktop/shell/settings_page/rows.h"
#include "desktop/shell/view_parts.h"
#include "desktop/view_style/view_style.h"
#include "fendrel/window/window.h"
#include "fendrel_component/popover/popover.h"
#include "tavrolith_components/segmented/segmented.h"
#include "tavrolith_ui/components/controls.h"
#include "tavrolith_ui/soft/soft.h"
#include "tavrolith_ui/theme/palette.h"

namespace desktop::shell {

namespace settings_page {

namespace {

// Builds the appearance controls anew from the stored settings on each render. A builder reads
// `settings`, draws the current choice as selected, and attaches handlers that write one field of
// `settings` and call `apply_settings`; nothing here keeps a second copy of the choice between
// frames. The theme cards and the plain mode buttons register in a `ChoiceSet`, which gives their
// group its arrow keys. The two typeface menus share one optional flag on `Desktop`, `font_menu`,
// so at most one of them is open. Element ids are derived from display names, so a renamed preset
// or typeface gets a new id too.
constexpr std::array<std::string_view, 9> k_look_family_names = {
    "Theme", "SF Pro", "Segoe UI Variable", "Inter", "Geist", "Mona Sans", "Plus Jakarta Sans", "Ombrel",
    "Instrument Serif",
};

}  // namespace

// The kit keeps the one table of preset names.
std::string_view theme_name(ThemeChoice choice) { return tavrolith_ui::theme::label(choice); }

// The enumerator's value is used directly as an index, so `k_look_family_names` must keep the
// order of `Typeface`. The views returned point at string literals and stay valid for the whole
// run.
std::string_view family_name(Typeface typeface) {
  const auto index = static_cast<std::size_t>(typeface);
  // The cast to an unsigned type turns a negative value into a huge one, so this one comparison
  // catches both ends: index 9 or anything above it gives entry 0, "Theme".
  return k_look_family_names[index < k_look_family_names.size() ? index : 0];
}

std::string_view typeface_label(Typeface typeface, bool titles) {
  // Handled before the table because this one entry reads differently in the two pickers. A value
  // outside the enumeration does not match here and falls through to `family_name`, which gives
  // plain "Theme".
  if (typeface == Typeface::Theme)
    return titles ? "Same as text" : "Theme default";
  return family_name(typeface);
}

}  // namespace settings_page

using namespace fendrel;
namespace settings_kit = settings_page;
namespace kit = tavrolith_ui::components;
using fendrel_component::button::Button;
using tavrolith_ui::theme::Palette;

namespace {

using LookCx = Context<Desktop>;

// A plain filled rectangle, the building block of the miniature. Shrinking is turned off so that a
// narrow card does not squeeze the drawn bars and swatches out of proportion.
Div look_box(float width, float height, float radius, Hsla fill) {
  Div out = div();
  view_style::width(out.style(), width);
  view_style::height(out.style(), height);
  out.style().flex_shrink = 0.0f;
  out.style().corner_radii = CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(radius)));
  out.style().background = Fill(fill);
  return out;
}

// The miniature window of a card in the preset's own palette `own`.
Div look_preview(const Palette& own, bool viduzevava, const Palette& current) {
  Div preview = div();
  view_style::column(preview.style());
  preview.style().size.width = Length(relative(1));
  view_style::height(preview.style(), 80);
  preview.style().corner_radii = CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(6)));
  // Clipping on both axes keeps the contents inside the rounded frame, since the fixed-size boxes
  // do not shrink when the card gets narrow.
  preview.style().overflow.x = Overflow::Hidden;
  preview.style().overflow.y = Overflow::Hidden;
  preview.style().border_widths = EdgesRefinement<AbsoluteLength>::all(AbsoluteLength(px(1)));
  preview.style().border_color = current.border;
  preview.style().background = Fill(own.outer);
  view_style::pad(preview.style(), 6, 6, 6, 6);
  view_style::gap(preview.style(), 5);

  // Taken from the colours meant for the outer surface, as the bars lie directly on `own.outer`,
  // and thinned to 45% so they read as hints of text.
  const Hsla bar = own.on_outer().muted.with_alpha(0.45f);
  Div side = div();
  view_style::column(side.style());
  view_style::width(side.style(), 22);
  side.style().flex_shrink = 0.0f;
  side.style().padding.top = DefiniteLength(px(4));
  view_style::gap(side.style(), 4);
  // Three uneven bars stand for a list. With 4 of top padding, three heights of 3 and two gaps of
  // 4 the column is 21 tall, and the widest bar, 18, fits its width of 22. `auto(std::move(side))`
  // moves the element into a temporary first, so the assignment never has `side` as both source
  // and target.
  for (const float width : {18.0f, 12.0f, 16.0f})
    side = auto(std::move(side)).child(look_box(width, 3, settings_kit::k_pill_radius, bar));

  Div letters = div();
  letters.style().text.font_size = AbsoluteLength(px(13));
  letters.style().text.line_height = DefiniteLength(px(16));
  letters.style().text.color = own.text;
  // The sample letters name their font outright instead of inheriting the page's, so a card does
  // not change its lettering when another text typeface is chosen.
  letters.style().text.font_family = viduzevava ? SharedString::from_static("Inter") : SharedString::from_static(".SystemUIFont");
  Div panel = div();
  view_style::column(panel.style());
  view_style::grow(panel.style());
  // A flex item does not normally shrink below its content's width; a minimum of 0 lets the panel
  // give way beside the fixed side column.
  panel.style().min_size.width = Length(px(0));
  // Pushes the two children apart: the letters to the top of the panel, the swatch in the primary
  // colour to its bottom.
  panel.style().justify_content = AlignContent::SpaceBetween;
  panel.style().corner_radii = CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(4)));
  panel.style().background = Fill(own.center);
  view_style::pad(panel.style(), 5, 7, 5, 7);
  panel = auto(std::move(panel))
              .child(std::move(letters).child(SharedString::from_static("Aa")))
              .child(look_box(22, 8, 3, own.primary));

  Div body = div();
  view_style::row(body.style());
  view_style::grow(body.style());
  view_style::gap(body.style(), 5);
  // Stacks a small box in the card colour above the body; the body grows into the height that
  // remains and puts the side bars left of the panel.
  return std::move(preview)
      .child(look_box(40, 10, 3, own.card))
      .child(std::move(body).child(std::move(side)).child(std::move(panel)));
}

}  // namespace

// Building a card also registers it in `set`, so the order of the calls is the order the arrows
// follow. The caller owns the set and has to take its `keys` after the last card, because a card
// added later would have no place in the arrow order.
AnyElement Desktop::theme_card(settings::ThemeChoice choice, settings_kit::ChoiceSet& set, Window&, LookCx& cx) {
  const App& app = cx.app();
  const Palette& p = settings_kit::palette(app);
  const std::string_view name = settings_kit::theme_name(choice);
  const bool current = settings.theme == choice;

  // 3. The ring around the preview, and the name.
  Div ring = div();
  ring.style().size.width = Length(relative(1));
  view_style::pad(ring.style(), 2, 2, 2, 2);
  ring.style().corner_radii = CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(10)));
  ring.style().border_widths = EdgesRefinement<AbsoluteLength>::all(AbsoluteLength(px(2)));
  // The border keeps its width of 2 on every card and merely turns transparent on the others, so
  // choosing a preset does not shift the layout by the ring's thickness.
  ring.style().border_color = current ? p.accent : Hsla::transparent_black();
  // 4. The miniature in the preset's own palette for the current mode.
  const Palette own = Palette::for_theme(choice, settings.dark);
  ring = auto(std::move(ring)).child(look_preview(own, choice == settings::ThemeChoice::Viduzevava, p));
  Div label = div().truncate();
  label.style().size.width = Length(relative(1));
  label.style().min_size.width = Length(px(0));
  view_style::pad(label.style(), 0, 4, 2, 4);
  view_style::text(label.style(), 12, 500, current ? p.text : p.muted);
  label = auto(std::move(label)).child(SharedString(std::string(name)));
  Div content = div();
  view_style::column(content.style());
  content.style().size.width = Length(relative(1));
  content.style().min_size.width = Length(px(0));
  view_style::gap(content.style(), 4);
  content = auto(std::move(content)).child(std::move(ring)).child(std::move(label));

  // 1. and 2. The card.
  // One preset of the set is the window's: a reader hears which, as of a
  // radio group.
  // 5. A click applies and saves, the current preset's too.
  Button card = set.choice(settings_kit::element("theme-", settings_kit::id_part(name)), current,
                           Window::listener_for<ClickEvent>(cx.entity(), [choice](Desktop& d, const ClickEvent&,
                                                                                 Window& w, LookCx& dcx) {
                             // `choice` is captured by value since the click comes long after this
                             // call has returned. The field must be set before `apply_settings`,
                             // which takes no theme argument and works from `Desktop` itself.
                             d.settings.theme = choice;
                             d.apply_settings(w, dcx);
                           }))
                    .accessibility_label(SharedString(fmt::format("{} theme", name)))
                    .rounded(fendrel_component::button::ButtonRounded::custom(px(12)));
  card.style().corner_radii = CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(12)));
  card.style().padding = EdgesRefinement<DefiniteLength>::all(DefiniteLength(px(2)));
  // The height follows the content, the miniature plus the name, in place of a button's usual
  // fixed one.
  card.style().size.height = Length::automatic();
  card.style().min_size.width = Length(px(0));
  // The chosen card is given a clear background of its own, which leaves the accent ring and the
  // stronger name colour to mark it.
  if (current)
    card.style().background = Fill(Hsla::transparent_black());
  card = auto(std::move(card)).child(std::move(content));
  return into_any_element(std::move(card));
}

AnyElement Desktop::mode_picker(Window& window, LookCx& cx) {
  const App& app = cx.app();
  const Palette& p = settings_kit::palette(app);
  // This preset gets a two-part segmented control with its own pick callback; other presets get
  // the pair of icon buttons below. Both paths write the same `settings.dark`, so changing the
  // preset keeps the mode.
  if (settings.theme == settings::ThemeChoice::TavrolithGlass) {
    tavrolith_components::segmented::SegmentedControl control(
        settings_kit::element("appearance"), {SharedString::from_static("Dark"), SharedString::from_static("Light")});
    return into_any_element(
        std::move(control)
            .selected(settings.dark ? 0 : 1)
            .label(SharedString::from_static("Color mode"))
            .width(tavrolith_components::segmented::SegmentWidth::fixed(160))
            .on_pick([weak = cx.weak_entity()](std::size_t index, Window& window, App& a) {
              // The callback receives the `App`, not the view, and holds the view weakly so that
              // it does not keep it alive. If the view is gone, the pick is dropped.
              std::optional<Entity<Desktop>> self = weak.upgrade();
              if (!self)
                return;
              a.update_entity(*self, [&](Desktop& d, LookCx& dcx) {
                // Must agree with the order of the labels and with `selected` above: index 0 is
                // "Dark", index 1 is "Light".
                d.settings.dark = index == 0;
                d.apply_settings(window, dcx);
              });
            }));
  }
  Div row = div();
  view_style::row(row.style());
  row.style().align_items = AlignItems::Center;
  view_style::gap(row.style(), 2);
  // Holds references to the window and the app, so it must not outlive this render. Both buttons
  // are added in the loop before `keys` empties it into the row.
  settings_kit::ChoiceSet set(window, cx.app());
  // Dark comes first, as in the segmented control, and this is also the order of the arrow keys.
  // With `settings.dark` true the first pass is the chosen one and the second is not.
  for (const bool dark : {true, false}) {
    const bool chosen = settings.dark == dark;
    // Chosen again, it is applied and saved again.
    Button button = set.choice(settings_kit::element(dark ? "appearance-dark" : "appearance-light"), chosen,
                               Window::listener_for<ClickEvent>(
                                   cx.entity(), [dark](Desktop& d, const ClickEvent&, Window& w, LookCx& dcx) {
                                     d.settings.dark = dark;
                                     d.apply_settings(w, dcx);
                                   }))
                        .label(SharedString::from_static(dark ? "Dark" : "Light"))
                        .icon(kit::icon(dark ? kit::Symbol::Moon : kit::Symbol::Sun));
    view_style::height(button.style(), 28);
    button.style().padding.left = DefiniteLength(px(10));
    button.style().padding.right = DefiniteLength(px(10));
    button.style().corner_radii = CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(settings_kit::k_pill_radius)));
    if (chosen)
      button.style().background = Fill(p.active);
    row = auto(std::move(row)).child(std::move(button));
  }
  // `keys` consumes the set and therefore comes last, once both choices are in it; the row it
  // returns then becomes the radio group that readers announce as "Color mode".
  return into_any_element(settings_kit::choice_group(std::move(set).keys(std::move(row)), "appearance-modes", "Color mode"));
}

AnyElement Desktop::font_picker(bool titles, Window&, LookCx& cx) {
  App& app = cx.app();
  const Palette& p = settings_kit::palette(app);
  const settings::Typeface chosen = titles ? settings.title_font : settings.text_font;
  // Prefixes the ids of the trigger, the menu and its items, so the two pickers can stand on one
  // page without sharing an id.
  const std::string trigger_id = titles ? "title-font" : "text-font";

  // 1. and 2. What the menu offers, built anew each frame.
  struct Offer {
    settings::Typeface typeface;
    std::string id;
    // A view of a literal, so copies of the offer stay valid after this function returns.
    std::string_view label;
  };
  std::vector<Offer> offers;
  for (const settings::Typeface typeface : tavrolith_components::typeface::k_all_typefaces) {
    // The serif face is offered for titles alone; the text picker leaves it out even where it is
    // available.
    if (!titles && typeface == settings::Typeface::InstrumentSerif)
      continue;
    if (!tavrolith_components::typeface::available(typeface, app))
      continue;
    // The id uses the family name, not the label, because the label of the theme's entry depends
    // on the picker. For titles, "Plus Jakarta Sans" gives "title-font-plus-jakarta-sans", and the
    // theme's entry gives "title-font-theme".
    offers.push_back({typeface, fmt::format("{}-{}", trigger_id, settings_kit::id_part(settings_kit::family_name(typeface))),
                      settings_kit::typeface_label(typeface, titles)});
  }

  // 3. The trigger shows the stored choice, offered or not.
  const std::string_view shown = settings_kit::typeface_label(chosen, titles);
  kit::Icon chevron = settings_kit::page_icon(kit::Symbol::ChevronDown, 14, p.muted);
  Div inside = div();
  view_style::row(inside.style());
  inside.style().size.width = Length(relative(1));
  inside.style().min_size.width = Length(px(0));
  inside.style().align_items = AlignItems::Center;
  inside.style().justify_content = AlignContent::SpaceBetween;
  view_style::gap(inside.style(), 8);
  Div name = div().truncate();
  // Together with `truncate`, lets a long name be cut short so the chevron stays inside the
  // trigger's 200.
  name.style().min_size.width = Length(px(0));
  inside = auto(std::move(inside)).child(std::move(name).child(SharedString(std::string(shown)))).child(std::move(chevron));
  Button trigger = settings_kit::page_button(settings_kit::element("", trigger_id))
                       .accessibility_label(SharedString(fmt::format("{} typeface: {}", titles ? "Title" : "Text", shown)))
                       .child(std::move(inside));
  view_style::width(trigger.style(), 200);
  view_style::height(trigger.style(), 30);
  trigger.style().border_widths = EdgesRefinement<AbsoluteLength>::all(AbsoluteLength(px(1)));
  trigger.style().border_color = p.divider;
  trigger.style().padding.left = DefiniteLength(px(12));
  trigger.style().padding.right = DefiniteLength(px(12));
  trigger.style().corner_radii = CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(6)));

  // 4. The menu, open exactly while the field holds this picker's flag.
  fendrel_component::popover::Popover menu(settings_kit::element(trigger_id, "-menu"));
  // Whether the menu is open is decided by `font_menu` on each render: true means the title
  // picker, false the text picker, and empty neither. The closures take copies of what they need,
  // as they can run after this call has ended.
  menu = auto(std::move(menu))
             .trigger(std::move(trigger))
             .placement(fendrel_component::popover::PopoverPlacement::BelowEnd)
             .open(font_menu == std::optional<bool>(titles))
             .content_builder([weak = cx.weak_entity(), offers, chosen, titles](
                                  fendrel_base::popover::PopoverState&, Window&,
                                  Context<fendrel_base::popover::PopoverState>& pcx) {
               Div list = div();
               view_style::column(list.style());
               view_style::gap(list.style(), 1);
               for (const Offer& offer : offers) {
                 const settings::Typeface typeface = offer.typeface;
                 Button item =
                     kit::menu_item(ElementId(SharedString(offer.id)), SharedString(std::string(offer.label)),
                                    std::nullopt, typeface == chosen, pcx.app())
                         .role(fendrel_component::button::ButtonRole::named(A11yRole::RadioButton))
                         .selected(typeface == chosen)
                         .on_click([weak, typeface, titles](const ClickEvent&, Window& window, App& a) {
                           std::optional<Entity<Desktop>> self = weak.upgrade();
                           if (!self)
                             return;
                           a.update_entity(*self, [&](Desktop& d, LookCx& dcx) {
                             // 6.
                             (titles ? d.settings.title_font : d.settings.text_font) = typeface;
                             // A pick closes the menu by clearing the flag itself, before the
                             // settings are applied, rather than waiting for the popover to report
                             // a close.
                             d.font_menu.reset();
                             d.apply_settings(window, dcx);
                           });
                         });
                 list = auto(std::move(list)).child(std::move(item));
               }
               return into_any_element(std::move(list));
             })
             // 5. Opening takes the field; closing gives it up only while
             // it is still this picker's.
             .on_open_change([weak = cx.weak_entity(), titles](const bool& open, Window&, App& a) {
               std::optional<Entity<Desktop>> self = weak.upgrade();
               if (!self)
                 return;
               a.update_entity(*self, [&](Desktop& d, LookCx& dcx) {
                 // Suppose the text menu is open (false) and the title trigger is clicked. If the
                 // title's opening arrives first, the field becomes true; the text menu's closing
                 // then finds a value that is not its own and leaves the title menu open.
                 if (open)
                   d.font_menu = titles;
                 else if (d.font_menu == std::optional<bool>(titles))
                   d.font_menu.reset();
                 // The open state lives in the view and not in the popover, so the view has to be
                 // rendered again before a change shows. No setting changed, so nothing is
                 // applied.
                 dcx.notify();
               });
             });
  view_style::width(menu.style(), 220);
  menu.style().padding = EdgesRefinement<DefiniteLength>::all(DefiniteLength(px(6)));
  return into_any_element(tavrolith_ui::soft::floating(std::move(menu), 12, app));
}

}  // namespace desktop::shell
