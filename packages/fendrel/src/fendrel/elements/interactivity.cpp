// The steps of the interactive phases, state styles with their fades, the
// mouse, keyboard, drag and scroll listeners, and tooltips.
#include "fendrel/elements/interactivity.h"

#include <algorithm>
#include <cmath>
#include <source_location>
#include <string>

#include <fmt/format.h>

#include "fendrel/app/app.h"
#include "fendrel/app/async_context.h"
#include "fendrel/util/fatal.h"
#include "fendrel/util/frame_trace.h"

namespace fendrel {

// ---------------------------------------------------------------------------
// Fades

namespace {

constexpr float k_ln_100 = 4.6051702f;
constexpr float k_max_fade_step_seconds = 0.25f;

float seconds(Duration duration) { return std::chrono::duration<float>(duration).count(); }

Duration fade_duration(FadeKind kind, bool active, const InteractionMotion& motion) {
  const bool hover = kind == FadeKind::GroupHover || kind == FadeKind::Hover;
  if (hover)
    return active ? motion.hover_fade_in : motion.hover_fade_out;
  return active ? motion.press_fade_in : motion.press_fade_out;
}

// Whether it changed anything.
bool apply_partly(Style& style, const StyleRefinement& refinement, float value, bool prefer_to) {
  if (value >= 1) {
    style.refine(refinement);
  } else if (value > 0) {
    style = blend(style, style.refined(refinement), value, prefer_to);
  }
  return value > 0;
}

}  // namespace

bool is_fadeable(const StyleRefinement& refinement) {
  return refinement.background.has_value() || refinement.border_color.has_value() ||
         refinement.text.color.has_value() || refinement.opacity.has_value() || refinement.visibility.has_value();
}

bool InteractionFades::hold(FadeKind kind, Style& style, LazyRefinement&& lazy, bool active, bool motion) const {
  // An inactive style whose slot rests at 0 (or was never made) applies
  // nothing whether it fades or not: its refinement is not even read.
  if (!may_hold(kind, active))
    return false;
  const bool made = (m_made & bit_of(kind)) != 0;
  const StyleRefinement& refinement = *lazy;
  if (motion && made && is_fadeable(refinement)) {
    const FadeSlot& slot = m_slots[index(kind)];
    return apply_partly(style, refinement, slot.value, slot.target >= 1);
  }
  if (active)
    style.refine(refinement);
  return active;
}

bool InteractionFades::apply(FadeKind kind, Style& style, LazyRefinement&& lazy, bool active,
                             const std::optional<MotionNow>& motion) {
  const float target = active ? 1.0f : 0.0f;
  FadeSlot& slot = m_slots[index(kind)];
  if ((m_made & bit_of(kind)) == 0)
    slot = FadeSlot{std::nullopt, target, target};
  // Without a clock an inactive style applies nothing, and its refinement
  // is not read.
  if (!motion || !is_fadeable(*lazy)) {
    slot = FadeSlot{std::nullopt, target, target};
    note(kind);
    if (active)
      style.refine(*lazy);
    return active;
  }
  const StyleRefinement& refinement = *lazy;
  const Instant now = motion->now;
  if (slot.target != target) {
    slot.target = target;
    slot.last_update = now;
  }
  const Duration elapsed = slot.last_update && now > *slot.last_update ? now - *slot.last_update : Duration::zero();
  slot.last_update = now;
  const Duration duration = fade_duration(kind, active, motion->durations);
  if (duration <= Duration::zero()) {
    slot.value = slot.target;
  } else {
    // A stalled frame counts as a quarter second, so a fade never jumps.
    const float dt = std::min(seconds(elapsed), k_max_fade_step_seconds);
    slot.value += (slot.target - slot.value) * (1.0f - std::exp(-k_ln_100 * dt / seconds(duration)));
    if (std::abs(slot.target - slot.value) < 0.01f)
      slot.value = slot.target;
  }
  note(kind);
  return apply_partly(style, refinement, slot.value, active);
}

Hsla mix(Hsla a, Hsla b, float t) {
  auto to_rgb = [](Hsla c) {
    const float chroma = (1 - std::abs(2 * c.l - 1)) * c.s;
    const float h6 = c.h * 6;
    const float x = chroma * (1 - std::abs(std::fmod(h6, 2.0f) - 1));
    const float m = c.l - chroma / 2;
    int sector = std::isnan(h6) ? 0 : static_cast<int>(std::clamp(h6, 0.0f, 6.0f));
    std::array<float, 3> rgb{};
    switch (sector) {
      case 1: rgb = {x, chroma, 0}; break;
      case 2: rgb = {0, chroma, x}; break;
      case 3: rgb = {0, x, chroma}; break;
      case 4: rgb = {x, 0, chroma}; break;
      case 5: rgb = {chroma, 0, x}; break;
      default: rgb = {chroma, x, 0}; break;
    }
    for (float& channel : rgb)
      channel += m;
    return rgb;
  };
  const float alpha = a.a + (b.a - a.a) * t;
  if (alpha <= 0)
    return Hsla{0, 0, 0, 0};
  const std::array<float, 3> from = to_rgb(a);
  const std::array<float, 3> to = to_rgb(b);
  std::array<float, 3> rgb{};
  for (std::size_t i = 0; i < 3; ++i) {
    const float p = std::clamp(from[i], 0.0f, 1.0f) * a.a;
    const float q = std::clamp(to[i], 0.0f, 1.0f) * b.a;
    rgb[i] = (p + (q - p) * t) / alpha;
  }
  const float r = rgb[0], g = rgb[1], bl = rgb[2];
  const float max = std::max({r, g, bl});
  const float min = std::min({r, g, bl});
  const float l = (max + min) / 2;
  float s = 0;
  if (l != 0 && l != 1)
    s = l < 0.5f ? (max - min) / (2 * l) : (max - min) / (2 - 2 * l);
  float h = 0;
  if (max != min) {
    const float d = max - min;
    if (max == r) {
      h = std::fmod((g - bl) / d, 6.0f);
      if (h < 0)
        h += 6;
    } else if (max == g) {
      h = (bl - r) / d + 2;
    } else {
      h = (r - g) / d + 4;
    }
    h /= 6;
  }
  return Hsla{h, s, l, alpha};
}

Style blend(const Style& from, const Style& to, float t, bool prefer_to) {
  Style result = prefer_to ? to : from;
  // Background: solid colours mix, a missing side is that colour unseen.
  auto solid = [](const std::optional<Fill>& fill) -> std::optional<Hsla> {
    if (fill && fill->background.tag == BackgroundTag::Solid)
      return fill->background.solid;
    return std::nullopt;
  };
  const bool from_other = from.background && !solid(from.background);
  const bool to_other = to.background && !solid(to.background);
  if (!from.background && !to.background) {
    result.background.reset();
  } else if (!from_other && !to_other) {
    Hsla a = solid(from.background).value_or(Hsla{});
    Hsla b = solid(to.background).value_or(Hsla{});
    if (!from.background)
      a = Hsla{b.h, b.s, b.l, 0};
    if (!to.background)
      b = Hsla{a.h, a.s, a.l, 0};
    result.background = Fill(mix(a, b, t));
  }
  if (from.border_color || to.border_color) {
    Hsla a = from.border_color.value_or(Hsla{});
    Hsla b = to.border_color.value_or(Hsla{});
    if (!from.border_color)
      a = Hsla{b.h, b.s, b.l, 0};
    if (!to.border_color)
      b = Hsla{a.h, a.s, a.l, 0};
    result.border_color = mix(a, b, t);
  } else {
    result.border_color.reset();
  }
  if (from.text.color && to.text.color)
    result.text.color = mix(*from.text.color, *to.text.color, t);
  auto effective = [](const Style& style) {
    return style.visibility == Visibility::Hidden ? 0.0f : style.opacity.value_or(1.0f);
  };
  const float a = effective(from);
  const float b = effective(to);
  if (!(from.visibility == to.visibility && a == b)) {
    result.visibility = Visibility::Visible;
    result.opacity = a + (b - a) * t;
  }
  return result;
}

void GroupHitboxes::push(const std::string& group, HitboxId id, App& app) {
  app.default_global<GroupHitboxes>().stacks[group].push_back(id);
}

void GroupHitboxes::pop(const std::string& group, App& app) {
  GroupHitboxes& groups = app.default_global<GroupHitboxes>();
  auto found = groups.stacks.find(group);
  if (found == groups.stacks.end())
    fatal("popped the hitbox of group \"" + group + "\", which was never pushed");
  if (!found->second.empty())
    found->second.pop_back();
}

std::optional<HitboxId> GroupHitboxes::get(const std::string& group, App& app) {
  if (!app.has_global<GroupHitboxes>())
    return std::nullopt;
  const GroupHitboxes& groups = app.global<GroupHitboxes>();
  auto found = groups.stacks.find(group);
  if (found == groups.stacks.end() || found->second.empty())
    return std::nullopt;
  return found->second.back();
}

// ---------------------------------------------------------------------------
// Smooth scrolling

void glide_scroll_offset(std::shared_ptr<Point<Pixels>> offset, std::shared_ptr<ScrollGlide> smooth,
                         std::optional<EntityId> view, Window& window) {
  if (!smooth->is_running() || smooth->frame_requested())
    return;
  smooth->set_frame_requested(true);
  window.on_next_frame([offset, smooth, view](Window&, App& app) {
    if (std::optional<Point<Pixels>> delta = smooth->step(*offset, app.foreground_executor().now()))
      *offset = {offset->x + delta->x, offset->y + delta->y};
    if (smooth->is_moving() && *offset == smooth->anchor())
      smooth->reset();
    else
      smooth->set_anchor(*offset);
    if (view)
      app.notify(*view);
  });
}

// ---------------------------------------------------------------------------
// Tooltips

namespace {

// What a tooltip that is about to show, or shows, needs of its element. The
// element's cells are held weakly: the task that shows the tooltip and the
// tooltip itself live in those very cells, so a strong hold would keep them,
// and the view the tooltip shows, alive for good once the window went with a
// tooltip showing or about to show.
struct TooltipShow {
  std::weak_ptr<ActiveTooltipCell> cell;
  std::shared_ptr<std::function<AnyView(Window&, App&)>> build;
  bool hoverable = false;
  std::weak_ptr<std::optional<MouseDownEvent>> pending;
  Bounds<Pixels> hitbox_bounds;
  // The tooltip goes beside `hitbox_bounds` rather than by the pointer.
  bool beside = false;
};

bool under_pointer(const TooltipShow& show, const Window& window) {
  const std::shared_ptr<std::optional<MouseDownEvent>> pending = show.pending.lock();
  return pending && !pending->has_value() && window.last_input_modality() != InputModality::Keyboard &&
         show.hitbox_bounds.contains(window.mouse_position());
}

bool clear_active_tooltip(ActiveTooltipCell& cell, Window& window) {
  if (!cell)
    return false;
  const bool shown = !std::holds_alternative<ActiveTooltip::WaitingForShow>(cell->state);
  cell.reset();
  if (shown)
    window.refresh();
  return shown;
}

void clear_active_tooltip_if_not_hoverable(ActiveTooltipCell& cell, Window& window) {
  if (!cell)
    return;
  if (auto* visible = std::get_if<ActiveTooltip::Visible>(&cell->state); visible && !visible->hoverable) {
    cell.reset();
    window.refresh();
  }
}

Task<void> hide_tooltip_later(Task<void> timer, AsyncApp async, AnyWindowHandle window,
                              std::weak_ptr<ActiveTooltipCell> weak) {
  co_await std::move(timer);
  std::shared_ptr<ActiveTooltipCell> cell = weak.lock();
  if (!cell || !*cell)
    co_return;
  auto* hiding = std::get_if<ActiveTooltip::WaitingForHide>(&(*cell)->state);
  if (!hiding)
    co_return;
  // This task is the state's own: it runs on to its end.
  hiding->task.detach();
  cell->reset();
  static_cast<void>(async.update_window(window, [](AnyView&, Window& window, App&) { window.refresh(); }));
}

bool check_visible_and_update(const TooltipShow& show, const std::weak_ptr<bool>& long_press,
                              Bounds<Pixels> tooltip_bounds, Window& window, App& app) {
  if (const std::shared_ptr<bool> pressed = long_press.lock(); pressed && *pressed)
    return true;
  std::shared_ptr<ActiveTooltipCell> cell = show.cell.lock();
  if (!cell)
    return false;
  const bool hovered =
      under_pointer(show, window) || (show.hoverable && tooltip_bounds.contains(window.mouse_position()));
  if (*cell) {
    if (auto* visible = std::get_if<ActiveTooltip::Visible>(&(*cell)->state)) {
      if (!hovered) {
        if (visible->hoverable) {
          AnyTooltip tooltip = visible->tooltip;
          Task<void> task = app.foreground_executor().spawn(
              [timer = app.foreground_executor().timer(k_tooltip_hide_delay), async = app.to_async(),
               handle = window.handle(), weak = show.cell]() mutable {
                return hide_tooltip_later(std::move(timer), std::move(async), handle, weak);
              });
          (*cell)->state = ActiveTooltip::WaitingForHide{std::move(tooltip), std::move(task)};
        } else {
          clear_active_tooltip(*cell, window);
        }
      }
    } else if (auto* hiding = std::get_if<ActiveTooltip::WaitingForHide>(&(*cell)->state)) {
      if (hovered) {
        AnyTooltip tooltip = hiding->tooltip;
        (*cell)->state = ActiveTooltip::Visible{std::move(tooltip), true};
      }
    }
  }
  return cell->has_value();
}

bool show_tooltip(const TooltipShow& show, const std::shared_ptr<bool>& long_press, Window& window, App& app) {
  const std::shared_ptr<ActiveTooltipCell> cell = show.cell.lock();
  if (!cell)
    return false;
  AnyView view = (*show.build)(window, app);
  auto check = std::make_shared<std::function<bool(Bounds<Pixels>, Window&, App&)>>(
      [show, pressed = std::weak_ptr<bool>(long_press)](Bounds<Pixels> bounds, Window& window, App& app) {
        return check_visible_and_update(show, pressed, bounds, window, app);
      });
  std::optional<Bounds<Pixels>> beside;
  if (show.beside)
    beside = show.hitbox_bounds;
  AnyTooltip tooltip{std::move(view), window.mouse_position(), std::move(check), beside};
  if (*cell) {
    // A pending show may be the very task running this; let it end by itself.
    if (auto* waiting = std::get_if<ActiveTooltip::WaitingForShow>(&(*cell)->state))
      waiting->task.detach();
  }
  *cell = ActiveTooltip{ActiveTooltip::Visible{std::move(tooltip), show.hoverable}};
  window.refresh();
  return true;
}

Task<void> show_tooltip_later(Task<void> timer, AsyncApp async, AnyWindowHandle window, TooltipShow show) {
  co_await std::move(timer);
  static_cast<void>(async.update_window(window, [&](AnyView&, Window& window, App& app) {
    const std::shared_ptr<ActiveTooltipCell> cell = show.cell.lock();
    if (!cell || !*cell || !std::holds_alternative<ActiveTooltip::WaitingForShow>((*cell)->state))
      return;
    show_tooltip(show, nullptr, window, app);
  }));
}

std::optional<std::uint64_t> set_tooltip_on_window(const ActiveTooltipCell& cell, Window& window) {
  if (!cell)
    return std::nullopt;
  if (auto* visible = std::get_if<ActiveTooltip::Visible>(&cell->state))
    return window.request_tooltip(visible->tooltip);
  if (auto* hiding = std::get_if<ActiveTooltip::WaitingForHide>(&cell->state))
    return window.request_tooltip(hiding->tooltip);
  return std::nullopt;
}

template <class T>
std::shared_ptr<T>& ensure(std::shared_ptr<T>& cell) {
  if (!cell)
    cell = std::make_shared<T>();
  return cell;
}

template <class E>
void register_hitbox_listeners(std::vector<HitboxListener<E>>& listeners, const Hitbox& hitbox, Window& window) {
  for (HitboxListener<E>& listener : listeners) {
    window.on_mouse_event<E>([listener = std::move(listener), hitbox](const E& event, DispatchPhase phase,
                                                                       Window& window, App& app) {
      listener(event, phase, hitbox, window, app);
    });
  }
  listeners.clear();
}

bool is_whole(float value) { return std::isfinite(value) && std::trunc(value) == value; }

float round_hundredths(float value) { return std::round(value * 100.0f) / 100.0f; }

// Halves towards zero, as device-pixel snapping of padding wants.
float snap_to_device(float value, float scale) {
  const float scaled = value * scale;
  const float floor = std::floor(scaled);
  const float fraction = scaled - floor;
  float rounded = fraction > 0.5f ? floor + 1 : fraction < 0.5f ? floor : (scaled > 0 ? floor : floor + 1);
  return rounded / scale;
}


// ---------------------------------------------------------------------------
// An element's own pointer listeners

}  // namespace

// Paint reads the whole of an element's pointer extras, which the render
// wrote long before: they are kept to two cache lines.
static_assert(sizeof(PointerExtras) == 128 && alignof(PointerExtras) == 64);

// What the framework's own pointer listeners of one element need in one
// frame: hover redraws, drops, clicks and drags, the hover callback, the
// tooltip and the pressed state. They run as one listener over this one
// block, in the order in which they would have been registered apart (capture
// front to back, bubble back to front, stopping where propagation stops), so
// that an element costs one listener per frame instead of a dozen.
//
// An element with state keeps its block there and each paint refills it:
// the previous frame's listener, which shares it, is never dispatched again
// once the new frame is drawn. A paint that runs while the block's listener
// is running (a listener that draws) gets a fresh block instead.
struct PointerCells {
  enum Part : std::uint8_t {
    HoverRedraw,
    GroupHoverRedraw,
    Drop,
    ClickDown,
    ClickMove,
    ClickUp,
    HoverCallbackMove,
    HoverCallbackExit,
    TooltipMove,
    TooltipDown,
    TooltipLongPress,
    TooltipWheel,
    PressUp,
    PressDown,
    PartCount,
  };

  bool enabled(Part part) const { return (parts & (1u << part)) != 0; }

  // What few elements use: drops, drags, other buttons' clicks, the
  // hover callback and group styles.
  struct Rare {
    std::optional<HitboxId> group_hover_hitbox;
    std::optional<HitboxId> group_active_hitbox;
    std::vector<DropListener> drops;
    std::function<bool(const AnyDragValue&, Window&, App&)> accepts;
    std::optional<DragListener> drag;
    // The cursor that a drag started here shows: the element's own.
    std::optional<CursorStyle> drag_cursor;
    ClickListeners aux_clicks;
    std::shared_ptr<std::function<void(bool, Window&, App&)>> hover_listener;
    std::shared_ptr<bool> hover_reported;
  };

  // What paint writes every frame comes first, in as few cache lines as
  // the block allows; the pressed release is written only by the listener.
  std::uint16_t parts = 0;
  bool has_aux = false;
  // Set while the listener runs.
  bool running = false;
  bool tooltip_hoverable = false;
  bool tooltip_beside = false;
  // Whether `released_press` holds a release over the element, between the
  // capture and the bubble phase.
  bool press_released = false;
  std::optional<EntityId> view;
  HitboxId hitbox_id;
  Bounds<Pixels> bounds;
  // The cells shared with the element's state (null without a state).
  std::shared_ptr<SharedElementCells> shared;
  ClickListeners clicks;

  // The tooltip's builder, copied out to the tasks and the tooltip that
  // outlive the frame when it is about to show.
  std::function<AnyView(Window&, App&)> tooltip_build;
  Duration tooltip_delay{};
  std::optional<std::uint64_t> tooltip_id;

  // Made on first use and kept, like the block.
  std::unique_ptr<Rare> rare;
  MouseDownEvent released_press;

  Rare& rare_cells() {
    if (!rare)
      rare = std::make_unique<Rare>();
    return *rare;
  }

  std::optional<MouseDownEvent>& pending() const { return shared->pending_mouse_down; }
  ActiveState& active() const { return shared->active_state; }
  ActiveTooltipCell& tooltip_cell() const { return shared->active_tooltip; }
  std::shared_ptr<bool> long_press() const { return std::shared_ptr<bool>(shared, &shared->long_press); }

  bool hover_callback_hovered(const Window& window, const App& app) const {
    return !pending().has_value() && !app.has_active_drag() && window.is_hovered(hitbox_id);
  }
  bool tooltip_element_hovered(const Window& window) const {
    return !pending().has_value() && window.is_hovered(hitbox_id);
  }
  TooltipShow tooltip_show() const {
    return TooltipShow{std::shared_ptr<ActiveTooltipCell>(shared, &shared->active_tooltip),
                       std::make_shared<std::function<AnyView(Window&, App&)>>(tooltip_build), tooltip_hoverable,
                       std::shared_ptr<std::optional<MouseDownEvent>>(shared, &shared->pending_mouse_down),
                       bounds, tooltip_beside};
  }
  bool tooltip_hovered(const Window& window) const {
    const auto& drawn = window.tooltip_bounds();
    return tooltip_id && drawn && drawn->first == *tooltip_id && drawn->second.contains(window.mouse_position());
  }

  void run(Part part, TypeId type, const void* event, DispatchPhase phase, Window& window, App& app);
  void redraw_on_hover_change(HitboxId target, bool& was_hovered, Window& window, App& app) const;
};

namespace {

template <class E>
bool is_event(TypeId type) {
  return type == TypeId::of<E>();
}

}  // namespace

// The view is drawn again only when the pointer crossed the hitbox's edge.
void PointerCells::redraw_on_hover_change(HitboxId target, bool& was_hovered, Window& window, App& app) const {
  const bool hovered = window.is_hovered(target);
  if (hovered == was_hovered)
    return;
  was_hovered = hovered;
  if (view)
    app.notify(*view);
}

void PointerCells::run(Part part, TypeId type, const void* event, DispatchPhase phase, Window& window, App& app) {
  switch (part) {
    case HoverRedraw:
      if (is_event<MouseMoveEvent>(type) && phase == DispatchPhase::Capture)
        redraw_on_hover_change(hitbox_id, shared->hover_flags.element, window, app);
      return;
    case GroupHoverRedraw:
      if (is_event<MouseMoveEvent>(type) && phase == DispatchPhase::Capture)
        redraw_on_hover_change(*rare->group_hover_hitbox, shared->hover_flags.group, window, app);
      return;
    case Drop:
      // The first listener of the dragged type takes the drag, even when the
      // target then refuses it.
      if (!is_event<MouseUpEvent>(type) || phase != DispatchPhase::Bubble || !app.has_active_drag() ||
          !window.is_hovered(hitbox_id))
        return;
      for (const DropListener& drop : rare->drops) {
        const AnyDrag* current = app.active_drag();
        if (current == nullptr)
          return;
        if (current->value.type != drop.type)
          continue;
        std::unique_ptr<AnyDrag> taken = app.take_active_drag();
        if (!rare->accepts || rare->accepts(taken->value, window, app)) {
          drop.listener(taken->value, window, app);
          window.refresh();
          app.set_propagate_event(false);
        }
        return;
      }
      return;
    case ClickDown: {
      if (!is_event<MouseDownEvent>(type))
        return;
      const auto& down = *static_cast<const MouseDownEvent*>(event);
      if (phase == DispatchPhase::Bubble && (down.button == MouseButton::Left || has_aux) &&
          window.is_hovered(hitbox_id)) {
        pending() = down;
        window.refresh();
      }
      return;
    }
    case ClickMove: {
      if (!is_event<MouseMoveEvent>(type) || phase != DispatchPhase::Bubble || !pending().has_value() ||
          app.has_active_drag())
        return;
      const auto& move = *static_cast<const MouseMoveEvent*>(event);
      const float dx = move.position.x.value() - pending()->position.x.value();
      const float dy = move.position.y.value() - pending()->position.y.value();
      if (std::sqrt(dx * dx + dy * dy) <= k_drag_threshold)
        return;
      if (!rare || !rare->drag.has_value())
        return;
      DragListener listener = std::move(*rare->drag);
      rare->drag.reset();
      if (pending()->button != MouseButton::Left)
        return;
      active() = ActiveState{};
      const Point<Pixels> offset{window.mouse_position().x - bounds.origin.x,
                                 window.mouse_position().y - bounds.origin.y};
      AnyView preview = listener.preview(listener.value, offset, window, app);
      std::function<std::optional<ExternalPaths>(Window&, App&)> payload;
      if (listener.external) {
        payload = [value = listener.value, external = listener.external](Window& window, App& app) {
          return external(value, window, app);
        };
      }
      app.set_active_drag(
          AnyDrag{std::move(preview), listener.value, offset, rare->drag_cursor, std::move(payload)});
      pending().reset();
      window.refresh();
      app.set_propagate_event(false);
      return;
    }
    case ClickUp: {
      if (!is_event<MouseUpEvent>(type))
        return;
      if (phase == DispatchPhase::Capture) {
        // Also when a bubble listener stops the release later on.
        if (pending().has_value()) {
          if (window.is_hovered(hitbox_id)) {
            released_press = *pending();
            press_released = true;
          }
          pending().reset();
          window.refresh();
        }
        return;
      }
      if (!press_released)
        return;
      const MouseDownEvent down = released_press;
      press_released = false;
      const ClickEvent click{ClickEvent::Mouse{down, *static_cast<const MouseUpEvent*>(event)}};
      if (down.button == MouseButton::Left)
        clicks(click, window, app);
      else if (rare)
        rare->aux_clicks(click, window, app);
      return;
    }
    case HoverCallbackMove:
      if (is_event<MouseMoveEvent>(type) && phase == DispatchPhase::Bubble) {
        const bool hovered = hover_callback_hovered(window, app);
        if (hovered != *rare->hover_reported) {
          *rare->hover_reported = hovered;
          (*rare->hover_listener)(hovered, window, app);
        }
      }
      return;
    case HoverCallbackExit:
      if (is_event<MouseExitEvent>(type) && phase == DispatchPhase::Bubble && *rare->hover_reported) {
        *rare->hover_reported = false;
        (*rare->hover_listener)(false, window, app);
      }
      return;
    case TooltipMove: {
      if (!is_event<MouseMoveEvent>(type))
        return;
      ActiveTooltipCell& cell = tooltip_cell();
      const bool hovered = tooltip_element_hovered(window);
      if (!cell) {
        if (phase == DispatchPhase::Bubble && hovered) {
          Task<void> task = app.foreground_executor().spawn(
              [timer = app.foreground_executor().timer(tooltip_delay), async = app.to_async(),
               handle = window.handle(), show = tooltip_show()]() mutable {
                return show_tooltip_later(std::move(timer), std::move(async), handle, std::move(show));
              });
          cell = ActiveTooltip{ActiveTooltip::WaitingForShow{std::move(task)}};
        }
        return;
      }
      if (std::holds_alternative<ActiveTooltip::WaitingForShow>(cell->state)) {
        if (!hovered)
          cell.reset();
      } else if (auto* visible = std::get_if<ActiveTooltip::Visible>(&cell->state)) {
        if (phase == DispatchPhase::Capture && !hovered && !(visible->hoverable && tooltip_hovered(window)) && view)
          app.notify(*view);
      } else if (phase == DispatchPhase::Capture && (hovered || tooltip_hovered(window)) && view) {
        app.notify(*view);
      }
      return;
    }
    case TooltipDown:
      if (is_event<MouseDownEvent>(type) && !tooltip_hovered(window))
        clear_active_tooltip_if_not_hoverable(tooltip_cell(), window);
      return;
    case TooltipLongPress: {
      if (!is_event<LongPressEvent>(type) || phase != DispatchPhase::Bubble)
        return;
      const auto& press = *static_cast<const LongPressEvent*>(event);
      if (press.phase == TouchPhase::Started) {
        if (!window.default_prevented() && tooltip_element_hovered(window) &&
            show_tooltip(tooltip_show(), long_press(), window, app)) {
          shared->long_press = true;
          window.prevent_default();
          app.set_propagate_event(false);
        }
      } else if (press.phase != TouchPhase::Moved && shared->long_press) {
        shared->long_press = false;
        clear_active_tooltip(tooltip_cell(), window);
        app.set_propagate_event(false);
      }
      return;
    }
    case TooltipWheel:
      if (is_event<ScrollWheelEvent>(type) && !tooltip_hovered(window))
        clear_active_tooltip_if_not_hoverable(tooltip_cell(), window);
      return;
    case PressUp:
      // The pressed state: set by a hovered press, cleared by any release.
      if (is_event<MouseUpEvent>(type) && phase == DispatchPhase::Capture && active().is_active()) {
        active() = ActiveState{};
        window.refresh();
      }
      return;
    case PressDown: {
      if (!is_event<MouseDownEvent>(type) || phase != DispatchPhase::Bubble || window.default_prevented())
        return;
      const bool group = rare && rare->group_active_hitbox && window.is_hovered(*rare->group_active_hitbox);
      const bool element = window.is_hovered(hitbox_id);
      if (group || element) {
        active() = ActiveState{group, element};
        window.refresh();
      }
      return;
    }
    case PartCount:
      return;
  }
}

namespace {

// Marks a block of cells as in use while its listeners run, so that a paint
// in between does not refill it under them.
class RunningScope {
 public:
  explicit RunningScope(PointerCells& cells) : m_cells(cells), m_was(std::exchange(cells.running, true)) {}
  ~RunningScope() { m_cells.running = m_was; }
  RunningScope(const RunningScope&) = delete;
  RunningScope& operator=(const RunningScope&) = delete;

 private:
  PointerCells& m_cells;
  bool m_was;
};

// Enter or Space on the focused element clicks it, unless the focus moved
// between the press and the release.
void register_keyboard_clicks(const std::shared_ptr<PointerCells>& cells, std::shared_ptr<KeyboardPress> press,
                              Window& window) {
  auto is_click_key = [](const Keystroke& keystroke) {
    return (keystroke.key == "enter" || keystroke.key == "space") && !keystroke.modifiers.modified();
  };
  window.on_key_event<KeyDownEvent>(
      [press, is_click_key](const KeyDownEvent& event, DispatchPhase phase, Window& window, App&) {
        if (phase != DispatchPhase::Bubble || window.default_prevented())
          return;
        *press = KeyboardPress{is_click_key(event.keystroke), window.focus_change_count()};
      });
  window.on_key_event<KeyUpEvent>([press = std::move(press), cells, is_click_key](
                                      const KeyUpEvent& event, DispatchPhase phase, Window& window, App& app) {
    if (phase != DispatchPhase::Bubble || window.default_prevented())
      return;
    const KeyboardPress was = std::exchange(*press, KeyboardPress{});
    if (!is_click_key(event.keystroke) || !was.pressed || was.focus_change_count != window.focus_change_count())
      return;
    const ClickEvent click{
        ClickEvent::Keyboard{event.keystroke.key == "enter" ? ClickKey::Enter : ClickKey::Space, cells->bounds}};
    const RunningScope running(*cells);
    cells->clicks(click, window, app);
  });
}

}  // namespace

// ---------------------------------------------------------------------------
// The phases' steps

InteractiveElementState* Interactivity::borrow_state(const GlobalElementId& id, Window& window) {
  if (!m_state_box) {
    const TypeId type = TypeId::of<InteractiveElementState>();
    // The key goes into the frame's record of reads, which lasts no longer
    // than the frame's own ids; a state found keeps the key it was stored
    // under, so the id is copied only for a new state.
    std::optional<ElementStateMap::Entry> entry =
        window.take_element_state_entry(ElementStateKey{id.copy_for_frame(), type});
    if (entry) {
      std::optional<InteractiveElementState>* slot = entry->box.slot<InteractiveElementState>();
      if (!slot)
        fatal("invalid element state type for id, requested \"" + type_name<InteractiveElementState>() + "\"");
      if (!slot->has_value())
        fatal("reentrant call to with_element_state for the same state type and element id");
      m_state_box = std::move(entry->box);
      m_state_key = std::move(entry->key);
    } else {
      m_state_box = ElementStateBox::make<InteractiveElementState>(InteractiveElementState{});
      m_state_key = window.element_state_key(id, type);
    }
    // The path was read a moment ago; paint, which stores the state again,
    // would read it anew.
    m_state_hash = ElementStateMap::hash_of(*m_state_key);
  }
  return &**m_state_box->slot<InteractiveElementState>();
}

void Interactivity::return_state(Window& window) {
  if (!m_state_box || !m_state_key)
    return;
  window.insert_element_state(std::move(*m_state_key), std::move(*m_state_box), m_state_hash);
  m_state_box.reset();
  m_state_key.reset();
}

bool InteractivityExtras::wants_hitbox() const {
  return !mouse_up_listeners.empty() || !mouse_pressure_listeners.empty() || !mouse_down_listeners.empty() ||
         !mouse_move_listeners.empty() || !mouse_exit_listeners.empty() || !file_drop_listeners.empty() ||
         !aux_click_listeners.empty() || !scroll_wheel_listeners.empty() || !pinch_listeners.empty() ||
         drag_listener.has_value() || !drop_listeners.empty() || !drag_over_styles.empty() ||
         window_control_area.has_value();
}

bool Interactivity::should_insert_hitbox(const std::optional<CursorStyle>& cursor) const {
  return hitbox_mode != HitboxMode::PassThrough || cursor.has_value() || hover_style || group_hover_style ||
         scroll_offset != nullptr || has_group() || has_tracked_focus() ||
         (m_pointer && m_pointer->wants_hitbox()) || (m_extras && m_extras->wants_hitbox());
}

Style Interactivity::compute_style(const std::optional<GlobalElementId>& id, const std::optional<Hitbox>& hitbox,
                                   Window& window, App& app) {
  return window.with_optional_element_state<InteractiveElementState>(
      id, [&](std::optional<std::optional<InteractiveElementState>> slot, Window& window) {
        std::optional<InteractiveElementState> state;
        if (slot)
          state = slot->has_value() ? std::move(**slot) : InteractiveElementState{};
        Style style = compute_style_internal(hitbox, state ? &*state : nullptr, window, app);
        return std::pair(std::move(style), std::move(state));
      });
}

Style Interactivity::compute_style_internal(const std::optional<Hitbox>& hitbox, InteractiveElementState* state,
                                            Window& window, App& app, bool* state_styled) {
  Style style = m_base.base_refined();
  const bool styled = apply_state_styles(style, hitbox, state, window, app);
  if (state_styled)
    *state_styled = styled;
  return style;
}

bool Interactivity::apply_state_styles(Style& style, const std::optional<Hitbox>& hitbox,
                                       InteractiveElementState* state, Window& window, App& app) {
  // Whether a state style changed the style beyond the base one.
  bool styled = false;
  // The clock is read only for a fade that moves: most elements rest, and
  // reading it takes the executor's lock. Whether fades move at all is
  // asked only then too: it looks up an application global.
  std::optional<bool> motion_known;
  auto motion_on = [&] {
    if (!motion_known)
      motion_known = state && has_fading_styles() && !app.reduced_motion() && app.has_global<InteractionMotion>();
    return *motion_known;
  };
  std::optional<MotionNow> motion;
  auto clock = [&](FadeKind kind, bool active) -> const std::optional<MotionNow>& {
    if (!motion && !state->fades.at_rest(kind, active) && motion_on())
      motion = MotionNow{app.global<InteractionMotion>(), app.foreground_executor().now()};
    return motion;
  };

  if (has_tracked_focus()) {
    const FocusId id = tracked_focus_handle->id();
    const std::optional<FocusId> focused = window.focused();
    const bool is_focused = focused == id;
    if (in_focus_style && focused &&
        (is_focused || window.rendered_frame().dispatch_tree.focus_contains(id, *focused))) {
      in_focus_style->refine(style);
      styled = true;
    }
    if (focus_style && is_focused) {
      focus_style->refine(style);
      styled = true;
    }
    if (focus_visible_style && is_focused && window.last_input_modality() == InputModality::Keyboard) {
      focus_visible_style->refine(style);
      styled = true;
    }
  }

  const bool touch = window.last_input_modality() == InputModality::Touch;
  const bool dragging = app.has_active_drag();
  if (group_hover_style) {
    styled = true;
    bool hovered = false;
    if (!dragging) {
      if (std::optional<HitboxId> group_hitbox = GroupHitboxes::get(group_hover_style->group, app))
        hovered = !touch && window.is_hovered(*group_hitbox);
      else
        hovered = !touch && state && state->shared_cells->hover_flags.group;
    }
    if (state) {
      if (hitbox)
        state->fades.apply(FadeKind::GroupHover, style, group_hover_style->style, hovered,
                           clock(FadeKind::GroupHover, hovered));
      else if (state->fades.may_hold(FadeKind::GroupHover, hovered))
        state->fades.hold(FadeKind::GroupHover, style, group_hover_style->style, hovered, motion_on());
    } else if (hovered) {
      style.refine(group_hover_style->style);
    }
  }

  if (hover_style) {
    if (hitbox) {
      const bool hovered = !dragging && !touch && window.is_hovered(*hitbox);
      if (state) {
        styled |= state->fades.apply(FadeKind::Hover, style, *hover_style, hovered, clock(FadeKind::Hover, hovered));
      } else if (hovered) {
        hover_style->refine(style);
        styled = true;
      }
    } else if (state) {
      const bool hovered = !dragging && !touch && state->shared_cells->hover_flags.element;
      if (state->fades.may_hold(FadeKind::Hover, hovered))
        styled |= state->fades.hold(FadeKind::Hover, style, *hover_style, hovered, motion_on());
    }
  }

  // The drop predicate only decides whether drag-over styles apply.
  if (hitbox && dragging && m_extras && m_extras->has_drag_over_styles()) {
    styled = true;
    const InteractivityExtras& extras = *m_extras;
    std::unique_ptr<AnyDrag> drag = app.take_active_drag();
    if (!extras.can_drop || extras.can_drop(drag->value, window, app)) {
      for (const auto& [type, group_style] : extras.group_drag_over_styles) {
        std::optional<HitboxId> group_hitbox = GroupHitboxes::get(group_style.group, app);
        if (group_hitbox && type == drag->value.type && window.is_hovered(*group_hitbox))
          style.refine(group_style.style);
      }
      for (const DragOverStyle& entry : extras.drag_over_styles) {
        if (entry.type == drag->value.type && window.is_hovered(*hitbox))
          style.refine(entry.style(drag->value, window, app));
      }
    }
    if (!app.has_active_drag())
      app.restore_active_drag(std::move(drag));
  }

  if (state) {
    const ActiveState active = state->shared_cells->active_state;
    if (group_active_style)
      styled |= state->fades.apply(FadeKind::GroupActive, style, group_active_style->style, active.group,
                                   clock(FadeKind::GroupActive, active.group));
    if (active_style)
      styled |= state->fades.apply(FadeKind::Active, style, *active_style, active.element,
                                   clock(FadeKind::Active, active.element));
  }
  return styled;
}

void Interactivity::begin_request_layout(InteractiveElementState* state, Window&, App& app) {
  if (state && app.has_active_drag()) {
    state->shared_cells->pending_mouse_down.reset();
    state->shared_cells->active_state = ActiveState{};
  }
  if (focusable && state && !tracked_focus_handle) {
    if (!state->focus_handle)
      state->focus_handle.emplace(app.focus_handles());
    FocusHandle handle = FocusHandle(*state->focus_handle).tab_stop(tab_stop);
    if (tab_index)
      handle = auto(std::move(handle)).tab_index(*tab_index);
    tracked_focus_handle = std::move(handle);
  }
  if (scroll_handle) {
    const ScrollHandleState& handle = *scroll_handle->state();
    scroll_offset = handle.offset;
    ongoing_scroll = handle.ongoing;
    smooth_scroll = handle.smooth;
  } else if (state && (base_style().overflow.x == Overflow::Scroll || base_style().overflow.y == Overflow::Scroll)) {
    scroll_offset = ensure(state->scroll_offset);
    ongoing_scroll = ensure(state->ongoing_scroll);
    smooth_scroll = ensure(state->smooth_scroll);
  }
  note_rare();
}

const Style& Interactivity::phase_style(StylePhase phase, const std::optional<Hitbox>& hitbox,
                                       InteractiveElementState* state, Window& window, App& app,
                                       LateValue<Style>& scratch) {
  switch (phase) {
    case StylePhase::RequestLayout:
      if (!has_state_styles() || !group_hover_style) {
        // Computed in the base style's slot, the base moved out for the
        // while; nothing is placed in the arena meanwhile, since drag-over
        // styles run the view's code, which may place elements itself.
        StyleRefinement base = m_base.start_computing();
        Style& style = m_base.computed_style();
        style.refine(base);
        bool styled = false;
        try {
          styled = apply_state_styles(style, hitbox, state, window, app);
        } catch (...) {
          // A drag-over style's code failed: the base stays for whoever
          // handles it.
          m_base.restore(std::move(base));
          throw;
        }
        if (styled) {
          // Later phases start from the base again: it goes back, and this
          // style into the arena.
          m_frame_style = ArenaPtr<Style>::place([&] { return std::move(style); });
          m_base.restore(std::move(base));
        }
        const Style* kept = styled ? m_frame_style.get() : &m_base.style();
        m_frame_text_set = !kept->text.is_empty();
        m_frame_style_plain = !styled;
        return *kept;
      }
      break;
    case StylePhase::Prepaint:
      if (const Style* kept = kept_style())
        return *kept;
      break;
    case StylePhase::Paint:
      if (const Style* kept = kept_style();
          kept && (!has_state_styles() || (m_frame_style_plain && paints_plain(hitbox, state, window, app))))
        return *kept;
      break;
  }
  return scratch.emplace_with([&] { return compute_style_internal(hitbox, state, window, app); });
}

// Most elements with hover or press styles are neither hovered nor pressed,
// and their fades rest: then paint's style is the base style alone, which
// request layout kept, and the fades only settle as paint's computation
// would leave them.
bool Interactivity::paints_plain(const std::optional<Hitbox>& hitbox, InteractiveElementState* state, Window& window,
                                 App& app) {
  if (!state || !hitbox || group_hover_style || group_active_style)
    return false;
  if ((focus_style || in_focus_style || focus_visible_style) && has_tracked_focus())
    return false;
  const bool dragging = app.has_active_drag();
  if (dragging && m_extras && m_extras->has_drag_over_styles())
    return false;
  if (hover_style) {
    const bool hovered =
        !dragging && window.last_input_modality() != InputModality::Touch && window.is_hovered(*hitbox);
    if (hovered || !state->fades.at_rest(FadeKind::Hover, false))
      return false;
  }
  // The shared cells are read only for a press style: paint reads no other
  // cell of theirs.
  if (active_style &&
      (state->shared_cells->active_state.element || !state->fades.at_rest(FadeKind::Active, false)))
    return false;
  if (hover_style)
    state->fades.settle(FadeKind::Hover, false);
  if (active_style)
    state->fades.settle(FadeKind::Active, false);
  return true;
}

namespace {

// Paint moves a fade only while the element still has its state style, and
// a hover fade only while it has a hitbox to hover. A fade left moving when
// its style went (a row that loses its hover style as it becomes the
// current one, under the pointer) would never arrive, and its element would
// ask for frames for ever: it settles where it was heading.
void settle_orphan_fades(const Interactivity& element, const std::optional<Hitbox>& hitbox,
                         InteractiveElementState& state) {
  const std::pair<FadeKind, bool> moves[] = {
      {FadeKind::GroupHover, static_cast<bool>(element.group_hover_style) && hitbox.has_value()},
      {FadeKind::Hover, static_cast<bool>(element.hover_style) && hitbox.has_value()},
      {FadeKind::GroupActive, static_cast<bool>(element.group_active_style)},
      {FadeKind::Active, static_cast<bool>(element.active_style)}};
  for (const auto& [kind, moved] : moves) {
    if (moved)
      continue;
    if (const std::optional<FadeSlot> slot = state.fades.slot(kind); slot && slot->value != slot->target)
      state.fades.settle(kind, slot->target >= 1);
  }
}

}  // namespace

void Interactivity::ask_fade_frame(const GlobalElementId& id, const std::optional<Hitbox>& hitbox,
                                   InteractiveElementState& state, Window& window) {
  settle_orphan_fades(*this, hitbox, state);
  if (!state.fades.animating())
    return;
  if (frame_trace_enabled()) {
    std::string path;
    for (const ElementId& part : id.path()) {
      if (!path.empty())
        path += " > ";
      path += part.text();
    }
    window.note_frame_request(fmt::format("a moving hover or press fade of element {}", path),
                              std::source_location::current());
  }
  window.request_animation_frame();
}

const Style& Interactivity::begin_prepaint(Bounds<Pixels>, Size<Pixels> size, InteractiveElementState* state,
                                           Window& window, App& app, LateValue<Style>& scratch) {
  content_size = size;
  // Held first: an element inside that tracks the handle takes it over.
  if (m_extras && m_extras->held_focus) {
    const FocusId held = m_extras->held_focus->id();
    window.next_dispatch_tree().hold_focus_id(held);
    if (window.focused() == held)
      window.next_frame().focus = held;
  }
  if (has_tracked_focus()) {
    window.next_dispatch_tree().set_focus_id(tracked_focus_handle->id());
    if (window.focused() == tracked_focus_handle->id())
      window.next_frame().focus = tracked_focus_handle->id();
  }
  const Style& style = phase_style(StylePhase::Prepaint, std::nullopt, state, window, app, scratch);
  if (state) {
    SharedElementCells& shared = *state->shared_cells;
    if (shared.active_tooltip) {
      if (!m_pointer || !m_pointer->has_tooltip) {
        shared.long_press = false;
        shared.active_tooltip.reset();
      } else {
        m_pointer->tooltip_id = set_tooltip_on_window(shared.active_tooltip, window);
      }
    }
  }
  return style;
}

std::optional<Hitbox> Interactivity::insert_hitbox(const Style& style, Bounds<Pixels> bounds, Window& window) {
  if (!should_insert_hitbox(style.mouse_cursor))
    return std::nullopt;
  return window.insert_hitbox(bounds, hitbox_mode);
}

void serve_scroll_to_item(ScrollHandleState& handle, Bounds<Pixels> viewport) {
  if (!handle.scroll_to_item || handle.scroll_to_item->first >= handle.child_bounds.size())
    return;
  const auto [index, strategy] = *handle.scroll_to_item;
  const Bounds<Pixels> item = handle.child_bounds[index];
  Point<Pixels>& offset = *handle.offset;
  const float top = viewport.origin.y.value();
  const float bottom = viewport.bottom().value();
  const float item_top = item.origin.y.value();
  const float item_bottom = item.bottom().value();
  if (strategy == ScrollStrategy::Top) {
    offset.y = Pixels(top - item_top);
  } else if (handle.overflow.y == Overflow::Scroll) {
    if (item.size.height.value() > viewport.size.height.value() || item_top + offset.y.value() < top)
      offset.y = Pixels(top - item_top);
    else if (item_bottom + offset.y.value() > bottom)
      offset.y = Pixels(bottom - item_bottom);
  }
  if (handle.overflow.x == Overflow::Scroll) {
    const float left = viewport.origin.x.value();
    const float right = viewport.right().value();
    if (item.size.width.value() > viewport.size.width.value() || item.origin.x.value() + offset.x.value() < left)
      offset.x = Pixels(left - item.origin.x.value());
    else if (item.right().value() + offset.x.value() > right)
      offset.x = Pixels(right - item.right().value());
  }
  handle.scroll_to_item.reset();
}

Point<Pixels> Interactivity::clamp_scroll_position(Bounds<Pixels> bounds, const Style& style, Window& window,
                                                   Size<Pixels>* max) {
  if (!scroll_offset)
    return {};
  bool to_bottom = false;
  if (scroll_handle) {
    ScrollHandleState& handle = *scroll_handle->state();
    handle.overflow = style.overflow;
    // Served here, where the frame that lays the container out knows both
    // its children and which way it scrolls: a request made before its
    // first layout (a view that scrolls to an item as it is built) is served
    // by that layout.
    serve_scroll_to_item(handle, bounds);
    to_bottom = std::exchange(handle.scroll_to_bottom, false);
  }
  const float scale = window.scale_factor();
  const Pixels rem = window.rem_size();
  auto pad = [&](const DefiniteLength& length, Pixels reference) {
    return snap_to_device(length.to_pixels(reference, rem).value(), scale);
  };
  const float left = pad(style.padding.left, bounds.size.width);
  const float right = pad(style.padding.right, bounds.size.width);
  const float top = pad(style.padding.top, bounds.size.height);
  const float bottom = pad(style.padding.bottom, bounds.size.height);
  const float max_x = std::max({round_hundredths(content_size.width.value() + left + right - bounds.size.width.value()),
                                 round_hundredths(placed_extent.width.value() - bounds.size.width.value()), 0.0f});
  const float max_y =
      std::max({round_hundredths(content_size.height.value() + top + bottom - bounds.size.height.value()),
                round_hundredths(placed_extent.height.value() - bounds.size.height.value()), 0.0f});
  if (max)
    *max = {Pixels(max_x), Pixels(max_y)};
  Point<Pixels>& offset = *scroll_offset;
  offset.x = Pixels(std::clamp(offset.x.value(), -max_x, 0.0f));
  offset.y = to_bottom ? Pixels(-max_y) : Pixels(std::clamp(offset.y.value(), -max_y, 0.0f));
  if (scroll_handle) {
    scroll_handle->state()->bounds = bounds;
    scroll_handle->state()->max_offset = {Pixels(max_x), Pixels(max_y)};
  }
  return offset;
}

void Interactivity::prefetch_pointer_cells(const InteractiveElementState* state) {
  if (!state || !state->pointer_cells)
    return;
  const auto* bytes = reinterpret_cast<const char*>(state->pointer_cells.get());
  for (std::size_t at = 0; at < sizeof(PointerCells); at += 64)
    __builtin_prefetch(bytes + at, 1);
}

void Interactivity::paint_mouse_listeners(const Hitbox& hitbox, InteractiveElementState* state, Window& window,
                                          App& app) {
  // 1. Focus on press; the innermost focusable element takes it and keeps
  // enclosing ones from taking it too.
  bool focused_at_paint = false;
  if (has_tracked_focus()) {
    focused_at_paint = window.focused() == tracked_focus_handle->id();
    window.on_mouse_event<MouseDownEvent>([handle = *tracked_focus_handle, hitbox](
                                              const MouseDownEvent&, DispatchPhase phase, Window& window, App&) {
      if (phase == DispatchPhase::Bubble && window.is_hovered(hitbox) && !window.default_prevented()) {
        window.focus(handle);
        window.prevent_default();
      }
    });
  }
  // 2–9.
  InteractivityExtras* extras = m_extras.get();
  if (extras) {
    register_hitbox_listeners(extras->mouse_down_listeners, hitbox, window);
    register_hitbox_listeners(extras->mouse_up_listeners, hitbox, window);
    register_hitbox_listeners(extras->mouse_pressure_listeners, hitbox, window);
    register_hitbox_listeners(extras->mouse_move_listeners, hitbox, window);
    register_hitbox_listeners(extras->mouse_exit_listeners, hitbox, window);
    register_hitbox_listeners(extras->file_drop_listeners, hitbox, window);
    register_hitbox_listeners(extras->scroll_wheel_listeners, hitbox, window);
    register_hitbox_listeners(extras->pinch_listeners, hitbox, window);
  }

  // 10–18: the element's own listeners, run as one over one block of cells.
  std::shared_ptr<PointerCells> cells;
  if (!state)
    cells = std::make_shared<PointerCells>();
  else if (!state->pointer_cells || state->pointer_cells->running)
    cells = state->pointer_cells = std::make_shared<PointerCells>();
  else
    cells = state->pointer_cells;
  PointerCells& c = *cells;
  // The parts are gathered here and stored once.
  std::uint16_t parts = 0;
  auto enable = [&parts](PointerCells::Part part) { parts |= static_cast<std::uint16_t>(1u << part); };
  c.hitbox_id = hitbox.id;
  c.bounds = hitbox.bounds;
  // Copied field by field: a whole optional made on the stack is read back
  // wider than it was written, which stalls the load.
  if (const EntityId* view = window.current_view_if())
    c.view.emplace(*view);
  else
    c.view.reset();
  if (state)
    // A block refilled every frame mostly points there already: then its
    // count is left alone.
    if (c.shared != state->shared_cells)
      c.shared = state->shared_cells;
  // What the rare cells hold is set anew below.
  if (PointerCells::Rare* rare = c.rare.get()) {
    rare->group_hover_hitbox.reset();
    rare->group_active_hitbox.reset();
    rare->hover_listener.reset();
    rare->hover_reported.reset();
  }
  // 10–11. Hover redraws. The flags start from what this paint showed: an
  // element that appeared under a resting pointer is painted hovered while
  // no move has set its flag, and the move that leaves it must redraw it.
  if (state) {
    if (hover_style) {
      state->shared_cells->hover_flags.element = window.is_hovered(hitbox);
      enable(PointerCells::HoverRedraw);
    }
    if (group_hover_style) {
      if (std::optional<HitboxId> group_hitbox = GroupHitboxes::get(group_hover_style->group, app)) {
        state->shared_cells->hover_flags.group = window.is_hovered(*group_hitbox);
        c.rare_cells().group_hover_hitbox = group_hitbox;
        enable(PointerCells::GroupHoverRedraw);
      }
    }
  }
  // 12. Taken out of the element.
  PointerExtras* pointer = m_pointer.get();
  const bool rare_clicks = extras && (!extras->aux_click_listeners.empty() || extras->drag_listener);
  const bool clicks_or_drag = (pointer && !pointer->click_listeners.empty()) || rare_clicks;
  const bool take_clicks = clicks_or_drag && state;
  if (take_clicks && pointer)
    c.clicks = std::move(pointer->click_listeners);
  else
    c.clicks.clear();
  if (pointer)
    pointer->click_listeners.clear();
  if (c.rare || (take_clicks && rare_clicks)) {
    PointerCells::Rare& rare = c.rare_cells();
    if (take_clicks && extras) {
      rare.drag = std::move(extras->drag_listener);
      // Read only here: the base style's cursor lies on a cache line that
      // paint otherwise leaves alone.
      rare.drag_cursor = rare.drag ? base_cursor() : std::nullopt;
      rare.aux_clicks = std::move(extras->aux_click_listeners);
    } else {
      rare.drag.reset();
      rare.aux_clicks.clear();
    }
  }
  if (extras) {
    extras->drag_listener.reset();
    extras->aux_click_listeners.clear();
  }
  // 13. Drops.
  if (extras && !extras->drop_listeners.empty()) {
    PointerCells::Rare& rare = c.rare_cells();
    rare.drops = std::move(extras->drop_listeners);
    rare.accepts = std::move(extras->can_drop);
    enable(PointerCells::Drop);
  } else if (c.rare) {
    c.rare->drops.clear();
    c.rare->accepts = nullptr;
  }
  if (extras) {
    extras->drop_listeners.clear();
    extras->can_drop = nullptr;
  }
  c.press_released = false;
  c.has_aux = false;

  // 14. The rest needs the element's state.
  if (state) {
    // 15. Clicks and drags.
    if (clicks_or_drag) {
      c.has_aux = c.rare && !c.rare->aux_clicks.empty();
      enable(PointerCells::ClickDown);
      enable(PointerCells::ClickMove);
      enable(PointerCells::ClickUp);
      if (focused_at_paint && !c.clicks.empty())
        register_keyboard_clicks(cells, state->share(&SharedElementCells::keyboard_press), window);
    }
    // 16. Hover callback.
    if (pointer && pointer->hover_listener) {
      PointerCells::Rare& rare = c.rare_cells();
      rare.hover_listener = pointer->hover_listener;
      rare.hover_reported = state->share(&SharedElementCells::hover_listener_state);
      const bool hovered = c.hover_callback_hovered(window, app);
      if (hovered != *rare.hover_reported) {
        window.defer(app, [reported = rare.hover_reported, listener = rare.hover_listener, hovered](Window& window,
                                                                                                   App& app) {
          if (*reported == hovered)
            return;
          *reported = hovered;
          (*listener)(hovered, window, app);
        });
      }
      enable(PointerCells::HoverCallbackMove);
      enable(PointerCells::HoverCallbackExit);
    }
    // 17. Tooltip.
    if (pointer && pointer->has_tooltip) {
      c.tooltip_hoverable = pointer->tooltip_hoverable;
      c.tooltip_beside = pointer->tooltip_beside;
      c.tooltip_build = std::move(pointer->tooltip_build);
      pointer->has_tooltip = false;
      c.tooltip_delay = pointer->tooltip_delay;
      c.tooltip_id = pointer->tooltip_id;
      enable(PointerCells::TooltipMove);
      enable(PointerCells::TooltipDown);
      enable(PointerCells::TooltipLongPress);
      enable(PointerCells::TooltipWheel);
    } else if (c.tooltip_build) {
      c.tooltip_build = nullptr;
    }
    // 18. The pressed state.
    if (group_active_style) {
      if (std::optional<HitboxId> group_hitbox = GroupHitboxes::get(group_active_style->group, app))
        c.rare_cells().group_active_hitbox = group_hitbox;
    }
    enable(PointerCells::PressUp);
    enable(PointerCells::PressDown);
  }
  c.parts = parts;
  if (parts == 0)
    return;
  window.on_any_mouse_event(
      [cells = std::move(cells)](TypeId type, const void* event, DispatchPhase phase, Window& window, App& app) {
        PointerCells& c = *cells;
        const RunningScope running(c);
        constexpr int count = PointerCells::PartCount;
        if (phase == DispatchPhase::Capture) {
          for (int part = 0; part < count && app.propagate_event(); ++part) {
            if (c.enabled(static_cast<PointerCells::Part>(part)))
              c.run(static_cast<PointerCells::Part>(part), type, event, phase, window, app);
          }
        } else {
          for (int part = count; part-- > 0 && app.propagate_event();) {
            if (c.enabled(static_cast<PointerCells::Part>(part)))
              c.run(static_cast<PointerCells::Part>(part), type, event, phase, window, app);
          }
        }
      });
}

void Interactivity::paint_content_listeners(const std::optional<Hitbox>& hitbox, const Style& style,
                                            InteractiveElementState* state, Window& window, App& app) {
  if (has_tracked_focus()) {
    m_tracked_focused_at_paint = window.focused() == tracked_focus_handle->id();
    // Its place in the Tab order comes before its children's.
    window.insert_tab_stop(*tracked_focus_handle);
  }
  if (hitbox) {
    if (AnyDrag* drag = app.active_drag()) {
      if (drag->cursor_style)
        window.set_cursor_style(*drag->cursor_style, std::nullopt);
    } else if (style.mouse_cursor) {
      window.set_cursor_style(*style.mouse_cursor, hitbox->id);
    }
    if (has_group())
      GroupHitboxes::push(*group, hitbox->id, app);
    if (m_extras && m_extras->window_control_area)
      window.insert_window_control_hitbox(*m_extras->window_control_area, *hitbox);
    paint_mouse_listeners(*hitbox, state, window, app);
    // Asked here: most elements have neither, and the calls would cost
    // more than the answer.
    if (scroll_offset)
      paint_scroll_listener(*hitbox, style, window, app);
  }
  if (m_extras || has_key_context())
    paint_keyboard_listeners(window, app);
}

void Interactivity::end_content(const std::optional<Hitbox>& hitbox, App& app) {
  if (hitbox && has_group())
    GroupHitboxes::pop(*group, app);
}

void Interactivity::paint_scroll_listener(const Hitbox& hitbox, const Style& style, Window& window, App& app) {
  static_cast<void>(app);
  if (!scroll_offset)
    return;
  const std::optional<EntityId> view = window.current_view();
  if (smooth_scroll && smooth_scroll->is_running() && !smooth_scroll->frame_requested())
    glide_scroll_offset(scroll_offset, smooth_scroll, view, window);
  window.on_mouse_event<ScrollWheelEvent>(
      [hitbox, line_height = window.line_height(), overflow = style.overflow,
       restrict_axis = style.restrict_scroll_to_axis, concurrent = style.concurrent_scroll, offset = scroll_offset,
       ongoing = ongoing_scroll, smooth = smooth_scroll,
       view](const ScrollWheelEvent& event, DispatchPhase phase, Window& window, App& app) {
        if (phase != DispatchPhase::Bubble || !window.is_in_hit_test(hitbox))
          return;
        const bool lines = !event.delta.is_pixels();
        Point<Pixels> delta;
        if (lines) {
          const Point<float> count = event.delta.line_delta();
          delta = {Pixels(count.x * line_height.value()), Pixels(count.y * line_height.value())};
        } else {
          delta = event.delta.pixel_delta();
          if (restrict_axis && ongoing)
            ongoing->filter(delta, event.touch_phase, app.foreground_executor().now());
        }
        const bool scroll_x = overflow.x == Overflow::Scroll;
        const bool scroll_y = overflow.y == Overflow::Scroll;
        float dx = 0;
        float dy = 0;
        if (scroll_x) {
          dx = delta.x.value();
          // A plain vertical wheel moves a container that scrolls sideways only.
          if (dx == 0 && !restrict_axis && !scroll_y)
            dx = delta.y.value();
        }
        if (scroll_y) {
          dy = delta.y.value();
          if (dy == 0 && !restrict_axis && !scroll_x)
            dy = delta.x.value();
        }
        if (dx != 0 && dy != 0 && !concurrent) {
          if (std::abs(dx) > std::abs(dy))
            dy = 0;
          else
            dx = 0;
        }
        // A delta that is no number (from a device, or lines times the line
        // height past the largest float) would stick in the offset: the
        // clamp at layout keeps a NaN, and the content would vanish.
        if (!std::isfinite(dx) || !std::isfinite(dy))
          return;
        const Point<float> count = event.delta.line_delta();
        if (smooth && lines && !app.reduced_motion() && is_whole(count.x) && is_whole(count.y)) {
          if (dx == 0 && dy == 0)
            return;
          smooth->push(*offset, {Pixels(dx), Pixels(dy)}, app.foreground_executor().now());
          glide_scroll_offset(offset, smooth, view, window);
          return;
        }
        if ((dx != 0 || dy != 0) && smooth) {
          const bool in_step = *offset == smooth->anchor();
          const Point<Pixels> rest = smooth->remaining();
          smooth->stop();
          if (in_step) {
            dx += rest.x.value();
            dy += rest.y.value();
          }
        }
        const Point<Pixels> old = *offset;
        *offset = {old.x + Pixels(dx), old.y + Pixels(dy)};
        if (!(*offset == old) && view)
          app.notify(*view);
      });
}

void Interactivity::paint_keyboard_listeners(Window& window, App&) {
  if (key_context)
    window.next_dispatch_tree().set_key_context(*key_context);
  InteractivityExtras* extras = m_extras.get();
  if (!extras)
    return;
  for (KeyListenerFn<KeyDownEvent>& listener : extras->key_down_listeners)
    window.on_key_event<KeyDownEvent>(std::move(listener));
  extras->key_down_listeners.clear();
  for (KeyListenerFn<KeyUpEvent>& listener : extras->key_up_listeners)
    window.on_key_event<KeyUpEvent>(std::move(listener));
  extras->key_up_listeners.clear();
  for (DispatchActionListener& listener : extras->action_listeners)
    window.next_dispatch_tree().on_action(listener.action_type, std::move(listener.listener));
  extras->action_listeners.clear();
  for (auto& listener : extras->modifiers_changed_listeners)
    window.on_modifiers_changed(std::move(listener));
  extras->modifiers_changed_listeners.clear();
}

void Interactivity::paint_hover_group_handler(Window& window, App& app) {
  if (!group_hover_style)
    return;
  std::optional<HitboxId> group_hitbox = GroupHitboxes::get(group_hover_style->group, app);
  if (!group_hitbox)
    return;
  const HitboxId group = *group_hitbox;
  const bool was_hovered = window.is_hovered(group);
  window.on_mouse_event<MouseMoveEvent>([group, was_hovered, view = window.current_view()](
                                            const MouseMoveEvent&, DispatchPhase phase, Window& window, App& app) {
    if (phase == DispatchPhase::Capture && window.is_hovered(group) != was_hovered && view)
      app.notify(*view);
  });
}

}  // namespace fendrel
