// The `motion` view. Every motion starts at rest, so the first frame is the
// same whenever it is drawn: a spring's first call rests at its target, a
// transition's first call is idle at its target, and the enter effect plays
// only once its button asked for it.
#include "motion_view.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "fendrel/app/app.h"
#include "fendrel/elements/canvas.h"
#include "fendrel/elements/div.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "fendrel_base/button/button.h"
#include "fendrel_base/element_ext/element_ext.h"
#include "fendrel_base/motion/easing.h"
#include "fendrel_base/motion/effects.h"
#include "fendrel_base/motion/spring.h"
#include "fendrel_base/motion/transition.h"
#include "fendrel_base/reduce_motion/reduce_motion.h"
#include "fendrel_base/switch/switch.h"
#include "gallery_style.h"

namespace fendrel_base::gallery {

using namespace fendrel;
using namespace std::chrono_literals;
using motion::Easing;
using motion::TransitionStatus;

namespace {

// ---------------------------------------------------------------------------
// Measures

// A plot: one bar per sample, `k_bar_pitch` apart with a pixel between bars.
constexpr int k_samples = 24;
constexpr float k_bar_pitch = 3;
// 24 samples at 3 px make 72 px. The last bar starts at 69 and is 2 px wide, so one empty pixel
// trails it at the right.
constexpr float k_plot_width = k_samples * k_bar_pitch;
constexpr float k_plot_height = 36;

// The box's offset inside the track runs from 0 to 360 - 2 * 2 - 24 = 332;
// `spring_offset_for_press` works out that range from the drawn width.
constexpr float k_track_width = 360;
// Equal to the box plus the inner margin above and below, 24 + 2 * 2; change the three together or
// the box no longer sits evenly.
constexpr float k_track_height = 28;
constexpr float k_spring_box = 24;
constexpr float k_track_inner = 2;

// The knob travels the rail's width less its own, 200 - 16 = 184 px, so at the far end it stops
// flush with the rail.
constexpr float k_rail_width = 200;
constexpr float k_knob = 16;

constexpr float k_enter_box = 24;

// Under-damped, so the box overshoots a little and settles.
constexpr motion::SpringMotion k_spring{.period = 450ms, .damping_ratio = 0.55f, .rest_epsilon = 0.01f};

// Absolutely placed at (left, top) inside its parent.
Div placed_at(Div element, float left, float top) {
  // Only position, left and top are written, so the caller still chooses the size and look, before
  // or after this call.
  element.style().position = Position::Absolute;
  element.style().inset.left = px_length(left);
  element.style().inset.top = px_length(top);
  return element;
}

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// a status is added. The views refer to string literals and never dangle.
std::string_view status_text(TransitionStatus status) {
  switch (status) {
    case TransitionStatus::Idle:
      return "idle";
    case TransitionStatus::Delayed:
      return "delayed";
    case TransitionStatus::Running:
      return "running";
    case TransitionStatus::Finished:
      return "finished";
  }
  // Reached only by a value outside the four enumerators.
  return "idle";
}

// ---------------------------------------------------------------------------
// Easing plots

struct Curve {
  // A bare pointer that is not owned; the text must outlive the curve, which the literals in
  // `plotted_curves` do.
  const char* label;
  Easing easing;
};

// The order here is the order on screen, since `plots` fills its lines from the front: the first
// five curves on the upper line, the other five on the lower.
std::vector<Curve> plotted_curves() {
  // The step count and the points are within what those curves accept.
  return {
      {"linear", Easing::linear()},
      {"ease", Easing::ease()},
      {"ease-in", Easing::ease_in()},
      {"ease-out", Easing::ease_out()},
      {"ease-in-out", Easing::ease_in_out()},
      // Its control points overshoot; the curve stops at 1.
      {"cubic-bezier", Easing::cubic_bezier(0.34f, 1.56f, 0.64f, 1)},
      {"steps(4)", MUST(Easing::steps(4, motion::StepPosition::JumpEnd))},
      {"points", MUST(Easing::points({{0, 0}, {0.3f, 0.6f}, {0.6f, 0.4f}, {1, 1}}))},
      {"out cubic", Easing::custom(&motion::ease_out_cubic)},
      {"in-out cubic", Easing::custom(&motion::ease_in_out_cubic)},
  };
}

// The curve as bars on whole pixels, from progress 0 at the left to 1 at
// the right; values beyond [0, 1] stop at the plot's edges.
Div easing_plot(const Curve& curve) {
  // The first callback has nothing to prepare, hence the `NoState` handed to the second, which
  // paints. The easing is captured by value because painting happens after this function has
  // returned and `curve` is only a reference.
  auto plot = canvas([](Bounds<Pixels>, Window&, App&) {},
                     [easing = curve.easing](Bounds<Pixels> bounds, NoState&, Window& window, App&) {
                       for (int i = 0; i < k_samples; ++i) {
                         // Dividing by one less than the count puts the first bar at exactly 0 and
                         // the last at 23 / 23 = 1, so both ends of the curve are shown.
                         const float progress = static_cast<float>(i) / (k_samples - 1);
                         // Without the clamp an overshooting curve would paint above the plot, and
                         // a negative value would give a bar of negative height.
                         const float value = std::clamp(easing.sample(progress), 0.0f, 1.0f);
                         // Whole pixels keep the bars' tops sharp: a value of 0.5 gives 18 px, and
                         // 0.01 gives 0.36, which rounds to no bar at all.
                         const float height = std::round(value * k_plot_height);
                         // Written as a negation so that a NaN height is skipped along with zero.
                         // The first quarter of `steps(4)` is 0 and leaves such a gap at the left.
                         if (!(height > 0))
                           continue;
                         // y grows downwards, so a bar starts at the plot's height less its own
                         // and all bars stand on the lower edge: a height of 18 starts 18 px down.
                         const Bounds<Pixels> bar{
                             {bounds.origin.x + px(static_cast<float>(i) * k_bar_pitch),
                              bounds.origin.y + px(k_plot_height - height)},
                             {px(k_bar_pitch - 1), px(height)}};
                         window.paint_quad({bar, {}, solid_background(k_accent), {}, {}, BorderStyle::Solid});
                       }
                     })
                  .size(sized(k_plot_width, k_plot_height))
                  .background(Fill(k_surface));
  return div()
      .display(Display::Flex)
      .flex_direction(FlexDirection::Column)
      .gap(DefiniteLength(px(3)))
      .child(std::move(plot))
      .child(caption(curve.label, k_muted, 11));
}

// ---------------------------------------------------------------------------
// The view

// The box's middle under the pointer, kept inside the track.
float spring_offset_for_press(const Bounds<Pixels>& track, float x) {
  // How far the box can move: the drawn width less both margins and the box, 332 px for a 360 px
  // track.
  const float room = track.size.width.value() - 2 * k_track_inner - k_spring_box;
  // Half the box is taken off so that its middle, not its left edge, meets the pointer. With the
  // track at x = 10, a press at 190 gives 190 - 10 - 2 - 12 = 166, the middle of the 332 px range.
  const float wanted = x - track.origin.x.value() - k_track_inner - k_spring_box / 2;
  // `std::clamp` needs its upper bound to be no less than its lower one, and it lets a NaN
  // through; either case rests the box at the start instead of reaching the spring as a target.
  if (!(room > 0) || !std::isfinite(wanted))
    return 0;
  return std::clamp(wanted, 0.0f, room);
}

// Returns the button without a click handler; callers chain `on_click` onto it. The accessible
// label is separate because the visible word alone, such as "Toggle", does not say what it acts
// on.
button::Button motion_button(ElementId id, const char* label, const char* a11y_label) {
  button::Button built = button::button(std::move(id))
                             .accessibility_label(SharedString::from_static(a11y_label))
                             .display(Display::Flex)
                             .align_items(AlignItems::Center)
                             .justify_content(AlignContent::Center)
                             .size(sized(84, 28))
                             .background(Fill(k_surface))
                             .text(text_of(k_ink))
                             .hover([](StyleBuilder&& s) { return std::move(s).background(Fill(k_hover)); });
  return with_focus_ring(std::move(built), 6).child(label);
}

// The view only reads the model while rendering. Handlers change the model and notify, and the
// next render passes the new targets to the motions, which work out the positions in between.
struct MotionView {
  Entity<MotionModel> model;
  // Filled once at construction and not changed afterwards, so each render plots the same curves.
  std::vector<Curve> curves;

  // `m` refers into the model and is good for this render only. The row builders may read it, but
  // a handler that runs later must hold the entity instead.
  Div render(Window& window, Context<MotionView>& cx) {
    const MotionModel& m = model.read(cx);
    // Read from the application on each render rather than stored in the model, so there is no
    // second copy of the flag to keep in step.
    const bool reduced = cx.app().reduced_motion();
    return view_page()
        .child(row("Easing", plots()))
        .child(row("Spring", spring_track(m, window, cx)))
        .child(row("Transition", transition(m, window, cx)))
        .child(row("Enter", enter(m)))
        .child(div().display(Display::Flex).child(reduced_motion_switch(reduced)));
  }

  // The user's own setting of the flag, as the desktop's settings page
  // writes it; its label reads the flag back, so it shows what every motion
  // above obeys.
  static switch_::Switch reduced_motion_switch(bool reduced) {
    // The track's id is derived from the switch's own, so the two stay distinct yet tied together.
    const ElementId id("reduce-motion");
    switch_::SwitchTrack track =
        switch_track_of(ElementId::named_child(id, SharedString::from_static("track")), reduced);
    // `checked` takes the flag as it stands and a change only asks for a new value. What is shown
    // therefore follows the application's flag, not a state kept here.
    switch_::Switch built = switch_::switch_(id)
                                .checked(reduced)
                                .accessibility_label(SharedString::from_static("Reduce motion"))
                                .display(Display::Flex)
                                .align_items(AlignItems::Center)
                                .gap(DefiniteLength(px(8)))
                                .padding(DefiniteLength(px(2)))
                                .hover([](StyleBuilder&& s) { return std::move(s).background(Fill(k_hover)); })
                                .on_change([](bool requested, const ClickEvent&, Window&, App& app) {
                                  reduce_motion::set_user_reduce_motion(requested, app);
                                });
    return with_focus_ring(std::move(built), 12)
        .child(std::move(track))
        .child(caption(reduced ? "Reduced motion: on" : "Reduced motion: off", k_ink));
  }

  Div plots() const {
    Div column = div().display(Display::Flex).flex_direction(FlexDirection::Column).gap(DefiniteLength(px(8)));
    // Half the curves, rounded up, which gives at most two lines: 10 curves make 5 and 5, 9 make 5
    // and 4. With no curves this is 0, but then the loop below, which would not advance by 0, is
    // not entered.
    const std::size_t per_row = (curves.size() + 1) / 2;
    for (std::size_t first = 0; first < curves.size(); first += per_row) {
      Div line = div().display(Display::Flex).gap(DefiniteLength(px(12)));
      // The bound is cut to the number of curves, since the second line may be shorter than the
      // first.
      for (std::size_t i = first; i < std::min(curves.size(), first + per_row); ++i)
        line.push_child(into_any_element(easing_plot(curves[i])));
      column.push_child(into_any_element(std::move(line)));
    }
    return div().child(std::move(column));
  }

  // --- Spring

  // A press anywhere on the track sends the box there; the box's offset
  // follows a spring, so a press while it moves bends its path.
  Div spring_track(const MotionModel& m, Window& window, App& app) {
    // The spring's state is found again by its key, so the key must stay the same from render to
    // render. The call takes the target and returns the offset for this frame, which is not yet
    // the target while the box moves.
    const Pixels left = motion::spring(motion::MotionKey(ElementId("spring-box"), SharedString::from_static("left")),
                                       k_spring, window, app, px(m.spring_target));
    // Offsets are counted from inside the margin, so it is added back here: an offset of 0 draws
    // at 2, and 332 draws at 334 with the right edge at 358, 2 px short of the track's end.
    Div box = placed_at(div(), k_track_inner + left.value(), k_track_inner)
                  .size(sized(k_spring_box, k_spring_box))
                  .corner_radii(AbsoluteLength(px(6)))
                  .background(Fill(k_accent));
    // The box announces where it is now, while the track below announces where it is heading; the
    // two agree once the spring has settled.
    Div labelled_box = std::move(box)
                                     .id("spring-box")
                                     .role(A11yRole::Image)
                                     .aria_label(SharedString::from_static("Spring box"))
                                     .aria_value(SharedString(fmt::format("{:.0f} px", left.value())));
    // The handlers run after this render, so they keep a handle to the model and not the reference
    // `m`.
    const Entity<MotionModel> owner = model;
    Div track = div()
                              .size(sized(k_track_width, k_track_height))
                              .corner_radii(AbsoluteLength(px(8)))
                              .background(Fill(k_rail))
                              .id("spring-track")
                              .role(A11yRole::Group)
                              .aria_label(SharedString::from_static("Spring track"))
                              .aria_value(SharedString(fmt::format("target {:.0f} px", m.spring_target)))
                              .on_mouse_down(MouseButton::Left,
                                             [owner](const MouseDownEvent& event, Window&, App& app) {
                                               owner.update(app, [&](MotionModel& m, Context<MotionModel>& cx) {
                                                 // Before the first prepaint there is nothing to map
                                                 // the press against, so it is dropped and no redraw
                                                 // is asked for.
                                                 if (!m.track_bounds)
                                                   return;
                                                 m.spring_target =
                                                     spring_offset_for_press(*m.track_bounds, event.position.x.value());
                                                 // The redraw is what hands the new target to the
                                                 // spring.
                                                 cx.notify();
                                               });
                                             })
                              .child(std::move(labelled_box));
    // Presses map against where the track was last drawn; storing that asks
    // for no new frame.
    track = element_ext::on_prepaint(std::move(track), [owner](Bounds<Pixels> bounds, Window&, App& app) {
      owner.update(app, [&](MotionModel& m, Context<MotionModel>&) { m.track_bounds = bounds; });
    });
    Div content = div();
    content.push_child(into_any_element(std::move(track)));
    content.push_child(into_any_element(caption("click the track")));
    return content;
  }

  // --- Transition

  // The button flips the knob's target; flipped mid-way, the knob runs back
  // in the share of the duration it had covered.
  Div transition(const MotionModel& m, Window& window, App& app) {
    // Built afresh on each render with the same values; the progress is not in it but is found
    // through the key passed with it.
    const motion::Transition k_transition{{}, 600ms, Easing::ease_in_out()};
    // `at` runs between the two targets and places the knob. `status` only feeds the announced
    // value and the caption.
    const auto [at, status] = motion::transition_with_status(
        motion::MotionKey(ElementId("transition-knob"), SharedString::from_static("left")), k_transition, window, app,
        m.transition_target);
    const Entity<MotionModel> owner = model;
    // The line is 4 px high and starts at 16 / 2 - 2 = 6, which centres it on the knob. The knob's
    // left is `at` times 184, so 0.25 puts it at 46 and 1 at 184.
    Div rail = div()
                   .size(sized(k_rail_width, k_knob))
                   .child(placed_at(div(), 0, k_knob / 2 - 2)
                              .size(sized(k_rail_width, 4))
                              .corner_radii(AbsoluteLength(px(2)))
                              .background(Fill(k_rail)))
                   .child(placed_at(div(), at * (k_rail_width - k_knob), 0)
                              .size(sized(k_knob, k_knob))
                              .corner_radii(AbsoluteLength(px(k_knob / 2)))
                              .border_widths(AbsoluteLength(px(2)))
                              .border_color(k_accent)
                              .background(Fill(k_surface)));
    Div content = div();
    content.push_child(
        into_any_element(motion_button("transition-toggle", "Toggle", "Toggle transition")
                             .on_click([owner](const ClickEvent&, Window&, App& app) {
                               owner.update(app, [](MotionModel& m, Context<MotionModel>& cx) {
                                 // Decided by the target, not by where the knob is, so a press
                                 // mid-way turns it back. The target is only ever 0 or 1;
                                 // comparing with 0.5 avoids an exact test on a float.
                                 m.transition_target = m.transition_target > 0.5f ? 0.0f : 1.0f;
                                 cx.notify();
                               });
                             })));
    content.push_child(into_any_element(std::move(rail)
                                            .id("transition-rail")
                                            .role(A11yRole::Group)
                                            .aria_label(SharedString::from_static("Transition"))
                                            .aria_value(SharedString(std::string(status_text(status))))));
    // Two decimals make progress readable while it runs; a knob halfway along reads 0.50 after the
    // status.
    content.push_child(into_any_element(caption(fmt::format("{} \u00b7 {:.2f}", status_text(status), at))));
    return content;
  }

  // --- Enter effect

  // Each replay keys a new play, so the effect starts over instead of
  // continuing the finished one.
  Div enter(const MotionModel& m) {
    Div box = div()
                  .size(sized(k_enter_box, k_enter_box))
                  .corner_radii(AbsoluteLength(px(6)))
                  .background(Fill(k_warm));
    // With no play asked for, the box goes in bare and no effect exists to start on the first
    // frame. Otherwise it is wrapped to slide from 12 px left of its place and fade from 0 to 1
    // within 300 ms, under an id that holds the play count.
    AnyElement shown =
        m.enter_plays == 0
            ? into_any_element(std::move(box))
            : into_any_element(motion::EffectTransition(300ms, &motion::ease_out_cubic)
                                   .effect({motion::TransitionEffect::Kind::OffsetLeft, -12, 0})
                                   .effect({motion::TransitionEffect::Kind::Opacity, 0, 1})
                                   .apply(std::move(box), ElementId::named_integer(
                                                              SharedString::from_static("enter"), m.enter_plays)));
    const Entity<MotionModel> owner = model;
    // Room on the left for the box to slide in from.
    Div stage = div().size(sized(60, k_enter_box));
    // At rest the box starts at 18 px, and the effect begins 12 px to its left, at 6, still inside
    // the 60 px stage.
    stage.style().padding.left = DefiniteLength(px(18));
    stage.push_child(std::move(shown));
    Div announced = std::move(stage)
                        .id("enter-stage")
                        .role(A11yRole::Group)
                        .aria_label(SharedString::from_static("Enter effect"))
                        .aria_value(SharedString(fmt::format("plays: {}", m.enter_plays)));
    Div content = div();
    content.push_child(into_any_element(motion_button("enter-replay", "Replay", "Replay enter effect")
                                            .on_click([owner](const ClickEvent&, Window&, App& app) {
                                              owner.update(app, [](MotionModel& m, Context<MotionModel>& cx) {
                                                // The count is part of the effect's id, so raising
                                                // it gives the next render a new key. A press during
                                                // a play therefore starts over from the left.
                                                ++m.enter_plays;
                                                cx.notify();
                                              });
                                            })));
    content.push_child(into_any_element(std::move(announced)));
    content.push_child(into_any_element(caption(fmt::format("plays: {}", m.enter_plays))));
    return content;
  }
};

}  // namespace

// The model is made first because the view is built around its handle. Its default values are the
// resting state: both targets at 0, no plays and no track bounds.
AnyView make_motion_view(App& app) {
  Entity<MotionModel> model = app.new_entity<MotionModel>([](Context<MotionModel>&) { return MotionModel{}; });
  // The builder captures the local handle by reference and moves it into the view, which then
  // keeps the model alive together with the handlers that copy the handle.
  return AnyView(app.new_entity<MotionView>(
      [&](Context<MotionView>&) { return MotionView{std::move(model), plotted_curves()}; }));
}

}  // namespace fendrel_base::gallery
