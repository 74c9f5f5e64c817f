// Attaching managed tooltips to the base controls, the text tooltip they
// build, the immediate hide on a press, and the overlay's renderer with its
// enter and slide transitions.
#include "fendrel_component/tooltip/managed.h"

#include <cmath>

#include "fendrel/app/app.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "fendrel_base/element_ext/element_ext.h"
#include "fendrel_base/motion/easing.h"
#include "fendrel_base/motion/effects.h"
#include "fendrel_component/root/window_state.h"
#include "fendrel_component/tooltip/tooltip.h"

namespace fendrel_component::tooltip {

using namespace fendrel;
using fendrel_base::motion::EffectTransition;
using fendrel_base::motion::TransitionEffect;
using fendrel_base::positioner::PositionerSide;
using fendrel_base::tooltip::TooltipOverlay;
using fendrel_base::tooltip::TooltipRequest;
using fendrel_base::tooltip::TooltipTransition;

namespace {

using ManagedHover = std::shared_ptr<std::function<void(bool, Window&, App&)>>;

// Rows of controls lie at least this far apart; closer anchors slide.
constexpr float k_managed_same_row = 10.0f;

// The window's element state behind `managed_tooltip_keep`.
struct ManagedTooltipKeep {
  // The value is never read. What counts is how long the allocation lives, since a tooltip request
  // carries only a weak reference to it.
  std::shared_ptr<const int> token = std::make_shared<const int>(0);
};

// In place: a control is a large record, and every move of it copies its
// styles, so the attaching never moves it.
template <class Control>
void managed_attach(Control& control, std::optional<PositionerSide> side, TooltipBuilder content,
                    std::shared_ptr<const void> keep) {
  // Shared because the hover listener and the requests it makes run after this call has returned;
  // they all use this one builder.
  auto build = std::make_shared<const TooltipBuilder>(std::move(content));
  // The control's bounds as the latest frame painted them.
  auto anchor = std::make_shared<Bounds<Pixels>>();
  // Show and hide requests both carry this id, so the overlay can tell which control a hide comes
  // from.
  const ElementId owner = control.element_id();
  // Taken out before `on_hover` below installs the tooltip's listener, which then calls it first.
  // Without this the control's own hover callback would have no caller.
  const ManagedHover own = control.take_hover_listener();
  // Weak, because the listener would otherwise keep the token alive by itself and the token could
  // never expire. An empty optional means that no token was given, which differs from a token that
  // has gone.
  std::optional<std::weak_ptr<const void>> alive;
  if (keep)
    alive = std::weak_ptr<const void>(keep);

  // The probe writes the box at prepaint, after this function has returned, and the listener reads
  // it when a hover comes. Both therefore hold the same shared `anchor`, which is still a default
  // box at this point.
  control.push_child(into_any_element(
      fendrel_base::element_ext::prepaint_probe([anchor](Bounds<Pixels> bounds, Window&, App&) { *anchor = bounds; })));

  // The casts here and below only select the rvalue setters. Their results are dropped, so the
  // attaching relies on the setters changing `control` where it stands. Captures are by value
  // because the locals are gone when the listener runs.
  std::move(control).on_hover([build, anchor, owner, own, side, alive](bool hovered, Window& window, App& app) {
    // The control's own callback keeps running beside the tooltip's.
    if (own && *own)
      (*own)(hovered, window, app);
    // Looked up at each hover change, after the control's own callback, so that callback runs even
    // in a window that has no overlay.
    std::optional<Entity<TooltipOverlay>> overlay = root::WindowState::tooltip_overlay(window, app);
    if (!overlay)
      return;
    if (!hovered) {
      overlay->update(app, [&](TooltipOverlay& kept, Context<TooltipOverlay>& cx) {
        kept.request_hide(window, cx, owner);
      });
      return;
    }
    TooltipRequest request;
    // Holds the builder alone, not the control, so the view can still be made when the control of
    // this frame no longer exists.
    request.build = std::make_shared<const fendrel_base::tooltip::TooltipBuild>(
        [build](Window& window, App& app) { return (*build)(window, app); });
    // Copied now: a request that is still waiting keeps the box the control had when the hover
    // began, even if a later frame paints it elsewhere.
    request.anchor = *anchor;
    request.placement = side;
    request.owner = owner;
    request.alive = alive;
    overlay->update(app, [&](TooltipOverlay& kept, Context<TooltipOverlay>& cx) {
      kept.request_show(std::move(request), window, cx);
    });
  });

  // Only these two buttons are listened to; a middle press does not hide the tooltip from here.
  std::move(control).on_mouse_down(MouseButton::Left, &hide_managed_tooltip);
  std::move(control).on_mouse_down(MouseButton::Right, &hide_managed_tooltip);
}

}  // namespace

void attach_managed_tooltip(fendrel_base::button::Button& control, std::optional<PositionerSide> side,
                            TooltipBuilder content, std::shared_ptr<const void> keep) {
  managed_attach(control, side, std::move(content), std::move(keep));
}

fendrel_base::button::Button managed_tooltip_with_side(fendrel_base::button::Button control,
                                                       std::optional<PositionerSide> side, TooltipBuilder content, std::shared_ptr<const void> keep) {
  managed_attach(control, side, std::move(content), std::move(keep));
  return control;
}

fendrel_base::checkbox::Checkbox managed_tooltip_with_side(fendrel_base::checkbox::Checkbox control,
                                                           std::optional<PositionerSide> side,
                                                           TooltipBuilder content, std::shared_ptr<const void> keep) {
  managed_attach(control, side, std::move(content), std::move(keep));
  return control;
}

fendrel_base::switch_::SwitchTrack managed_tooltip_with_side(fendrel_base::switch_::SwitchTrack control,
                                                             std::optional<PositionerSide> side,
                                                             TooltipBuilder content, std::shared_ptr<const void> keep) {
  managed_attach(control, side, std::move(content), std::move(keep));
  return control;
}

std::shared_ptr<const void> managed_tooltip_keep(const ElementId& id, Window& window, App& app) {
  // The initialiser runs only when `id` has no state yet, so later renders that still find the
  // state get the same token. The returned pointer shares its count; a caller that stores it for
  // longer would keep the token from expiring.
  Entity<ManagedTooltipKeep> kept = window.use_keyed_state<ManagedTooltipKeep>(
      id, app, [](Window&, Context<ManagedTooltipKeep>&) { return ManagedTooltipKeep{}; });
  return app.read_entity(kept).token;
}

TooltipBuilder text_tooltip(SharedString text, std::optional<TooltipAction> action) {
  return [text = std::move(text), action = std::move(action)](Window& window, App& app) {
    Tooltip tip(text);
    // Both the record and its pointer are checked, so a record with a null action gives the text
    // alone. The `auto(...)` makes a temporary for the setter to return a reference to; without it
    // the assignment would move `tip` onto itself.
    if (action && action->action)
      tip = auto(std::move(tip)).action(action->action, action->context);
    return std::move(tip).build(window, app);
  };
}

void hide_managed_tooltip(const MouseDownEvent&, Window& window, App& app) {
  std::optional<Entity<TooltipOverlay>> overlay = root::WindowState::tooltip_overlay(window, app);
  if (!overlay)
    return;
  // Names no owner, unlike the hide request of the hover listener: a press on any attached control
  // drops the window's tooltip, whichever control it belongs to.
  overlay->update(app, [](TooltipOverlay& kept, Context<TooltipOverlay>& cx) { kept.hide(cx); });
}

// The overlay's positioner places its child by the child's laid-out box,
// which includes a relative offset: the moving div goes in a still one, so
// the place is the settled one and the offset moves the tooltip from it.
template <class E>
AnyElement managed_settled_box(E moving) {
  return into_any_element(div().child(std::move(moving)));
}

AnyElement render_tooltip(AnyView view, const TooltipTransition& transition, Window&, App&) {
  Div frame = div();
  frame.push_child(into_any_element(std::move(view)));
  if (const TooltipTransition::Move* move = transition.as_move()) {
    // Compares top edges: tops at 50 and 58 give 8 and slide, while a difference of exactly 10
    // already counts as another row. The test below is negated so that a NaN, which fails every
    // comparison, also ends without a slide.
    const float dy = move->to.origin.y.value() - move->from.origin.y.value();
    // Centres rather than left edges, so that controls of unequal width are compared by their
    // middles.
    const float to_centre = move->to.origin.x.value() + move->to.size.width.value() / 2;
    const float from_centre = move->from.origin.x.value() + move->from.size.width.value() / 2;
    const float dx = to_centre - from_centre;
    // Another row, or anchors that cannot be compared: no slide.
    if (!(std::fabs(dy) < k_managed_same_row) || !std::isfinite(dx))
      return into_any_element(std::move(frame));
    // The tooltip is laid out at its new place and starts displaced by `-dx`. An old anchor at x
    // 100, 40 wide, has its centre at 120; a new one at x 160, 60 wide, at 190. So `dx` is 70 and
    // the offset runs from -70 to 0. The revision in the id gives each transition an animation of
    // its own, where a fixed id would find the earlier one already finished.
    return managed_settled_box(
        EffectTransition(std::chrono::milliseconds(200), &fendrel_base::motion::ease_in_out_cubic)
            .effect(TransitionEffect{TransitionEffect::Kind::OffsetLeft, -dx, 0.0f})
            .keep_motion()
            .apply(std::move(frame), ElementId::named_integer(SharedString::from_static("tooltip-slide"),
                                                              transition.revision())));
  }
  // Reached when the transition is not a move. Both effects share the 150 ms: the frame starts 4
  // px below its place at opacity 0 and ends in place at opacity 1.
  return managed_settled_box(
      EffectTransition(std::chrono::milliseconds(150), &fendrel_base::motion::ease_out_cubic)
          .effect(TransitionEffect{TransitionEffect::Kind::OffsetTop, 4.0f, 0.0f})
          .effect(TransitionEffect{TransitionEffect::Kind::Opacity, 0.0f, 1.0f})
          .keep_motion()
          .apply(std::move(frame),
                 ElementId::named_integer(SharedString::from_static("tooltip-enter"), transition.revision())));
}

fendrel_base::tooltip::TooltipRenderer tooltip_renderer() {
  return std::make_shared<const std::function<AnyElement(AnyView, const TooltipTransition&, Window&, App&)>>(
      &render_tooltip);
}

}  // namespace fendrel_component::tooltip
