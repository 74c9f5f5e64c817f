// The frame record and the hit test.
#include "fendrel/window/frame.h"

#include <algorithm>

namespace fendrel {

bool HitTestResult::contains(HitboxId id) const { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

HitTestResult hit_test(std::span<const Hitbox> hitboxes, Point<Pixels> p) {
  HitTestResult result;
  std::optional<std::size_t> hover_count;
  for (std::size_t i = hitboxes.size(); i-- > 0;) {
    const Hitbox& hitbox = hitboxes[i];
    const Bounds<Pixels>& b = hitbox.bounds;
    const Bounds<Pixels>& m = hitbox.content_mask;
    const float left = std::max(b.origin.x.value(), m.origin.x.value());
    const float top = std::max(b.origin.y.value(), m.origin.y.value());
    const float right = std::max(std::min(b.right().value(), m.right().value()), left);
    const float bottom = std::max(std::min(b.bottom().value(), m.bottom().value()), top);
    const float x = p.x.value();
    const float y = p.y.value();
    if (!(left <= x && x < right && top <= y && y < bottom))
      continue;
    result.ids.push_back(hitbox.id);
    if (hitbox.mode == HitboxMode::BlockHover && !hover_count)
      hover_count = result.ids.size();
    if (hitbox.mode == HitboxMode::BlockAll)
      break;
  }
  result.hover_count = hover_count.value_or(result.ids.size());
  return result;
}

void Frame::clear() {
  focus.reset();
  element_states.clear();
  accessed_element_states.clear();
  mouse_listeners.clear();
  dispatch_tree.clear();
  scene.clear();
  hitboxes.clear();
  window_control_hitboxes.clear();
  deferred_draws.clear();
  input_handlers.clear();
  cursor_styles.clear();
  tab_stops.clear();
  text_record.clear();
}

void Frame::finish(Frame& previous) {
  // Every key read by an element that drew afresh was taken out of the last
  // frame already; only a reused view's reads can find a state left there,
  // and in a frame without reuse the last frame's table is empty by now.
  for (std::size_t i = 0; i < accessed_element_states.size() && !previous.element_states.empty(); ++i) {
    if (std::optional<ElementStateMap::Entry> kept = previous.element_states.take(accessed_element_states[i]))
      element_states.put(std::move(kept->key), std::move(kept->box));
  }
  scene.finish();
}

std::optional<CursorStyle> Frame::cursor_style(const HitTestResult& hit_test,
                                               std::optional<HitboxId> captured) const {
  std::optional<CursorStyle> chosen;
  for (auto request = cursor_styles.rbegin(); request != cursor_styles.rend(); ++request) {
    if (!request->hitbox)
      return request->style;
    if (!chosen && (request->hitbox == captured || hit_test.is_hovered(*request->hitbox)))
      chosen = request->style;
  }
  return chosen;
}

}  // namespace fendrel
