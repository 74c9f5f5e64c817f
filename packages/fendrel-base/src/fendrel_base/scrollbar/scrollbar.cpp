/*
 * Draws the scrollbars over a scrollable container and turns mouse and touch input on them into
 * offsets on its scroll handle. Prepaint reads the handle, the theme and the stored state, decides
 * whether the bars show and fills one slot per bar; paint draws those slots and registers
 * listeners holding the same geometry. The listeners record hover, drag and activity in a state
 * cell that both bars share, then notify the view, and the next prepaint picks the change up from
 * there. Offsets run negative as the content scrolls forward.
 */
#include "fendrel_base/scrollbar/scrollbar.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "fendrel/app/app.h"
#include "fendrel/key_dispatch/dispatch_tree.h"
#include "fendrel/platform/cursor_style.h"
#include "fendrel/platform/input_event.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"

namespace fendrel_base::scrollbar {

using namespace fendrel;
using theme::Theme;

namespace {

// The track thickness when neither the scrollbar's own idle track style nor the theme's gives one.
constexpr float k_default_thickness = 16;

// What every value read from outside becomes before it is drawn: a length
// that is not a finite number or is negative counts as 0, so that no NaN
// reaches layout and no bar turns inside out.
float length_or_zero(float value) { return std::isfinite(value) && value > 0 ? value : 0.0f; }
// For positions and offsets, where a negative value is valid and must survive; only NaN and the
// infinities become 0.
float finite_or_zero(float value) { return std::isfinite(value) ? value : 0.0f; }

// Origin and size get different rules: an origin of -20 stays -20, while a width of -20 becomes 0.
Bounds<Pixels> sane(Bounds<Pixels> b) {
  return {{Pixels(finite_or_zero(b.origin.x.value())), Pixels(finite_or_zero(b.origin.y.value()))},
          {Pixels(length_or_zero(b.size.width.value())), Pixels(length_or_zero(b.size.height.value()))}};
}

Point<Pixels> sane(Point<Pixels> p) {
  return {Pixels(finite_or_zero(p.x.value())), Pixels(finite_or_zero(p.y.value()))};
}

// The installed theme, or the built-in one, read in place: a copy of the
// whole theme would copy its shadow lists every frame.
const Theme& theme_of(const App& app) {
  // Built on the first call that gets here and kept until the program ends, so the returned
  // reference does not dangle.
  static const Theme k_built_in;
  return app.has_global<Theme>() ? app.global<Theme>() : k_built_in;
}

// The component of a point that runs along the bar. Grab distances are measured with it, so the
// position across the bar plays no part in them.
float along(BarAxis axis, Point<Pixels> p) { return axis == BarAxis::Horizontal ? p.x.value() : p.y.value(); }

// Applies the opacity to the solid colour and the gradient stops alike, so the result holds
// whichever of them the tag selects. The fill comes in by value, so the slot's own fill keeps its
// full strength.
Background faded(Background fill, float opacity) {
  fill.solid = fill.solid.opacity(opacity);
  for (LinearColorStop& stop : fill.colors)
    stop.color = stop.color.opacity(opacity);
  return fill;
}

// Lets paint skip a quad that would show nothing. A gradient counts as invisible only when both of
// its stops are fully transparent; one visible stop is enough to draw it.
bool invisible(const Background& fill) {
  if (fill.tag == BackgroundTag::LinearGradient)
    return fill.colors[0].color.a <= 0 && fill.colors[1].color.a <= 0;
  return fill.solid.a <= 0;
}

ResolvedThumbStyle idle_defaults(const Theme& theme) {
  return {6, 4, 0, 48, solid_background(theme.tokens.colors.foreground.with_alpha(0.35f))};
}
ResolvedThumbStyle active_defaults(const Theme& theme) {
  return {8, 4, 0, 48, solid_background(theme.tokens.colors.foreground.with_alpha(0.55f))};
}

// What one bar's listeners share; one block per bar per frame.
struct BarInput {
  SharedScrollbarHandle handle;
  // The same cell for both bars and across the listeners, so a change made by one is seen by the
  // next one that reads it.
  std::shared_ptr<ScrollbarState::Cell> cell;
  // The whole scrolled area, against which wheel events are tested; presses and hover are tested
  // against the narrower track.
  Bounds<Pixels> area;
  Bounds<Pixels> track;
  // As long as the drawn thumb but as thick as the track, so a thin thumb is still easy to catch.
  Bounds<Pixels> thumb_hit;
  // The geometry of the thumb as drawn this frame, used for a click on the track.
  ThumbGeometry click;
  // The geometry of the thumb in its dragged style. Its minimum length and margin may differ from
  // the drawn ones, and the bar takes that style once the drag has begun.
  ThumbGeometry drag;
  Duration interval;
  NotifyTarget target;
  float opacity = 0;
  BarAxis axis = BarAxis::Vertical;
  ScrollbarShowMode mode = ScrollbarShowMode::WhileScrolling;
  bool visible = false;

  bool horizontal() const { return axis == BarAxis::Horizontal; }
  // In the first frame of a fade-in the opacity is still 0 while `visible` is already true, so
  // either one makes the bar respond.
  bool shown() const { return opacity > 0 || visible; }
  // Where the stored grab puts the thumb for a pointer at `p`.
  Point<Pixels> drag_to(Point<Pixels> p, const ScrollbarStateInner& inner) const {
    return drag.drag_offset(horizontal(), p, inner.drag_grab, handle->offset());
  }
  // Stores the distance from the thumb's start to the grabbed point, so that the thumb does not
  // jump under the pointer: a press at 130 on a thumb that starts at 100 stores 30.
  void start_drag(Point<Pixels> grabbed_at, Instant now) const {
    handle->start_drag();
    ScrollbarStateInner inner = ScrollbarState::read(*cell);
    inner.begin_drag(axis, along(axis, grabbed_at) - along(axis, thumb_hit.origin), now);
    ScrollbarState::write(*cell, inner);
  }
  // Counterpart of start_drag: both the handle and the cell must be told, or one of them would go
  // on believing that a drag is running.
  void end_drag(Instant now) const {
    handle->end_drag();
    ScrollbarStateInner inner = ScrollbarState::read(*cell);
    inner.finish_drag(now);
    ScrollbarState::write(*cell, inner);
  }
  // Compares with this bar's own axis, because the shared cell may hold a drag of the other bar.
  bool dragging() const { return ScrollbarState::read(*cell).dragging_axis == axis; }
};

// The track test comes first, so a press elsewhere goes on to the elements beneath. A press on the
// track stops here, whether it hits the thumb or not.
void on_mouse_down(const BarInput& bar, const MouseDownEvent& event, App& app) {
  if (!bar.track.contains(event.position))
    return;
  app.set_propagate_event(false);
  const Instant now = app.background_executor().now();
  if (bar.thumb_hit.contains(event.position)) {
    bar.start_drag(event.position, now);
    // The state is read again because start_drag has just stored the grab that drag_to needs.
    bar.handle->set_offset(bar.drag_to(event.position, ScrollbarState::read(*bar.cell)));
  } else {
    // A track click centres the thumb under the pointer; no drag starts.
    Point<Pixels> grab{};
    (bar.horizontal() ? grab.x : grab.y) = Pixels(bar.click.thumb_length / 2);
    bar.handle->set_offset(bar.click.drag_offset(bar.horizontal(), event.position, grab, bar.handle->offset()));
  }
  app.notify(bar.target.view);
}

// Updates the hover state first and then moves a running drag. Both bars get each move, so hover
// marks are cleared only when they name this bar's axis; otherwise one bar would wipe out the
// other's.
void on_mouse_move(const BarInput& bar, const MouseMoveEvent& event, App& app) {
  const Instant now = app.background_executor().now();
  // With OnHover a hidden bar must still notice the pointer, since that is what brings it up. In
  // the other modes a hidden bar ignores the pointer.
  const bool reachable = bar.mode == ScrollbarShowMode::OnHover || bar.shown();
  ScrollbarStateInner inner = ScrollbarState::read(*bar.cell);
  bool changed = false;
  if (!(reachable && bar.track.contains(event.position))) {
    if (inner.hovered_axis == bar.axis) {
      inner.hovered_axis.reset();
      // Leaving the track counts as activity, so the hide delay starts from this moment.
      inner.last_activity_at = now;
      changed = true;
    }
  } else {
    // Refreshed on every move over the track, even when nothing else changes, but by itself this
    // causes no redraw.
    inner.last_activity_at = now;
    if (inner.hovered_axis != bar.axis) {
      inner.hovered_axis = bar.axis;
      changed = true;
    }
  }
  if (reachable && bar.thumb_hit.contains(event.position)) {
    if (inner.hovered_thumb_axis != bar.axis) {
      inner = inner.with_hovered_on_thumb(bar.axis, now);
      changed = true;
    }
  } else if (inner.hovered_thumb_axis == bar.axis) {
    inner.hovered_thumb_axis.reset();
    changed = true;
  }
  // Stored before the drag part, which hands the cell itself to notify_drag; writing this copy
  // afterwards could overwrite what was put there in the meantime.
  ScrollbarState::write(*bar.cell, inner);
  // The drag is not tied to the track: the pointer may wander off the bar and the thumb still
  // follows, as long as the left button is reported as held.
  if (inner.dragging_axis == bar.axis && event.pressed_button == MouseButton::Left) {
    app.set_propagate_event(false);
    const Point<Pixels> offset = bar.drag_to(event.position, inner);
    // A move that changes neither the offset nor the hover state, such as one straight across the
    // bar, ends without a redraw.
    if (offset != bar.handle->offset())
      bar.handle->set_offset(offset);
    else if (!changed)
      return;
    ScrollbarState::notify_drag(bar.cell, now, bar.interval, bar.target, app);
    return;
  }
  if (changed)
    app.notify(bar.target.view);
}

// Applies the release position before ending the drag, because drag_to works from the grab stored
// for that drag. The release may lie anywhere, so there is no track test.
void on_mouse_up(const BarInput& bar, const MouseUpEvent& event, App& app) {
  if (!bar.dragging())
    return;
  bar.handle->set_offset(bar.drag_to(event.position, ScrollbarState::read(*bar.cell)));
  bar.end_drag(app.background_executor().now());
  app.notify(bar.target.view);
}

// Does not scroll anything itself. It compares the handle's offset with the last one seen, and a
// difference counts as activity that brings the bars up. With two bars the first listener stores
// the new offset, so the second finds no difference and does not notify again.
void on_wheel(const BarInput& bar, const ScrollWheelEvent& event, App& app) {
  if (!bar.area.contains(event.position))
    return;
  const Point<Pixels> offset = bar.handle->offset();
  ScrollbarStateInner inner = ScrollbarState::read(*bar.cell);
  if (offset == inner.last_offset)
    return;
  inner.last_activity_at = app.background_executor().now();
  inner.last_offset = offset;
  ScrollbarState::write(*bar.cell, inner);
  app.notify(bar.target.view);
}

void on_touch_drag(const BarInput& bar, const TouchDragEvent& event, Window& window, App& app) {
  const Instant now = app.background_executor().now();
  // Marks the event as handled in both ways: other code that checks default_prevented leaves it
  // alone, and it travels no further.
  auto claim = [&] {
    window.prevent_default();
    app.set_propagate_event(false);
  };
  switch (event.phase) {
    case TouchPhase::Started:
      // The test uses the point where the touch began, not where it is now: a finger that has
      // already slid off the thumb still drags it, and the distance covered so far is applied at
      // once.
      if (!bar.shown() || window.default_prevented() || !bar.thumb_hit.contains(event.origin))
        return;
      bar.start_drag(event.origin, now);
      bar.handle->set_offset(bar.drag_to(event.position, ScrollbarState::read(*bar.cell)));
      claim();
      app.notify(bar.target.view);
      return;
    case TouchPhase::Moved:
      if (!bar.dragging())
        return;
      bar.handle->set_offset(bar.drag_to(event.position, ScrollbarState::read(*bar.cell)));
      claim();
      ScrollbarState::notify_drag(bar.cell, now, bar.interval, bar.target, app);
      return;
    case TouchPhase::Ended:
    case TouchPhase::Cancelled:
      // A cancelled touch leaves the offset where the last move put it; only a proper end applies
      // the final position.
      if (!bar.dragging())
        return;
      if (event.phase == TouchPhase::Ended)
        bar.handle->set_offset(bar.drag_to(event.position, ScrollbarState::read(*bar.cell)));
      bar.end_drag(now);
      claim();
      app.notify(bar.target.view);
      return;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Styles

ResolvedThumbStyle Scrollbar::resolve_thumb(const ScrollbarThumbStyle& state, const ScrollbarThumbStyle& idle,
                                            const ScrollbarThumbStyle& theme_state,
                                            const ScrollbarThumbStyle& theme_idle, const ResolvedThumbStyle& defaults) {
  // Takes the first value that is set, in the order own state, own idle, theme state, theme idle,
  // default. An own idle thickness of 10 therefore beats a theme's hover thickness of 12. A set
  // value of -3 gives 0 and does not fall through to the next style.
  auto pick = [&](auto field, float fallback) {
    for (const ScrollbarThumbStyle* style : {&state, &idle, &theme_state, &theme_idle}) {
      if (const std::optional<Pixels>& value = style->*field)
        return length_or_zero(value->value());
    }
    return fallback;
  };
  ResolvedThumbStyle resolved;
  resolved.thickness = pick(&ScrollbarThumbStyle::thickness, defaults.thickness);
  resolved.margin = pick(&ScrollbarThumbStyle::margin, defaults.margin);
  resolved.radius = pick(&ScrollbarThumbStyle::radius, defaults.radius);
  resolved.min_length = pick(&ScrollbarThumbStyle::min_length, defaults.min_length);
  resolved.fill = state.fill         ? *state.fill
                  : idle.fill        ? *idle.fill
                  : theme_state.fill ? *theme_state.fill
                  : theme_idle.fill  ? *theme_idle.fill
                                     : defaults.fill;
  return resolved;
}

// Chooses the styles for a state; each unset field then falls back separately. A hovered track
// changes only the track's look and keeps the idle thumb, while a hovered thumb brings the active
// track style with it.
BarLook Scrollbar::look(BarState state, const Theme& theme) const {
  const ScrollbarTrackStyle* own = &m_track_idle;
  const ScrollbarTrackStyle* themed = &theme.scrollbar_track_idle;
  const ScrollbarThumbStyle* thumb = &m_thumb_idle;
  const ScrollbarThumbStyle* theme_thumb = &theme.scrollbar_thumb_idle;
  ResolvedThumbStyle defaults = idle_defaults(theme);
  switch (state) {
    case BarState::Dragged:
      own = &m_track_active;
      themed = &theme.scrollbar_track_active;
      thumb = &m_thumb_active;
      theme_thumb = &theme.scrollbar_thumb_active;
      defaults = active_defaults(theme);
      break;
    case BarState::ThumbHovered:
      own = &m_track_active;
      themed = &theme.scrollbar_track_active;
      thumb = &m_thumb_hover;
      theme_thumb = &theme.scrollbar_thumb_hover;
      defaults = active_defaults(theme);
      break;
    case BarState::Hovered:
      own = &m_track_hover;
      themed = &theme.scrollbar_track_hover;
      break;
    case BarState::Idle: break;
  }
  // Own styles come before the theme's, as for the thumb. In the idle state the same style is
  // looked up twice, which changes nothing.
  auto colour = [&](std::optional<Hsla> ScrollbarTrackStyle::*field) {
    for (const ScrollbarTrackStyle* style : {own, &m_track_idle, themed, &theme.scrollbar_track_idle}) {
      if (const std::optional<Hsla>& value = style->*field)
        return *value;
    }
    return Hsla::transparent_black();
  };
  return {colour(&ScrollbarTrackStyle::background), colour(&ScrollbarTrackStyle::border),
          resolve_thumb(*thumb, m_thumb_idle, *theme_thumb, theme.scrollbar_thumb_idle, defaults)};
}

BarLook Scrollbar::style_for_active(const Theme& theme) const { return look(BarState::Dragged, theme); }

// ---------------------------------------------------------------------------
// Element

std::pair<LayoutId, NoState> Scrollbar::request_layout(const std::optional<GlobalElementId>&, Window& window, App& app) {
  Style style;
  // Absolute and as large as the parent, so the bars lie over the content and take no room from
  // it.
  style.position = Position::Absolute;
  style.size = {Length(relative(1)), Length(relative(1))};
  return {window.request_layout(style, {}, app), NoState{}};
}

// Works on a copy of the stored state from start to end and writes it back once, after the bars
// are computed. The steps depend on their order: activity decides visibility, visibility drives
// the fade, and the bars take their opacity from it.
ScrollbarPrepaintState Scrollbar::prepaint(const std::optional<GlobalElementId>&, Bounds<Pixels> bounds, NoState&,
                                           Window& window, App& app) {
  ScrollbarPrepaintState out;
  // 1. The area, and a hitbox over it.
  const Bounds<Pixels> area = sane(m_bounds_override ? *m_bounds_override
                                   : m_use_layout_bounds ? bounds
                                                         : m_handle->viewport_bounds());
  window.with_content_mask(area, [&] { out.hitbox = window.insert_hitbox(area, HitboxMode::PassThrough); });

  // 2. The state, the mode and its durations.
  const Instant now = app.background_executor().now();
  Entity<ScrollbarState> entity = window.use_keyed_state<ScrollbarState>(
      ElementId("scrollbar-state"), app, [now](Window&, Context<ScrollbarState>&) { return ScrollbarState(now); });
  out.state = app.read_entity(entity).cell();
  ScrollbarStateInner inner = ScrollbarState::read(*out.state);
  const Theme& theme = theme_of(app);
  const ScrollbarShowMode mode = m_show.value_or(theme.scrollbar_show);
  out.mode = mode;
  out.rounded = theme.tokens.radius.medium != 0;
  Duration fade_in = theme.scrollbar_fade_in;
  Duration fade_out = theme.scrollbar_fade_out;
  Duration expand = theme.scrollbar_expand;
  // Reduced motion turns off all three animations. The Always mode drops only the fades, so the
  // thumb still grows and shrinks there.
  if (app.reduced_motion()) {
    fade_in = fade_out = expand = Duration::zero();
  } else if (mode == ScrollbarShowMode::Always) {
    fade_in = fade_out = Duration::zero();
  }

  // 3. A scroll from anywhere counts as activity.
  const Point<Pixels> offset = sane(m_handle->offset());
  if (offset != inner.last_offset) {
    inner.last_activity_at = now;
    inner.last_offset = offset;
  }

  // 4. Whether the bars show, and their fade and slide.
  const Duration hide_delay = theme.scrollbar_hide_delay;
  // Hover alone keeps a bar up only under a condition: in OnHover mode it is enough, while in
  // WhileScrolling it holds a bar that can still be seen but does not bring back a hidden one.
  const bool engaged = inner.hovered_axis || inner.hovered_thumb_axis;
  const bool recent = inner.last_activity_at && now - *inner.last_activity_at < hide_delay;
  const bool visible = (engaged && mode == ScrollbarShowMode::OnHover) ||
                       (engaged && mode == ScrollbarShowMode::WhileScrolling && inner.visibility.sample(now).opacity > 0) ||
                       mode == ScrollbarShowMode::Always || inner.dragging_axis || recent;
  const bool slide = mode == ScrollbarShowMode::OnHover && inner.hovered_thumb_axis
                         ? theme.scrollbar_slide_in_on_thumb_hover
                         : theme.scrollbar_slide_in;
  const float target = visible ? 1 : 0;
  const Duration fade = visible ? fade_in : fade_out;
  VisibilityAnimation& v = inner.visibility;
  // Without a fade the bars jump to their end state, and no division or zero-length animation is
  // involved.
  if (fade <= Duration::zero()) {
    v = VisibilityAnimation::resting(now, target);
    inner.slide_in = slide;
  } else if (!(v.opacity.to == target && v.reveal.to == target && inner.slide_in == slide)) {
    // Starts from what is on screen now, so a reversal in mid-fade does not jump. The time shrinks
    // with the distance left: hiding at opacity and reveal 0.25 takes a quarter of the fade-out.
    const VisibilityAnimation::Sample at = v.sample(now);
    // A bar that appears without sliding starts fully in place, so only its opacity changes.
    const float reveal_from = visible && !slide ? 1.0f : at.reveal;
    const float distance = std::max(std::abs(target - at.opacity), std::abs(target - reveal_from));
    const Duration scaled = std::chrono::duration_cast<Duration>(fade * static_cast<double>(distance));
    v.opacity = {now, scaled, at.opacity, target};
    v.reveal = {now, scaled, reveal_from, target};
    inner.slide_in = slide;
  }
  const VisibilityAnimation::Sample shown = v.sample(now);
  bool animating = shown.running;

  // 5. The hide timer: the next frame after the delay starts the fade-out.
  if (!engaged && !inner.dragging_axis && recent && !inner.hide_timer_pending) {
    // Keeps a second timer from being started by the frames drawn while one is pending. The timer
    // covers only what remains: with a delay of 1000 ms and activity 300 ms ago, it is 700 ms.
    inner.hide_timer_pending = true;
    ScrollbarState::schedule_hide(out.state, hide_delay - (now - *inner.last_activity_at),
                                  {window.expect_current_view(), window.handle()}, app);
  }

  // 6. The bars.
  const Size<Pixels> content_px = m_content_size_override.value_or(m_handle->content_size());
  const float content_w = length_or_zero(content_px.width.value());
  const float content_h = length_or_zero(content_px.height.value());
  // Only idle styles are asked, so the track and the hit area keep their thickness whatever the
  // pointer does.
  const float thickness = length_or_zero(m_track_idle.thickness            ? m_track_idle.thickness->value()
                                         : theme.scrollbar_track_idle.thickness ? theme.scrollbar_track_idle.thickness->value()
                                                                                : k_default_thickness);
  const BarLook active = style_for_active(theme);
  BarAxis axes[2];
  std::size_t count = 0;
  if (m_axis != ScrollbarAxis::Vertical)
    axes[count++] = BarAxis::Horizontal;
  if (m_axis != ScrollbarAxis::Horizontal)
    axes[count++] = BarAxis::Vertical;
  for (std::size_t i = 0; i < count; ++i) {
    const BarAxis axis = axes[i];
    const bool horizontal = axis == BarAxis::Horizontal;
    const float viewport = horizontal ? area.size.width.value() : area.size.height.value();
    const float content = horizontal ? content_w : content_h;
    // Content that fits, or fits exactly, gets no bar. This also keeps the largest offset above 0,
    // by which the ratio below divides.
    if (!(viewport < content))
      continue;
    const float scrolled = horizontal ? offset.x.value() : offset.y.value();

    const Bounds<Pixels> track = horizontal
        ? Bounds<Pixels>{{area.origin.x, area.bottom() - px(thickness)}, {area.size.width, px(thickness)}}
        : Bounds<Pixels>{{area.right() - px(thickness), area.origin.y}, {px(thickness), area.size.height}};
    // With both bars, the horizontal thumb stops short of the corner where the vertical track
    // runs. The vertical thumb keeps its full length.
    const float corner = horizontal && m_axis == ScrollbarAxis::Both ? thickness : 0.0f;
    const float track_length = std::max(viewport - corner, 0.0f);
    const float track_start = horizontal ? area.origin.x.value() : area.origin.y.value();

    const BarState state = inner.dragging_axis == axis         ? BarState::Dragged
                           : inner.hovered_thumb_axis == axis ? BarState::ThumbHovered
                           : inner.hovered_axis == axis       ? BarState::Hovered
                                                              : BarState::Idle;
    const BarLook bar_look = look(state, theme);
    const ResolvedThumbStyle& thumb = bar_look.thumb;

    // Kept in the stored state per axis, so a change of thickness continues over the following
    // frames.
    ThicknessTransition& transition = inner.thickness(axis);
    transition.retarget(thumb.thickness, expand, now);
    const float width = transition.value(now);
    animating = animating || transition.running(now);

    const float proportional = viewport * viewport / content;
    // The slot is the thumb plus its margin at both ends. With viewport and track 200, content
    // 1000, minimum length 48 and margin 4, the proportional 40 is raised to 48: the thumb is 40
    // long, travels 152 and stands for 800 of scrolling. The track length caps the slot, and the
    // inset is at most half of it, so the thumb length never turns negative.
    auto geometry = [&](float min_length, float margin) {
      const float slot = std::min(std::max(proportional, min_length), track_length);
      const float inset = std::clamp(margin, 0.0f, slot / 2);
      return ThumbGeometry{track_start, inset, slot - 2 * inset, track_length - slot, content - viewport};
    };
    const ThumbGeometry click = geometry(thumb.min_length, thumb.margin);
    const ThumbGeometry drag = geometry(active.thumb.min_length, active.thumb.margin);
    // Clamped because an offset may lie past either end. In the example above, an offset of -400
    // gives 0.5 and puts the thumb 4 + 76 = 80 past the track's start.
    const float ratio = std::clamp(-scrolled / click.max_offset, 0.0f, 1.0f);
    const float thumb_start = track_start + click.inset + ratio * click.travel;

    // Across the bar, from its outer edge: the drawn thumb and the wider hit
    // area both end `margin` short of it.
    auto across = [&](float extent) {
      const float outer = horizontal ? area.bottom().value() : area.right().value();
      // With an outer edge at 300, a margin of 4 and an extent of 6, the thumb runs from 290 to
      // 296; growth therefore goes inward and the outer side stays put.
      const float start = outer - thumb.margin - extent;
      return horizontal ? Bounds<Pixels>{{px(thumb_start), px(start)}, {px(click.thumb_length), px(extent)}}
                        : Bounds<Pixels>{{px(start), px(thumb_start)}, {px(extent), px(click.thumb_length)}};
    };

    AxisPrepaintState bar;
    bar.thumb_fill = thumb.fill;
    window.with_content_mask(track, [&] { bar.track_hitbox = window.insert_hitbox(track, HitboxMode::PassThrough); });
    bar.track = track;
    bar.track_background = bar_look.track_background;
    bar.track_border = bar_look.track_border;
    bar.thumb_hit = across(thickness);
    bar.thumb = across(width);
    bar.thumb_radius = thumb.radius;
    bar.click_geometry = click;
    bar.drag_geometry = drag;
    bar.slide_distance = thickness;
    bar.opacity = shown.opacity;
    bar.reveal = shown.reveal;
    bar.axis = axis;
    bar.visible = visible;
    out.bar_slots[out.bar_count++] = bar;
  }

  ScrollbarState::write(*out.state, inner);
  if (animating)
    window.request_animation_frame();
  return out;
}

// Draws each slot and hands its geometry to the listeners, so input is tested against the layout
// of this frame. The area's content mask cuts off whatever slides past its edge.
void Scrollbar::paint(const std::optional<GlobalElementId>&, Bounds<Pixels> bounds, NoState&,
                      ScrollbarPrepaintState& state, Window& window, App&) {
  if (!state.hitbox || !state.state)
    return;
  const Bounds<Pixels> area = state.hitbox->bounds;
  const NotifyTarget target{window.expect_current_view(), window.handle()};
  const Duration interval = drag_interval(m_drag_fps);
  static_cast<void>(bounds);
  window.with_content_mask(area, [&] {
    for (const AxisPrepaintState& bar : state.bars()) {
      window.set_cursor_style(CursorStyle::Arrow, bar.track_hitbox.id);
      const float opacity = std::clamp(bar.opacity, 0.0f, 1.0f);
      // How far the bar is still pushed out: at reveal 0.25 and a thickness of 16 it sits 12 px
      // towards the outer edge, to the right for a vertical bar and downwards for a horizontal
      // one.
      const float slide = (1 - std::clamp(bar.reveal, 0.0f, 1.0f)) * bar.slide_distance;
      const Point<Pixels> shift = bar.axis == BarAxis::Vertical ? Point<Pixels>{px(slide), px(0)}
                                                                : Point<Pixels>{px(0), px(slide)};
      window.paint_layer(area, [&] {
        const Hsla track_colour = bar.track_background.opacity(opacity);
        if (track_colour.a > 0)
          window.paint_quad({{bar.track.origin + shift, bar.track.size}, {}, solid_background(track_colour), {}, {}});
        const Background fill = faded(bar.thumb_fill, opacity);
        if (!invisible(fill)) {
          const Bounds<Pixels> thumb{bar.thumb.origin + shift, bar.thumb.size};
          // Capped at half of the shorter side: a radius of 10 on a thumb 6 px thick becomes 3. A
          // theme whose medium radius is 0 gets square thumbs.
          const float radius = state.rounded ? std::min({bar.thumb_radius, thumb.size.width.value() / 2,
                                                         thumb.size.height.value() / 2})
                                             : 0.0f;
          window.paint_quad({thumb, Corners<Pixels>::all(px(std::max(radius, 0.0f))), fill, {}, {}});
        }
      });

      // One constant block owned jointly by the listeners; it keeps the state cell alive as long
      // as any of them exists.
      auto input = std::make_shared<const BarInput>(BarInput{m_handle, state.state, area, bar.track, bar.thumb_hit,
                                                             bar.click_geometry, bar.drag_geometry, interval, target,
                                                             bar.opacity, bar.axis, state.mode, bar.visible});
      window.on_mouse_event<ScrollWheelEvent>([input](const ScrollWheelEvent& e, DispatchPhase phase, Window&, App& app) {
        if (phase == DispatchPhase::Bubble)
          on_wheel(*input, e, app);
      });
      window.on_mouse_event<TouchDragEvent>([input](const TouchDragEvent& e, DispatchPhase phase, Window& w, App& app) {
        if (phase == DispatchPhase::Bubble)
          on_touch_drag(*input, e, w, app);
      });
      // A hidden bar takes no press, so clicks reach the content beneath it. The other listeners
      // are registered even then: wheel and hover can bring the bar up, and a release must still
      // end a drag.
      if (input->shown()) {
        window.on_mouse_event<MouseDownEvent>([input](const MouseDownEvent& e, DispatchPhase phase, Window&, App& app) {
          if (phase == DispatchPhase::Bubble)
            on_mouse_down(*input, e, app);
        });
      }
      window.on_mouse_event<MouseMoveEvent>([input](const MouseMoveEvent& e, DispatchPhase, Window&, App& app) {
        on_mouse_move(*input, e, app);
      });
      window.on_mouse_event<MouseUpEvent>([input](const MouseUpEvent& e, DispatchPhase phase, Window&, App& app) {
        if (phase == DispatchPhase::Bubble)
          on_mouse_up(*input, e, app);
      });
    }
  });
}

}  // namespace fendrel_base::scrollbar
