// The Surfaces and Glass blocks of the settings page: the lit glass
// border with its style and brightness, a tone, brightness and colour
// strength for each of three surfaces, the five glass layers with a live
// miniature of the window, and the eight slider entities behind them,
// whose observers write the settings one accepted step at a time.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/saturate.h"
#include "desktop/shell/desktop.h"
#include "desktop/shell/settings_page/rows.h"
#include "desktop/shell/view_parts.h"
#include "desktop/view_style/view_style.h"
#include "fendrel/elements/img.h"
#include "fendrel/window/window.h"
#include "fendrel_component/slider.h"
#include "tavrolith_components/segmented/segmented.h"
#include "tavrolith_ui/components/controls.h"
#include "tavrolith_ui/components/rim.h"
#include "tavrolith_ui/components/switches.h"

namespace desktop::shell {

namespace settings_page {

// Builds the settings cards for the panel border, surface tones and glass layers, and keeps their
// sliders in step with the stored settings. The settings are the source of truth: make_sliders
// creates the sliders from them, slider observers write changed bytes back and call
// apply_settings, and move_sliders pushes stored values to the sliders after a reset, colour
// choice or surface pick. The element builders read settings and palette afresh on each call and
// keep no state of their own. Settings and surface_row must be updated before the sliders are
// moved, since the observers compare against both. A border style beyond the name table gets the
// first name.
std::string_view border_style_name(RimStyle style) {
  const auto index = static_cast<std::size_t>(style);
  return k_border_style_names[index < k_border_style_names.size() ? index : 0];
}

}  // namespace settings_page

using namespace fendrel;
namespace settings_kit = settings_page;
namespace kit = tavrolith_ui::components;
using fendrel_base::slider::SliderAmount;
using fendrel_base::slider::SliderState;
using fendrel_component::button::Button;
using tavrolith_ui::theme::Palette;

namespace {

using SurfacesCx = Context<Desktop>;

// The ranges of the sliders.
constexpr float k_surfaces_glass_max = 200;
// With this step a slider from 0 to 200 has 41 positions, and the border slider, which starts at
// 20, has 37. The shared top of 200 fits the byte that the settings keep.
constexpr float k_surfaces_step = 5;
// The border slider cannot go down to 0; turning the border off is left to the glass_border
// switch.
constexpr float k_surfaces_border_min = 20;

// What a slider moved to, as the byte the settings keep: rounded half away
// from zero, within 0 … 255 (NaN as 0).
std::uint8_t surfaces_byte(float value) { return base::saturate_cast<std::uint8_t>(std::round(value)); }

// The caller picks the lower bound and the starting value; the upper bound and step are shared.
// The value comes straight from a settings byte, so a new slider starts out agreeing with the
// settings.
Entity<SliderState> surfaces_slider(float min, float value, App& app) {
  return app.new_entity<SliderState>([&](Context<SliderState>&) {
    return SliderState()
        .min(min)
        .max(k_surfaces_glass_max)
        .step(k_surfaces_step)
        .default_amount(SliderAmount::single(value));
  });
}

// Moves a slider from code rather than by a drag. Callers store the value in the settings first,
// so an observer that runs afterwards and reads the same byte returns without applying anything.
void surfaces_set(const Entity<SliderState>& slider, float value, App& app) {
  slider.update(app, [&](SliderState& state, Context<SliderState>& scx) { state.set_amount(SliderAmount::single(value), scx); });
}

// The tone the surface picker selects.
settings::Tone& surfaces_tone(settings::Surfaces& surfaces, std::size_t row) {
  // Returns a reference into the Surfaces passed in, so writing through it edits that object, be
  // it the live settings or a local copy. A row past the end is clamped to the last surface
  // instead of reading beyond the table.
  return surfaces.*(settings_kit::SURFACES[std::min(row, settings_kit::SURFACES.size() - 1)].field);
}

// The surface's colour in the plain palette of the preset, before tones.
Hsla surfaces_base(const Palette& plain, std::size_t row) {
  // Clamps as surfaces_tone does, so colour and tone belong to the same surface for any row. The
  // cases follow the order of SURFACES: a reordering there must be matched here, or the swatches
  // would be mixed from another surface's colour.
  switch (std::min(row, settings_kit::SURFACES.size() - 1)) {
    case 0:
      return plain.outer;
    case 1:
      return plain.center;
    default:
      return plain.card;
  }
}

// A centred row whose children move to a new line when the width runs out; used for the border
// cards, the swatches, and the preview beside its layers.
Div surfaces_wrap(float gap) {
  Div row = div();
  view_style::row(row.style());
  row.style().flex_wrap = FlexWrap::Wrap;
  row.style().align_items = AlignItems::Center;
  view_style::gap(row.style(), gap);
  return row;
}

// The text goes through from_static, so pass string literals or other text that lives as long as
// the program, never a temporary buffer. Wrapping is off, which keeps the small lines of the
// preview at one line each.
Div surfaces_text(const char* text, float size, Hsla color) {
  Div line = settings_kit::text_line(SharedString::from_static(text), size, color);
  line.style().text.white_space = WhiteSpace::Nowrap;
  return line;
}

}  // namespace

// Call it once settings and surface_row hold their real values, because the starting amounts are
// read here. A second call replaces the sliders instead of adding to them: both vectors are
// cleared and border_slider is reassigned. The order of pushing matters, as the rest of the code
// finds sliders by index.
void Desktop::make_sliders(Window& window, SurfacesCx& cx) {
  App& app = cx.app();
  // The five glass layers, each observer remembering its field.
  glass_sliders.clear();
  // Slider i belongs to GLASS_LAYERS[i]; move_sliders and glass_setting rely on the same pairing.
  for (std::size_t i = 0; i < settings_kit::GLASS_LAYERS.size(); ++i) {
    Entity<SliderState> slider = surfaces_slider(0, settings.glass.*(settings_kit::GLASS_LAYERS[i].field), app);
    // Captures the index by value, since the loop variable is gone by the time the slider moves.
    // The desktop arrives as an argument, so the observer holds no reference to it.
    cx.observe_in(slider, window, [i](Desktop& d, Entity<SliderState> moved, Window& w, SurfacesCx& dcx) {
        const std::uint8_t value = surfaces_byte(moved.read(dcx.app()).amount().end());
        std::uint8_t settings::Glass::* field = settings_kit::GLASS_LAYERS[i].field;
        settings::Glass glass = d.settings.glass;
        // Stops when the slider stands at the stored value, for example after move_sliders has set
        // it. Without this, moving sliders from code could apply and save the settings again.
        if (glass.*field == value)
          return;
        glass.*field = value;
        // Must be worked out before the next line overwrites the stored glass; afterwards both
        // sides would be equal and the blur would never be redone.
        const bool blur_changed = glass.blur != d.settings.glass.blur;
        d.settings.glass = glass;
        // Only the blur layer calls for a new blurred picture; the other layers skip that work.
        // The new glass is already stored at this point, so reblur can read the new amount from
        // the settings.
        if (blur_changed)
          d.reblur(w, dcx);
        d.apply_settings(w, dcx);
      }).detach();
    glass_sliders.push_back(std::move(slider));
  }
  // The surface's brightness, then its colour strength: both edit the tone
  // the picker selects when they move.
  surface_sliders.clear();
  // Refers to the tone of the surface selected right now and serves for the starting amounts only.
  // The observers below look the tone up again at each move.
  const settings::Tone& tone = surfaces_tone(settings.surfaces, surface_row);
  // The order fixes the indexes: surface_sliders[0] is brightness and surface_sliders[1] is
  // strength, as move_sliders and surfaces_setting expect.
  for (const bool brightness : {true, false}) {
    Entity<SliderState> slider = surfaces_slider(0, brightness ? tone.brightness : tone.strength, app);
    cx.observe_in(slider, window, [brightness](Desktop& d, Entity<SliderState> moved, Window& w, SurfacesCx& dcx) {
        const std::uint8_t value = surfaces_byte(moved.read(dcx.app()).amount().end());
        // Looks up surface_row when the slider moves, not when it was made, so one pair of sliders
        // serves all the surfaces. With row 1 picked, a move to 120 is written to the second
        // surface and leaves the others as they were.
        settings::Tone& edited = surfaces_tone(d.settings.surfaces, d.surface_row);
        std::uint8_t& field = brightness ? edited.brightness : edited.strength;
        if (field == value)
          return;
        // The reference points into the live settings, so this assignment is the store itself;
        // apply_settings then works from the changed value.
        field = value;
        d.apply_settings(w, dcx);
      }).detach();
    surface_sliders.push_back(std::move(slider));
  }
  Entity<SliderState> border = surfaces_slider(k_surfaces_border_min, settings.surfaces.border_brightness, app);
  cx.observe_in(border, window, [](Desktop& d, Entity<SliderState> moved, Window& w, SurfacesCx& dcx) {
      const std::uint8_t value = surfaces_byte(moved.read(dcx.app()).amount().end());
      if (d.settings.surfaces.border_brightness == value)
        return;
      d.settings.surfaces.border_brightness = value;
      d.apply_settings(w, dcx);
    }).detach();
  // Kept as an optional: move_sliders and surfaces_setting both test it, so they can run before
  // the sliders exist.
  border_slider = std::move(border);
}

// Copies the stored values to the sliders, for changes that did not come from a slider. Before
// make_sliders has run, the vectors are empty and border_slider is unset, so nothing happens.
void Desktop::move_sliders(SurfacesCx& cx) {
  App& app = cx.app();
  for (std::size_t i = 0; i < glass_sliders.size() && i < settings_kit::GLASS_LAYERS.size(); ++i)
    surfaces_set(glass_sliders[i], settings.glass.*(settings_kit::GLASS_LAYERS[i].field), app);
  const settings::Tone& tone = surfaces_tone(settings.surfaces, surface_row);
  // Both tone sliders or neither: the check guards the two fixed indexes below.
  if (surface_sliders.size() == 2) {
    surfaces_set(surface_sliders[0], tone.brightness, app);
    surfaces_set(surface_sliders[1], tone.strength, app);
  }
  if (border_slider)
    surfaces_set(*border_slider, settings.surfaces.border_brightness, app);
}

// The shared path for the surfaces reset, a colour swatch and the surface picker. Pass a full set
// of surfaces, changed or not. Equal surfaces skip apply_settings, but the sliders still move,
// because the picker may have switched to a surface with other values.
void Desktop::choose_surfaces(const settings::Surfaces& surfaces, Window& window, SurfacesCx& cx) {
  if (surfaces != settings.surfaces) {
    settings.surfaces = surfaces;
    apply_settings(window, cx);
  }
  // Runs after the settings are stored. The other way round, the sliders would be set to the old
  // values and, after a reset, would go on showing them.
  move_sliders(cx);
  cx.notify();
}

// Makes one choice of the border style group: a rim sample in a frame with its name below. The
// caller passes the same ChoiceSet to each card and must keep it until all the cards are made.
AnyElement Desktop::border_style_card(settings::RimStyle style, settings_kit::ChoiceSet& set, Window&,
                                      SurfacesCx& cx) {
  const App& app = cx.app();
  const Palette& p = settings_kit::palette(app);
  const std::string_view name = settings_kit::border_style_name(style);
  const bool chosen = settings.surfaces.border_style == style;
  Div sample = kit::rim_sample(style, app, 5);
  view_style::width(sample.style(), 76);
  view_style::height(sample.style(), 48);
  Div inner = div();
  inner.style().corner_radii = CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(6)));
  inner.style().border_widths = EdgesRefinement<AbsoluteLength>::all(AbsoluteLength(px(1)));
  inner.style().border_color = p.border;
  // Clips the sample to the rounded corners of the inner box; otherwise its square corners could
  // stick out past them.
  inner.style().overflow.x = Overflow::Hidden;
  inner.style().overflow.y = Overflow::Hidden;
  Div frame = div();
  view_style::pad(frame.style(), 2, 2, 2, 2);
  frame.style().corner_radii = CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(10)));
  frame.style().border_widths = EdgesRefinement<AbsoluteLength>::all(AbsoluteLength(px(2)));
  // The 2 px border is there in both states and only its colour changes, so choosing a card does
  // not shift the layout.
  frame.style().border_color = chosen ? p.accent : Hsla::transparent_black();
  Div label = div();
  view_style::text(label.style(), 12, 500, chosen ? p.text : p.muted);
  Div content = div();
  view_style::column(content.style());
  view_style::gap(content.style(), 4);
  content = auto(std::move(content))
                .child(std::move(frame).child(std::move(inner).child(std::move(sample))))
                .child(std::move(label).child(SharedString(std::string(name))));
  // Chosen again, it is applied and saved again.
  Button card = set.choice(settings_kit::element("border-style-", settings_kit::id_part(name)), chosen,
                           Window::listener_for<ClickEvent>(cx.entity(), [style](Desktop& d, const ClickEvent&,
                                                                                Window& w, SurfacesCx& dcx) {
                             // Writes the style directly rather than through choose_surfaces: no
                             // slider shows the style, so none has to move.
                             d.settings.surfaces.border_style = style;
                             d.apply_settings(w, dcx);
                           }))
                    .accessibility_label(SharedString(fmt::format("{} border", name)));
  // Lets the card grow with its content, a 48 px sample plus the label, in place of a fixed button
  // height.
  card.style().size.height = Length::automatic();
  card.style().padding = EdgesRefinement<DefiniteLength>::all(DefiniteLength(px(2)));
  card.style().corner_radii = CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(12)));
  // Sets a see-through fill on the chosen card, leaving the accent frame and the stronger label
  // colour to mark it.
  if (chosen)
    card.style().background = Fill(Hsla::transparent_black());
  card = auto(std::move(card)).child(std::move(content));
  return into_any_element(std::move(card));
}

// Puts two cards under one head: the border card, whose rows depend on the switch, and the tone
// card of the picked surface. The click handlers read the desktop's settings again when they run,
// so they do not depend on the values seen while building.
AnyElement Desktop::surfaces_setting(Window& window, SurfacesCx& cx) {
  App& app = cx.app();
  const Palette& p = settings_kit::palette(app);
  const settings::Surfaces& surfaces = settings.surfaces;

  // 1. The head, with its Reset while anything differs from the defaults.
  Div head = settings_kit::section_head(SharedString::from_static("Surfaces"), app);
  // Compares with a default-made Surfaces, the same value the button hands to choose_surfaces, so
  // the button is gone on the next build after a reset.
  if (surfaces != settings::Surfaces{})
    head = auto(std::move(head))
               .child(settings_kit::reset_button(settings_kit::element("reset-surfaces"))
                          .accessibility_label(SharedString::from_static("Reset surfaces"))
                          .on_click(Window::listener_for<ClickEvent>(
                              cx.entity(), [](Desktop& d, const ClickEvent&, Window& w, SurfacesCx& dcx) {
                                d.choose_surfaces(settings::Surfaces{}, w, dcx);
                              })));

  // 2. The border card.
  std::vector<AnyElement> border_rows;
  border_rows.push_back(into_any_element(
      settings_kit::setting(SharedString::from_static("Glass border"),
                            SharedString::from_static("A lit edge around the center panel."), app)
          .child(kit::setting_switch(
              settings_kit::element("surface-glass-border"), surfaces.glass_border,
              SharedString::from_static("Glass border"),
              [weak = cx.weak_entity()](bool on, Window& window, App& a) {
                // The switch holds the desktop weakly: if the desktop is gone when the callback
                // runs, the flip is ignored. The sliders need no move, as the switch changes no
                // value that they show.
                if (std::optional<Entity<Desktop>> self = weak.upgrade())
                  a.update_entity(*self, [&](Desktop& d, SurfacesCx& dcx) {
                    d.settings.surfaces.glass_border = on;
                    d.apply_settings(window, dcx);
                  });
              },
              app))));
  // With the border off, the style and brightness rows are left out, but their settings are not
  // touched and return when it is switched on again.
  if (surfaces.glass_border) {
    Div styles = surfaces_wrap(4);
    // Collects the choices while the cards are made and is moved into choice_group after the loop.
    // No card may be added after that move.
    settings_kit::ChoiceSet set(window, app);
    // Casts the index to the style, so the styles must be numbered from 0 without gaps, as
    // border_style_name also assumes.
    for (std::size_t i = 0; i < tavrolith_ui::theme::k_rim_styles; ++i)
      styles = auto(std::move(styles)).child(border_style_card(static_cast<settings::RimStyle>(i), set, window, cx));
    border_rows.push_back(into_any_element(
        settings_kit::setting(SharedString::from_static("Style"), std::nullopt, app)
            .child(settings_kit::choice_group(std::move(set).keys(std::move(styles)), "border-styles", "Border style"))));
    if (border_slider)
      border_rows.push_back(into_any_element(
          settings_kit::setting(SharedString::from_static("Brightness"), std::nullopt, app)
              .child(settings_kit::slider_cell(SharedString::from_static("surface-border-brightness"), *border_slider,
                                               surfaces.border_brightness, true,
                                               SharedString::from_static("Border brightness"), app))));
  }

  // 3. The tone card of the surface the picker selects.
  const std::size_t row = std::min(surface_row, settings_kit::SURFACES.size() - 1);
  // Uses the clamped row, the same one given to the picker and to surfaces_base, so the selected
  // segment, the swatches and the values shown agree on one surface.
  const settings::Tone& tone = surfaces.*(settings_kit::SURFACES[row].field);
  std::vector<SharedString> labels;
  for (const settings_kit::SurfaceRow& surface : settings_kit::SURFACES)
    labels.push_back(SharedString::from_static(surface.label));
  tavrolith_components::segmented::SegmentedControl picker(settings_kit::element("surface"), std::move(labels));
  picker = auto(std::move(picker))
               .selected(row)
               .label(SharedString::from_static("Surface"))
               .width(tavrolith_components::segmented::SegmentWidth::fixed(320))
               .on_pick([weak = cx.weak_entity()](std::size_t index, Window& window, App& a) {
                 std::optional<Entity<Desktop>> self = weak.upgrade();
                 // Drops the pick when the desktop is gone or the index lies outside the table, so
                 // surface_row never takes a bad value from here.
                 if (!self || index >= settings_kit::SURFACES.size())
                   return;
                 a.update_entity(*self, [&](Desktop& d, SurfacesCx& dcx) {
                   // Must come before choose_surfaces: move_sliders reads this row to find the
                   // tone to show, and the slider observers use it to find the tone to compare
                   // with and edit.
                   d.surface_row = index;
                   // Unchanged surfaces: only the two sliders move.
                   const settings::Surfaces same = d.settings.surfaces;
                   d.choose_surfaces(same, window, dcx);
                 });
               });
  std::vector<AnyElement> tone_rows;
  tone_rows.push_back(
      into_any_element(settings_kit::setting(SharedString::from_static("Surface"), std::nullopt, app).child(std::move(picker))));

  // Built from theme and dark mode alone, unlike the palette p used for the controls. The swatches
  // therefore start from the preset colour and do not drift as the surface is tinted.
  const Palette plain = Palette::for_theme(settings.theme, settings.dark);
  const Hsla base = surfaces_base(plain, row);
  Div swatches = surfaces_wrap(4);
  settings_kit::ChoiceSet colours(window, app);
  for (const settings_kit::SurfaceColour& colour : settings_kit::k_surface_colours) {
    // Compares optionals: a tone without a hue matches the entry without a hue, so that swatch is
    // the selected one until a colour is chosen.
    const bool selected = tone.hue == colour.hue;
    Hsla fill = base;
    if (colour.hue) {
      // Degrees become a fraction of the circle: 90 gives 0.25 and 360 gives 1, with anything
      // larger held at 1. The hue is darker in dark mode (0.3) than in light mode (0.8), to sit
      // near the surface it is mixed with.
      const Hsla hue{std::min(static_cast<float>(*colour.hue) / 360.0f, 1.0f), 0.7f, settings.dark ? 0.3f : 0.8f, 1};
      fill = tavrolith_ui::theme::blend(hue, base, 0.7f);
      fill.l = std::clamp(fill.l, 0.0f, 1.0f);
      // Forces the dot to be opaque even if the base colour is see-through, so that what lies
      // behind it does not alter the colour on offer.
      fill.a = 1;
    }
    Div dot = div();
    view_style::width(dot.style(), 16);
    view_style::height(dot.style(), 16);
    dot.style().corner_radii = CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(8)));
    dot.style().border_widths = EdgesRefinement<AbsoluteLength>::all(AbsoluteLength(px(1)));
    dot.style().border_color = p.divider;
    dot.style().background = Fill(fill);
    // A copy for the click handler to capture by value, as the handler runs long after this loop.
    const std::optional<std::uint16_t> hue = colour.hue;
    Button swatch = colours
                        .choice(settings_kit::element(colour.id), selected,
                                Window::listener_for<ClickEvent>(
                                    cx.entity(), [hue](Desktop& d, const ClickEvent&, Window& w, SurfacesCx& dcx) {
                                      // Edits a copy on purpose. Changing the live settings first
                                      // would make choose_surfaces find no difference and skip
                                      // apply_settings. The row is read at the click, so the
                                      // colour goes to the surface picked at that moment.
                                      settings::Surfaces chosen = d.settings.surfaces;
                                      surfaces_tone(chosen, d.surface_row).hue = hue;
                                      d.choose_surfaces(chosen, w, dcx);
                                    }))
                        .tooltip(SharedString::from_static(colour.label))
                        .accessibility_label(SharedString(fmt::format("{} surface", colour.label)));
    StyleRefinement& s = swatch.style();
    view_style::width(s, 24);
    view_style::height(s, 24);
    s.padding = EdgesRefinement<DefiniteLength>::all(DefiniteLength(px(3)));
    s.corner_radii = CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(12)));
    s.border_widths = EdgesRefinement<AbsoluteLength>::all(AbsoluteLength(px(1)));
    // The border keeps its 1 px in both states, so selecting a swatch does not move its
    // neighbours.
    s.border_color = selected ? p.accent : Hsla::transparent_black();
    s.background = Fill(Hsla::transparent_black());
    swatch = auto(std::move(swatch)).child(std::move(dot));
    swatches = auto(std::move(swatches)).child(std::move(swatch));
  }
  tone_rows.push_back(
      into_any_element(settings_kit::setting(SharedString::from_static("Color"), std::nullopt, app)
                           .child(settings_kit::choice_group(std::move(colours).keys(std::move(swatches)), "surface-colors",
                                                                      "Surface color"))));
  // Leaves out both slider rows until make_sliders has run; the picker and the colours work
  // without them.
  if (surface_sliders.size() == 2) {
    tone_rows.push_back(into_any_element(
        settings_kit::setting(SharedString::from_static("Brightness"), std::nullopt, app)
            .child(settings_kit::slider_cell(SharedString::from_static("surface-brightness"), surface_sliders[0],
                                             tone.brightness, true, SharedString::from_static("Surface brightness"), app))));
    // The strength of no hue means nothing until a colour is chosen.
    tone_rows.push_back(into_any_element(
        settings_kit::setting(SharedString::from_static("Color strength"), std::nullopt, app)
            .child(settings_kit::slider_cell(SharedString::from_static("surface-strength"), surface_sliders[1],
                                             tone.strength, tone.hue.has_value(),
                                             SharedString::from_static("Color strength"), app))));
  }

  Div cards = div();
  view_style::column(cards.style());
  view_style::gap(cards.style(), 12);
  cards = auto(std::move(cards)).child(settings_kit::group(border_rows, app)).child(settings_kit::group(tone_rows, app));
  return into_any_element(settings_kit::block().child(std::move(head)).child(std::move(cards)));
}

// Shows the live preview beside one slider per glass layer. It needs the sliders from
// make_sliders; without them the card holds the preview alone.
AnyElement Desktop::glass_setting(Window& window, SurfacesCx& cx) {
  App& app = cx.app();
  const Palette& p = settings_kit::palette(app);

  // 1. The head, with its Reset while the glass differs from its defaults.
  Div head = settings_kit::section_head(SharedString::from_static("Glass"), app);
  if (settings.glass != settings::Glass{})
    head = auto(std::move(head))
               .child(settings_kit::reset_button(settings_kit::element("reset-glass"))
                          .accessibility_label(SharedString::from_static("Reset glass"))
                          .on_click(Window::listener_for<ClickEvent>(
                              cx.entity(), [](Desktop& d, const ClickEvent&, Window& w, SurfacesCx& dcx) {
                                // Taken before the reset below, while the old blur can still be
                                // compared with the default one.
                                const bool blur_changed = d.settings.glass.blur != settings::Glass{}.blur;
                                d.settings.glass = settings::Glass{};
                                if (blur_changed)
                                  d.reblur(w, dcx);
                                d.apply_settings(w, dcx);
                                // Comes last, when the defaults are stored: the sliders jump to
                                // them, and observers that then read equal bytes do nothing.
                                d.move_sliders(dcx);
                              })));

  // 3. One row per layer.
  Div layers = div();
  view_style::column(layers.style());
  layers.style().flex_grow = 1.0f;
  // The layers take the spare width but ask for at least 240 px. With the 320 px preview and the
  // 24 px gap that makes 584 px; in a narrower row they wrap below the preview.
  layers.style().min_size.width = Length(px(240));
  view_style::gap(layers.style(), 14);
  // Bounded by both lengths, so a layer without a slider is skipped rather than read past the end.
  for (std::size_t i = 0; i < settings_kit::GLASS_LAYERS.size() && i < glass_sliders.size(); ++i) {
    const settings_kit::GlassLayer& layer = settings_kit::GLASS_LAYERS[i];
    Div label = settings_kit::text_line(SharedString::from_static(layer.label), 13, p.text);
    view_style::width(label.style(), 112);
    label.style().flex_shrink = 0.0f;
    Div holder = div();
    view_style::grow(holder.style());
    // Lets the slider shrink below its natural width, while the fixed label (112 px) and value (40
    // px) columns stay aligned from row to row.
    holder.style().min_size.width = Length(px(0));
    // Prints the stored byte itself as a percentage, so 120 reads "120%" and the top of the range
    // "200%". It comes from the settings, not from the slider.
    Div value =
        settings_kit::text_line(SharedString(fmt::format("{}%", settings.glass.*(layer.field))), 12, p.muted);
    view_style::width(value.style(), 40);
    value.style().flex_shrink = 0.0f;
    value.style().text.text_align = TextAlign::Right;
    Div line = div();
    view_style::row(line.style());
    line.style().align_items = AlignItems::Center;
    view_style::gap(line.style(), 12);
    layers = auto(std::move(layers))
                 .child(std::move(line)
                            .child(std::move(label))
                            .child(std::move(holder)
                                       .id(settings_kit::element(layer.id))
                                       .child(fendrel_component::slider::slider(glass_sliders[i])
                                                  .accessibility_label(SharedString::from_static(layer.label))))
                            .child(std::move(value)));
  }

  // 2. The card: the preview beside the layers, wrapping when narrow.
  Div row = surfaces_wrap(24);
  view_style::pad(row.style(), 16, 16, 16, 16);
  row = auto(std::move(row)).child(glass_preview(window, cx)).child(std::move(layers));
  std::vector<AnyElement> rows;
  rows.push_back(into_any_element(std::move(row)));
  return into_any_element(settings_kit::block().child(std::move(head)).child(settings_kit::group(rows, app)));
}

// Draws a small mock window from plain elements with the palette in use, so a settings change
// shows at the next build. Nothing in it reacts to clicks.
AnyElement Desktop::glass_preview(Window&, SurfacesCx& cx) {
  const App& app = cx.app();
  const Palette& p = settings_kit::palette(app);
  const Palette outer = p.on_outer();
  const bool glass = p.glass;
  // Set only on glass. Title bar, rail and sidebar then each paint this tint over the picture;
  // without glass they stay unfilled and the frame's own solid background shows through.
  const std::optional<Hsla> chrome = glass ? std::optional(p.outer) : std::nullopt;

  // 1. The frame.
  Div preview = div();
  view_style::column(preview.style());
  view_style::width(preview.style(), 320);
  view_style::height(preview.style(), 200);
  preview.style().flex_shrink = 0.0f;
  preview.style().position = Position::Relative;
  preview.style().corner_radii = CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(12)));
  preview.style().border_widths = EdgesRefinement<AbsoluteLength>::all(AbsoluteLength(px(1)));
  preview.style().border_color = p.divider;
  preview.style().overflow.x = Overflow::Hidden;
  preview.style().overflow.y = Overflow::Hidden;
  if (!glass)
    preview.style().background = Fill(p.outer);
  // 2. The same frosted picture the window shows.
  if (wallpaper && wallpaper->image) {
    // Added as the first child and stretched over the whole frame, so the title bar and the body
    // are painted on top of it. Without a wallpaper image the step is skipped.
    Img picture = img(ImageSource(wallpaper->image)).object_fit(ObjectFit::Cover);
    picture.style().position = Position::Absolute;
    picture.style().inset = EdgesRefinement<Length>::all(Length(px(0)));
    // One less than the frame's radius of 12, to follow the inner edge of its 1 px border.
    picture.style().corner_radii = CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(11)));
    preview = auto(std::move(preview)).child(std::move(picture));
  }

  // 3. The mock window: its title bar with the brand chip …
  Div chip = surfaces_text("tavrolith", 8, outer.text);
  view_style::pad(chip.style(), 1, 5, 1, 5);
  chip.style().corner_radii = CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(4)));
  chip.style().background = Fill(p.card);
  Div title = div();
  view_style::row(title.style());
  view_style::height(title.style(), 22);
  title.style().flex_shrink = 0.0f;
  title.style().align_items = AlignItems::Center;
  view_style::pad(title.style(), 0, 8, 0, 8);
  if (chrome)
    title.style().background = Fill(*chrome);
  title = auto(std::move(title)).child(std::move(chip));

  // … the rail …
  Div rail = div();
  view_style::column(rail.style());
  view_style::width(rail.style(), 24);
  rail.style().flex_shrink = 0.0f;
  rail.style().align_items = AlignItems::Center;
  rail.style().padding.top = DefiniteLength(px(6));
  view_style::gap(rail.style(), 8);
  if (chrome)
    rail.style().background = Fill(*chrome);
  for (const kit::Symbol symbol : {kit::Symbol::Chat, kit::Symbol::Folder, kit::Symbol::SquareTerminal, kit::Symbol::Git})
    rail = auto(std::move(rail)).child(settings_kit::page_icon(symbol, 10, outer.muted));

  // … the sidebar …
  auto thread_row = [&](const char* text, bool selected) {
    // The selected row takes the main text colour because it lies on its own active fill; the
    // others use the muted colour meant for the outer panels. The text must be static, as
    // surfaces_text requires.
    Div r = surfaces_text(text, 8, selected ? p.text : outer.muted);
    view_style::row(r.style());
    view_style::height(r.style(), 16);
    r.style().flex_shrink = 0.0f;
    r.style().align_items = AlignItems::Center;
    view_style::pad(r.style(), 0, 5, 0, 5);
    r.style().overflow.x = Overflow::Hidden;
    if (selected) {
      r.style().corner_radii = CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(3)));
      r.style().background = Fill(p.active);
    }
    return r;
  };
  Div sidebar = div();
  view_style::column(sidebar.style());
  view_style::width(sidebar.style(), 84);
  sidebar.style().flex_shrink = 0.0f;
  view_style::pad(sidebar.style(), 6, 4, 4, 4);
  view_style::gap(sidebar.style(), 1);
  if (chrome)
    sidebar.style().background = Fill(*chrome);
  Div project = surfaces_text("website", 8, outer.text);
  project.style().text.font_weight = FontWeight{600};
  project.style().padding.left = DefiniteLength(px(5));
  project.style().padding.bottom = DefiniteLength(px(3));
  sidebar = auto(std::move(sidebar))
                .child(std::move(project))
                .child(thread_row("New thread", false))
                .child(thread_row("Command palette", true))
                .child(thread_row("Explore the project", false))
                .child(thread_row("Review the sidebar", false));

  // … and the center panel with the conversation and the composer.
  Div message = surfaces_text("Add a command palette.", 11, p.text);
  message.style().align_self = AlignItems::End;
  view_style::pad(message.style(), 3, 7, 3, 7);
  message.style().corner_radii = CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(6)));
  message.style().background = Fill(p.card);
  Div reply = div();
  view_style::column(reply.style());
  view_style::gap(reply.style(), 2);
  Div speaker = surfaces_text("Assistant", 11, p.text);
  speaker.style().text.font_weight = FontWeight{600};
  reply = auto(std::move(reply))
              .child(std::move(speaker))
              .child(surfaces_text("Here's a simple starting point:", 11, p.muted))
              .child(surfaces_text("\u2022 Search commands by name.", 11, p.muted))
              .child(surfaces_text("\u2022 Press Enter to run one.", 11, p.muted));
  Div spacer = div();
  // Takes up the free height, which pushes the composer to the bottom of the panel.
  spacer.style().flex_grow = 1.0f;
  Div composer = surfaces_text("Do anything\u2026", 11, p.muted);
  view_style::row(composer.style());
  view_style::height(composer.style(), 22);
  composer.style().flex_shrink = 0.0f;
  composer.style().align_items = AlignItems::Center;
  view_style::pad(composer.style(), 0, 8, 0, 8);
  composer.style().corner_radii = CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(6)));
  composer.style().border_widths = EdgesRefinement<AbsoluteLength>::all(AbsoluteLength(px(1)));
  composer.style().border_color = p.border;
  composer.style().background = Fill(p.card);
  Div panel = div();
  view_style::column(panel.style());
  view_style::grow(panel.style());
  // Without a zero minimum, the unwrapped lines of text could force the panel wider than the space
  // left beside the rail and the sidebar.
  panel.style().min_size.width = Length(px(0));
  // Makes the panel the reference for the two absolutely placed corner pieces below, so they sit
  // in its own top corners.
  panel.style().position = Position::Relative;
  view_style::pad(panel.style(), 8, 8, 8, 8);
  view_style::gap(panel.style(), 6);
  view_style::top_radius(panel.style(), 8);
  panel.style().background = Fill(p.center);
  panel = auto(std::move(panel))
              .child(std::move(message))
              .child(std::move(reply))
              .child(std::move(spacer))
              .child(std::move(composer));
  // Where the panel meets the outer panels on glass, its corners hollow
  // into them.
  if (chrome && chrome->a > 0) {
    for (const bool left : {true, false}) {
      Div piece = div();
      piece.style().position = Position::Absolute;
      piece.style().inset.top = Length(px(0));
      (left ? piece.style().inset.left : piece.style().inset.right) = Length(px(0));
      // The 8 px size equals the panel's top radius, so each piece fills just the square that the
      // rounding cuts away. Change the two together.
      view_style::width(piece.style(), 8);
      view_style::height(piece.style(), 8);
      panel = auto(std::move(panel)).child(std::move(piece).child(kit::concave_corner(left ? 0 : 1, *chrome)));
    }
  }

  Div body = div();
  view_style::row(body.style());
  body.style().flex_grow = 1.0f;
  body.style().min_size.height = Length(px(0));
  body = auto(std::move(body)).child(std::move(rail)).child(std::move(sidebar)).child(std::move(panel));
  // Gives the whole mock a single image role and name, as its sample texts are decoration and not
  // real controls.
  return into_any_element(std::move(preview)
                              .id(settings_kit::element("glass-preview"))
                              .role(A11yRole::Image)
                              .aria_label(SharedString::from_static("Preview of the window"))
                              .child(std::move(title))
                              .child(std::move(body)));
}

}  // namespace desktop::shell
