// The themed slider: bar, fill, thumbs and the thumbs' rings over the base
// slider's parts.
#include "fendrel_component/slider.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "fendrel/app/app.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "fendrel_base/control.h"
#include "fendrel_base/motion/spring.h"
#include "fendrel_component/styled/theme_styled.h"
#include "fendrel_component/theme/theme.h"

namespace fendrel_component::slider {

using namespace fendrel;

namespace {

// Every colour of `fill` at `factor` times its alpha.
Fill slider_faded(Fill fill, float factor) {
  // `fill` is the function's own copy, so the caller's colour stays as it was. The solid colour
  // and the gradient stops are both scaled, whichever the fill uses: alpha 0.8 at factor 0.5
  // becomes 0.4.
  Background& b = fill.background;
  b.solid = b.solid.with_alpha(b.solid.a * factor);
  for (LinearColorStop& stop : b.colors)
    stop.color = stop.color.with_alpha(stop.color.a * factor);
  return fill;
}

// The finite test has to come first, since std::clamp hands a NaN straight back. Infinity also
// becomes 0, not 1.
float slider_fraction(float fraction) { return std::isfinite(fraction) ? std::clamp(fraction, 0.0f, 1.0f) : 0.0f; }

// These names are part of the keys in `ThumbRing::for_thumb`; they must differ, or the two thumbs
// of a range would share hover flags and spring.
const char* slider_thumb_name(bool start) { return start ? "start" : "end"; }

// What one frame of a slider draws with.
struct SliderLook {
  // Kept at full strength; the bar, its pressed look and the thumb's outline are faded from it at
  // 0.2, 0.4 and 0.5.
  Fill bar;
  Fill thumb;
  // Rounds the fill, thumbs, knobs and rings; the caller's own corners reach only `bar_radii`.
  AbsoluteLength radius;
  CornersRefinement<AbsoluteLength> bar_radii;
};

// Builds one thumb as a child of the bar, `fraction` of the way along it. Style and children are
// set on the base thumb first, because rendering consumes it; the listeners then go on the element
// it returns.
Stateful<Div> slider_thumb(const Entity<SliderState>& state, Axis axis, bool start, bool disabled, float fraction,
                           const SliderLook& look, std::optional<ThumbRing> ring, Window& window, App& app) {
  fendrel_base::slider::SliderThumb thumb = fendrel_base::slider::SliderThumb(state, start).axis(axis).disabled(disabled);
  // 1. Disabled: the bare base thumb, which has no size and draws nothing.
  if (disabled || !ring)
    return std::move(thumb).render(window, app);

  // 2. The thumb's box.
  StyleRefinement& s = thumb.style();
  s.position = Position::Absolute;
  if (axis == Axis::Horizontal) {
    // Centres the thumb across the bar: with a 16-pixel rem the bar is 6 pixels thick and the
    // thumb 16, so (6 - 16) / 2 = -5.
    s.inset.top = Length(px(-5));
    s.inset.left = Length(relative(fraction));
    // Pulls the thumb back by half its 16 pixels, so that its centre and not its edge lies at
    // `fraction`.
    s.margin.left = Length(px(-8));
  } else {
    s.inset.left = Length(px(-5));
    // Vertical sliders count from the bottom, as the fill does.
    s.inset.bottom = Length(relative(fraction));
    s.margin.bottom = Length(px(-8));
  }
  s.display = Display::Flex;
  s.align_items = AlignItems::Center;
  s.justify_content = AlignContent::Center;
  s.flex_shrink = 0.0f;
  s.size.width = Length(rems(1.0f));
  s.size.height = Length(rems(1.0f));
  s.corner_radii = CornersRefinement<AbsoluteLength>::all(look.radius);
  s.padding = EdgesRefinement<DefiniteLength>::all(DefiniteLength(px(1)));
  s.background = slider_faded(look.bar, 0.5f);

  // 4. The ring, standing outside the thumb by its width.
  Div ring_box = div();
  StyleRefinement& r = ring_box.style();
  r.flex_grow = 0.0f;
  r.flex_shrink = 0.0f;
  r.position = Position::Absolute;
  // The negative inset equals the border width, so the border's inner edge stays on the thumb's
  // edge while the ring grows outwards.
  r.inset = EdgesRefinement<Length>::all(Length(px(-ring->width)));
  r.corner_radii = CornersRefinement<AbsoluteLength>::all(look.radius);
  r.border_widths = EdgesRefinement<AbsoluteLength>::all(AbsoluteLength(px(ring->width)));
  r.border_color = ring->color;
  thumb.push_child(into_any_element(std::move(ring_box)));

  // 5. The knob; the thumb's padding leaves a thin outline around it.
  Div knob = div();
  StyleRefinement& k = knob.style();
  k.flex_shrink = 0.0f;
  k.size.width = Length(relative(1.0f));
  k.size.height = Length(relative(1.0f));
  k.corner_radii = CornersRefinement<AbsoluteLength>::all(look.radius);
  k.background = look.thumb;
  thumb.push_child(into_any_element(std::move(knob)));

  // 3. The listeners that drive the ring.
  Stateful<Div> drawn = std::move(thumb).render(window, app);
  // A copy of the handle for the listeners to capture, as `ring` itself ends with this call.
  const Entity<ThumbInteraction> interaction = ring->interaction;
  std::move(drawn).on_hover([interaction](bool hovered, Window&, App& app) {
    interaction.update(app, [&](ThumbInteraction& i, Context<ThumbInteraction>& cx) { i.set_hovered(hovered, cx); });
  });
  std::move(drawn).capture_any_mouse_down([interaction](const MouseDownEvent&, Window&, App& app) {
    interaction.update(app, [](ThumbInteraction& i, Context<ThumbInteraction>& cx) { i.set_pressed(true, cx); });
  });
  std::move(drawn).capture_any_mouse_up([interaction](const MouseUpEvent&, Window&, App& app) {
    interaction.update(app, [](ThumbInteraction& i, Context<ThumbInteraction>& cx) { i.set_pressed(false, cx); });
  });
  // A drag may end away from the thumb; without this listener the flag would stay set and the ring
  // would remain. If both release listeners run, the second call changes nothing.
  std::move(drawn).on_mouse_up_out(MouseButton::Left, [interaction](const MouseUpEvent&, Window&, App& app) {
    interaction.update(app, [](ThumbInteraction& i, Context<ThumbInteraction>& cx) { i.set_pressed(false, cx); });
  });
  return drawn;
}

}  // namespace

void ThumbInteraction::set_hovered(bool value, Context<ThumbInteraction>& cx) {
  if (hovered == value)
    return;
  hovered = value;
  cx.notify();
}

// Kept apart from hovering because either flag alone holds the ring open: a thumb being dragged
// keeps its ring when the pointer slips off it.
void ThumbInteraction::set_pressed(bool value, Context<ThumbInteraction>& cx) {
  if (pressed == value)
    return;
  pressed = value;
  cx.notify();
}

ThumbRing ThumbRing::for_thumb(EntityId state, bool start, Hsla ring, Window& window, App& app) {
  const SharedString name = SharedString::from_static(slider_thumb_name(start));
  // The slider is rebuilt each frame, so the flags live in the window. The state's id in the key
  // keeps two sliders apart, the name the two thumbs of one.
  const ElementId key = ElementId::named_child(
      ElementId::named_integer(SharedString::from_static("slider-thumb-ring"), state.as_u64()), name);
  Entity<ThumbInteraction> interaction = window.use_keyed_state<ThumbInteraction>(
      key, app, [](Window&, Context<ThumbInteraction>&) { return ThumbInteraction{}; });
  const ThumbInteraction& flags = interaction.read(app);
  // Reduced to a plain number here, before `app` is handed to the spring, so `flags` is not read
  // after that call.
  const float target = flags.hovered || flags.pressed ? 1.0f : 0.0f;
  const float progress = fendrel_base::motion::spring(
      fendrel_base::motion::MotionKey::for_entity(SharedString::from_static("slider-thumb-ring"), state, name),
      theme::Theme::global(app).motion.check_spring, window, app, target);
  // A spring that overshoots must not make the border negative.
  const float shown = std::isfinite(progress) ? std::max(progress, 0.0f) : 0.0f;
  // Progress 0.5 gives alpha 0.25 and width 1.5. The width has no upper limit, so an overshoot to
  // 1.1 draws 3.3 pixels for a moment.
  return ThumbRing{std::move(interaction), ring.with_alpha(std::clamp(0.5f * shown, 0.0f, 1.0f)), 3.0f * shown};
}

// Both results are insets, so the end is measured from the far side: a range of 0.2 to 0.7 gives
// {0.2, 0.3}. A single value of 0.7 gives {0, 0.3}, or {0.7, 0} when inverted.
FillSpan fill_span(float start_fraction, float end_fraction, bool range, bool inverted) {
  const float start = slider_fraction(start_fraction);
  const float end = slider_fraction(end_fraction);
  if (inverted && !range)
    return {end, 0.0f};
  return {start, 1.0f - end};
}

// Builds from the inside out, since each part is moved into its parent: fill and thumbs into the
// bar, the bar into the track, the track into the root. The step numbers below follow the nesting,
// not the order of execution.
Stateful<Div> Slider::render(Window& window, App& app) && {
  const theme::Theme& theme = theme::Theme::global(app);
  const theme::ThemeColor& c = theme.colors;

  // 1. and 2. The state and the fill's span.
  const SliderState& state = m_state.read(app);
  const bool range = state.amount().is_span();
  // Clamped here as well as in `fill_span`, because the thumbs are placed from these values
  // directly. A single value has only the end thumb, and its fill starts at 0.
  const float start_fraction = range ? slider_fraction(state.thumb_start()) : 0.0f;
  const float end_fraction = slider_fraction(state.thumb_end());
  const FillSpan span = fill_span(start_fraction, end_fraction, range, m_inverted_fill);

  // 3. The colours and radii.
  SliderLook look;
  look.bar = m_style.background ? *m_style.background : Fill(theme.tokens.slider_background.paint);
  look.thumb = m_style.text.color ? Fill(*m_style.text.color) : Fill(theme.tokens.slider_thumb_background.paint);
  // A theme radius of exactly 0 makes everything square; any other value gives full rounding, as
  // 9999 pixels exceeds half of any usual part.
  look.radius = AbsoluteLength(theme.radius.value() == 0.0f ? px(0) : px(9999));
  const Pixels rem = window.rem_size();
  // Decided corner by corner: one the caller left unset falls back to the common radius. Rem
  // lengths are resolved to pixels here.
  auto corner = [&](const auto& given) { return AbsoluteLength(given ? given->to_pixels(rem) : look.radius.to_pixels(rem)); };
  look.bar_radii.top_left = corner(m_style.corner_radii.top_left);
  look.bar_radii.top_right = corner(m_style.corner_radii.top_right);
  look.bar_radii.bottom_right = corner(m_style.corner_radii.bottom_right);
  look.bar_radii.bottom_left = corner(m_style.corner_radii.bottom_left);

  // 4. The rings.
  std::optional<ThumbRing> start_ring;
  std::optional<ThumbRing> end_ring;
  // Without rings `slider_thumb` returns the bare base thumb, so a disabled slider runs no springs
  // and keeps no hover flags.
  if (!m_disabled) {
    if (range)
      start_ring = ThumbRing::for_thumb(m_state.entity_id(), true, c.ring, window, app);
    end_ring = ThumbRing::for_thumb(m_state.entity_id(), false, c.ring, window, app);
  }
  const bool horizontal = m_axis == Axis::Horizontal;

  // 8. The fill.
  Div fill = div();
  StyleRefinement& f = fill.style();
  // Stretched between its two insets, so no length is set along the axis.
  f.position = Position::Absolute;
  if (horizontal) {
    f.size.height = Length(relative(1.0f));
    f.inset.left = Length(relative(span.start));
    f.inset.right = Length(relative(span.end));
  } else {
    f.size.width = Length(relative(1.0f));
    f.inset.bottom = Length(relative(span.start));
    f.inset.top = Length(relative(span.end));
  }
  f.background = look.bar;
  f.corner_radii = CornersRefinement<AbsoluteLength>::all(look.radius);

  // 7. The bar, holding the fill and the thumbs (9.).
  fendrel_base::slider::SliderIndicator indicator(m_state);
  StyleRefinement& b = indicator.style();
  // Makes the bar the box against which the absolutely placed fill and thumbs measure their
  // fractions.
  b.position = Position::Relative;
  b.size.width = Length(horizontal ? relative(1.0f) : rems(0.375f));
  b.size.height = Length(horizontal ? rems(0.375f) : relative(1.0f));
  b.background = slider_faded(look.bar, 0.2f);
  b.corner_radii = look.bar_radii;
  // The fill goes in before the thumbs and the end thumb last, so that later children lie over
  // earlier ones.
  indicator.push_child(into_any_element(std::move(fill)));
  if (range)
    indicator.push_child(into_any_element(
        slider_thumb(m_state, m_axis, true, m_disabled, start_fraction, look, start_ring, window, app)));
  indicator.push_child(
      into_any_element(slider_thumb(m_state, m_axis, false, m_disabled, end_fraction, look, end_ring, window, app)));
  Stateful<Div> bar = std::move(indicator).render(window, app);
  // Captured by value, as the styling function may run after `look` is gone.
  const Fill pressed = slider_faded(look.bar, 0.4f);
  std::move(bar).active([pressed](auto s) { return std::move(s).background(pressed); });

  // 6. The track.
  fendrel_base::slider::SliderTrack track = fendrel_base::slider::SliderTrack(m_state).axis(m_axis).disabled(m_disabled);
  StyleRefinement& t = track.style();
  t.display = Display::Flex;
  t.flex_shrink = 0.0f;
  if (horizontal) {
    t.align_items = AlignItems::Center;
    t.size.width = Length(relative(1.0f));
    // Four times the bar's thickness, which leaves room for the thumb: 24 pixels around a 6-pixel
    // bar at a 16-pixel rem.
    t.size.height = Length(rems(1.5f));
  } else {
    // The flex direction is not changed for a vertical slider, so centring across the bar is a
    // matter of justification here and of alignment above.
    t.justify_content = AlignContent::Center;
    t.size.width = Length(rems(1.5f));
    t.size.height = Length(relative(1.0f));
  }
  track.push_child(into_any_element(std::move(bar)));

  // 5. The root.
  fendrel_base::slider::Slider root = fendrel_base::slider::Slider(m_state).axis(m_axis).disabled(m_disabled);
  StyleRefinement& o = root.style();
  o.flex_grow = 1.0f;
  o.flex_shrink = 1.0f;
  o.flex_basis = Length(relative(0.0f));
  o.display = Display::Flex;
  o.align_items = AlignItems::Center;
  o.justify_content = AlignContent::Center;
  // The parts inside have relative lengths, so the root must supply one; a vertical slider gets
  // 120 pixels unless the caller's style sets a height.
  if (horizontal)
    o.size.width = Length(relative(1.0f));
  else
    o.size.height = Length(px(120));
  // Comes after the defaults so that the caller wins, but before the next two lines: the caller's
  // background and text colour mean the bar and thumbs, and would otherwise also paint the root.
  o.refine(m_style);
  o.background = Fill(theme.transparent);
  o.text.color = c.foreground;
  root.push_child(into_any_element(std::move(track).render(window, app)));
  Stateful<Div> drawn = std::move(root).render(window, app);
  if (m_accessibility_label)
    drawn.interactivity().extras().aria().label = std::move(*m_accessibility_label);

  // The keyboard: the slider is a tab stop, and while it has focus the
  // arrow keys step its value (its end, for a range) as assistive
  // technology's increment and decrement do.
  if (!m_disabled) {
    // Keyed by the state's id, so focus survives the rebuilding of the slider on each frame.
    FocusHandle handle = fendrel_base::control_focus_handle(
        std::nullopt, ElementId::named_integer(SharedString::from_static("slider"), m_state.entity_id().as_u64()),
        window, app);
    // Reached by the keyboard, it shows where the keys go, as a button does.
    const bool ring = theme.focus_ring && window.focused() == std::optional<FocusId>(handle.id()) &&
                      window.last_input_modality() == InputModality::Keyboard;
    // Moves the handle away, so `ring` has to be worked out from its id beforehand.
    std::move(drawn).track_focus(std::move(handle).tab_stop(true));
    if (ring)
      drawn = styled::focus_ring(std::move(drawn), window, c.ring.with_alpha(0.5f));
    // A weak handle, so the listener does not keep the state alive; once the state is gone, keys
    // are ignored.
    std::move(drawn).on_key_down([weak = m_state.downgrade()](const KeyDownEvent& event, Window&, App& app) {
      const std::string_view key = event.keystroke.key;
      // Both pairs of arrows work on either axis.
      const bool up = key == "right" || key == "up";
      const bool down = key == "left" || key == "down";
      if ((!up && !down) || event.keystroke.modifiers.modified())
        return;
      const std::optional<Entity<SliderState>> state = weak.upgrade();
      if (!state)
        return;
      // Reached only for a key the slider acts on, so other keys and modified arrows still travel
      // on to other handlers.
      app.set_propagate_event(false);
      state->update(app, [up](SliderState& s, Context<SliderState>& cx) {
        if (up)
          s.increment(cx);
        else
          s.decrement(cx);
      });
    });
  }
  return drawn;
}

}  // namespace fendrel_component::slider
