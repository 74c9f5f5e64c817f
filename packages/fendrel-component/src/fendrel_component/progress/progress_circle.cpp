#include "fendrel_component/progress/progress_circle.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

#include "fendrel/elements/animation.h"
#include "fendrel/elements/div.h"
#include "fendrel_base/motion/transition.h"
#include "fendrel_base/plot/shape/arc.h"
#include "fendrel_base/progress/progress.h"
#include "fendrel_component/theme/theme.h"

namespace fendrel_component::progress {

using namespace fendrel;

namespace {

constexpr float k_ring_turn = 2.0f * std::numbers::pi_v<float>;

float ring_quad_ease(float u) { return u < 0.5f ? 2.0f * u * u : 1.0f - (2.0f - 2.0f * u) * (2.0f - 2.0f * u) / 2.0f; }

AbsoluteLength ring_edge(ComponentSize size) {
  switch (size.kind()) {
    case ComponentSize::Kind::Custom:
      return size.custom_length() * 0.75f;
    case ComponentSize::Kind::XSmall:
      return rems(0.5f);
    case ComponentSize::Kind::Small:
      return rems(0.75f);
    case ComponentSize::Kind::Medium:
      return rems(1.0f);
    case ComponentSize::Kind::Large:
      return rems(1.25f);
  }
  return rems(1.0f);
}

// Computed by the ring canvas before painting.
struct RingPrepaint {
  Bounds<Pixels> bounds;
  float start = 0;
  float end = 0;
  RingGeometry ring;
};

}  // namespace

RingGeometry ring_geometry(Bounds<Pixels> bounds) {
  const float width = std::max(bounds.size.width.value(), 0.0f);
  const float height = std::max(bounds.size.height.value(), 0.0f);
  RingGeometry ring;
  ring.stroke = std::min(0.15f * width, 5.0f);
  ring.outer_radius = std::min(width, height) / 2.0f;
  ring.inner_radius = std::max(ring.outer_radius - ring.stroke, 0.0f);
  return ring;
}

ArcValues loading_arc(float t) {
  const float u = std::isfinite(t) ? std::clamp(t, 0.0f, 1.0f) : 0.0f;
  return {100.0f * ring_quad_ease(std::clamp(2.0f * u - 1.0f, 0.0f, 1.0f)), 100.0f * ring_quad_ease(u)};
}

float ring_value(float value) { return std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 100.0f); }

AnyElement ProgressCircle::render_circle(Hsla color, float start, float end) {
  auto ring = canvas(
      [start, end](Bounds<Pixels> bounds, Window&, App&) { return RingPrepaint{bounds, start, end, ring_geometry(bounds)}; },
      [color](Bounds<Pixels>, RingPrepaint& state, Window& window, App&) {
        const fendrel_base::plot::shape::Arc arc{state.ring.inner_radius, state.ring.outer_radius};
        arc.paint_sector(0, k_ring_turn, 0, color.with_alpha(color.a * 0.2f), state.bounds, window);
        if (state.end > 0)
          arc.paint_sector(state.start / 100.0f * k_ring_turn, state.end / 100.0f * k_ring_turn, 0, color,
                           state.bounds, window);
      });
  ring.style().position = Position::Absolute;
  ring.style().size.width = Length(relative(1.0f));
  ring.style().size.height = Length(relative(1.0f));
  return into_any_element(std::move(ring));
}

AnyElement ProgressCircle::render(Window& window, App& app) && {
  const theme::Theme& theme = theme::Theme::global(app);
  const float target = ring_value(m_value);
  fendrel_base::motion::Transition glide;
  glide.duration = theme.motion.normal;
  glide.easing = theme.motion.ease_emphasis;
  const float shown = ring_value(
      fendrel_base::motion::transition_with_status(fendrel_base::motion::MotionKey(m_id, SharedString::from_static("value")),
                                                   glide, window, app, target)
          .first);
  const Hsla color = m_color.value_or(theme.colors.progress_bar_background);

  fendrel_base::progress::Progress base = fendrel_base::progress::progress(m_id).value(target).indeterminate(m_loading);
  if (m_label)
    base = auto(std::move(base)).accessibility_label(*m_label);
  StyleRefinement& style = base.style();
  style.display = Display::Flex;
  style.align_items = AlignItems::Center;
  style.justify_content = AlignContent::Center;
  style.text.line_height = DefiniteLength(relative(1.0f));
  const Length edge(ring_edge(m_size));
  style.size.width = edge;
  style.size.height = edge;
  style.refine(m_style);
  m_children.for_each([&](AnyElement& child) { base.push_child(std::move(child)); });

  if (!m_loading) {
    base.push_child(render_circle(color, 0, shown));
    return into_any_element(std::move(base).render(window, app));
  }
  Animation loop = Animation(std::chrono::seconds(1)).repeat().with_easing(easing::linear);
  return into_any_element(with_animation(std::move(base).render(window, app), ElementId("progress-circle-loading"),
                                         std::move(loop), [color](Stateful<Div> ring, float t) -> Stateful<Div> {
                                           const ArcValues arc = loading_arc(t);
                                           ring.push_child(render_circle(color, arc.start, arc.end));
                                           return ring;
                                         }));
}

}  // namespace fendrel_component::progress
