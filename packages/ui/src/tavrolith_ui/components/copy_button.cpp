// The copy button and the outer-panel button looks.
#include "tavrolith_ui/components/copy_button.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "fendrel/a11y/a11y_node.h"
#include "fendrel/app/async_context.h"
#include "fendrel/elements/div.h"
#include "fendrel/platform/platform.h"
#include "fendrel/window/window.h"

namespace tavrolith_ui::components {

using namespace fendrel;
using fendrel_component::button::ButtonCustomVariant;

namespace {

// Clears the copy that `at` recorded, whatever copied since: every click
// starts one of these and the first to finish ends the check.
Task<void> copy_reset(WeakEntity<CopiedState> weak, AsyncApp async) {
  // The task holds only a weak handle, so a pending 1.5 s wait does not keep the state alive by
  // itself.
  Task<void> wait = async.background_executor().timer(k_copied_for);
  co_await std::move(wait);
  base::Result<void> cleared = async.update_entity(weak, [](CopiedState& state, Context<CopiedState>& cx) {
    state.at.reset();
    cx.notify();
  });
  // The update can fail when the state has gone before the timer ends; nothing is left to clear
  // then, so the result is dropped on purpose.
  static_cast<void>(cleared);
}

}  // namespace

// A cubic ease-out in p, the share of the pop that has passed. At p = 0 the curve y is 0 and the
// scale 0.6; at p = 0.5 (0.11 s) y is about 1.088 and the scale about 1.035, past full size; from
// p = 1 on it stays at exactly 1.
float copy_pop_scale(float seconds) {
  const float p = seconds > 0 ? std::min(seconds / k_copy_pop_seconds, 1.0f) : 0.0f;
  const float x = p - 1;
  const float y = 1 + 2.70158f * x * x * x + 1.70158f * x * x;
  return 0.6f + 0.4f * y;
}

Button CopyButton::render(Window& window, App& app) && {
  // The window holds the state because this object lasts one frame. The key must therefore stay
  // the same from frame to frame, or the check is lost on the next render.
  const Entity<CopiedState> state = window.use_keyed_state<CopiedState>(
      ElementId(SharedString(std::string(key) + "-copied")), app,
      [](Window&, Context<CopiedState>&) { return CopiedState{}; });
  const std::optional<Instant> at = state.read(app).at;
  Icon shown = icon(at ? Symbol::Check : Symbol::Copy);
  float edge = 17;
  if (icon_size) {
    // A size that is not finite or not above zero counts as 0. With no size given, 17 goes to the
    // button alone and the icon's own style stays untouched.
    edge = std::isfinite(*icon_size) && *icon_size > 0 ? *icon_size : 0;
    shown.style().size = SizeRefinement<Length>{Length(px(edge)), Length(px(edge))};
  }
  button = auto(std::move(button)).icon_size(fendrel_component::styled::ComponentSize::custom(px(edge)));
  // Under reduced motion the check appears at full size and asks for no frames. Otherwise frames
  // are requested only during the 0.22 s pop; the later return to the copy icon comes from the
  // notify in copy_reset.
  if (at && !app.reduced_motion()) {
    const float seconds = std::chrono::duration<float>(app.background_executor().now() - *at).count();
    const float scale = copy_pop_scale(seconds);
    SvgTransformation pop;
    pop.scale = {scale, scale};
    shown = auto(std::move(shown)).transform(pop);
    if (!(seconds >= k_copy_pop_seconds))
      window.request_animation_frame();
  }
  if (at) {
    // A reader hears each copy: a note that appears with it, one pixel
    // that paints nothing, named anew for every copy.
    Div note = div();
    // Absolute position keeps the note from taking a place beside the icon in the button's layout.
    note.style().position = Position::Absolute;
    note.style().inset.top = note.style().inset.left = Length(px(0));
    note.style().size = SizeRefinement<Length>{Length(px(1)), Length(px(1))};
    button = auto(std::move(button))
                 .child(std::move(note)
                            .role(A11yRole::Alert)
                            .aria_label(SharedString::from_static("Copied"))
                            .id(ElementId(SharedString(std::string(key) + "-copied-" +
                                                       std::to_string(at->time_since_epoch().count())))));
  }
  // The handler takes its own state handle and text, since it runs after this object is gone.
  return std::move(button).icon(std::move(shown)).on_click([state, copied = text](const ClickEvent&, Window&, App& app) {
    app.platform()->write_to_clipboard(ClipboardItem::new_string(std::string(copied)));
    app.update_entity(state, [&](CopiedState& s, Context<CopiedState>& cx) {
      s.at = app.background_executor().now();
      cx.notify();
    });
    app.spawn([weak = state.downgrade()](AsyncApp& async) { return copy_reset(weak, async); }).detach();
  });
}

namespace outer_button {

namespace {

// All four colours have one type, so a swapped pair would still compile; the order here is
// background, text, hover, pressed.
Button outer_custom(Button button, Hsla color, Hsla foreground, Hsla hover, Hsla active) {
  return std::move(button).custom(ButtonCustomVariant{color, foreground, hover, active, false});
}

}  // namespace

Button on_well(Button button, const App& app) {
  const theme::Palette& p = app.global<theme::Palette>();
  if (!p.outer_ink)
    return button;
  return outer_custom(std::move(button), Hsla::transparent_black(), p.text, p.card, p.card);
}

Button on_outer(Button button, const App& app) {
  const theme::Palette& p = app.global<theme::Palette>();
  if (!p.outer_ink)
    return button;
  const theme::Palette o = p.on_outer();
  // On dark palettes hover is the pressed colour at half its alpha, so 0.12 becomes 0.06; on light
  // ones the two are the same.
  const Hsla hover = o.dark ? o.active.with_alpha(o.active.a / 2) : o.active;
  return outer_custom(std::move(button), Hsla::transparent_black(), o.text, hover, o.active);
}

Button primary_on_outer(Button button, bool active, const App& app) {
  const theme::Palette& p = app.global<theme::Palette>();
  if (!p.outer_ink)
    return button;
  const theme::Palette o = p.on_outer();
  // Both states share this variant. The style written afterwards tells them apart, so it has to
  // follow the call.
  Button out = outer_custom(std::move(button), o.primary, o.on_primary, o.primary_hover, o.primary_hover);
  if (active)
    out.style().background = Fill(o.primary);
  else
    out.style().text.color = o.muted.with_alpha(o.muted.a / 2);
  return out;
}

}  // namespace outer_button

}  // namespace tavrolith_ui::components
