// The image element's phases: resolving the picture, loading and fallback
// elements, frame timing, sizing from the natural size, and painting.
#include "fendrel/elements/img.h"

#include <algorithm>
#include <cmath>

#include "fendrel/app/async_context.h"
#include "fendrel/element/style_paint.h"
#include "fendrel/util/log.h"
#include "fendrel/window/window.h"

namespace fendrel {

namespace {

// The absolute size of `length` in pixels, or none for auto and fractions.
std::optional<float> absolute_pixels(const Length& length, Pixels rem_size) {
  // An auto length has no definite form, so it ends up as none here and as false in `is_fraction`.
  const std::optional<DefiniteLength> definite = length.as_definite();
  if (!definite || !definite->is_absolute())
    return std::nullopt;
  return definite->absolute().to_pixels(rem_size).value();
}

bool is_fraction(const Length& length) {
  const std::optional<DefiniteLength> definite = length.as_definite();
  return definite && definite->is_fraction();
}

// Waits until the loading element is due, then draws the view again. Ends
// quietly when the application is gone.
Task<void> redraw_when_loading_is_due(AsyncApp async, EntityId view) {
  co_await async.background_executor().timer(k_image_loading_delay);
  static_cast<void>(async.update([view](App& app) { app.notify(view); }));
}

}  // namespace

// The first call only starts the clock and keeps the frame, so the first frame gets its full
// delay. A clock reading earlier than the last one counts as no time passed, and a picture without
// frames returns before the modulo could divide by zero.
bool advance_image_animation(ImgState& state, std::size_t frame_count, Duration delay, Instant now) {
  if (!state.last_frame_time) {
    state.last_frame_time = now;
    return false;
  }
  const Duration elapsed = std::max(now - *state.last_frame_time, Duration::zero());
  if (elapsed < delay || frame_count == 0)
    return false;
  // Wraps to the start: with three frames, index 2 is followed by 0.
  state.frame_index = (state.frame_index + 1) % frame_count;
  // The time already spent on the next frame counts toward it.
  state.last_frame_time = now - (elapsed - delay);
  return true;
}

void fill_image_style(Style& style, float natural_width, float natural_height, Pixels rem_size) {
  // Guards the divisions below: a zero, negative or non-finite side gives no usable ratio, and the
  // natural sides are then used as they are.
  const bool proportional = natural_width > 0 && natural_height > 0 && std::isfinite(natural_width) &&
                            std::isfinite(natural_height);
  if (!style.aspect_ratio && proportional)
    style.aspect_ratio = natural_width / natural_height;
  // The width is settled before the height, which may be derived from it. For a natural size of
  // 400 by 200, a height of 100 px gives a width of 200; with both sides auto, the width becomes
  // 400 and the height then follows as 200.
  if (style.size.width.is_auto()) {
    const std::optional<float> height = absolute_pixels(style.size.height, rem_size);
    style.size.width = Length(Pixels(height && proportional ? *height * natural_width / natural_height
                                                            : natural_width));
  }
  if (style.size.height.is_auto()) {
    // A width that was auto is absolute by now. A fractional width has no pixel size yet, so the
    // height falls back to the natural one.
    if (const std::optional<float> width = absolute_pixels(style.size.width, rem_size))
      style.size.height =
          Length(Pixels(proportional ? natural_height * *width / natural_width : natural_height));
    else if (is_fraction(style.size.width))
      style.size.height = Length(Pixels(natural_height));
  }
}

Bounds<Pixels> fitted_image_bounds(ObjectFit fit, Bounds<Pixels> bounds, Size<DevicePixels> image_size,
                                   float scale_factor) {
  // Only the modes that keep the picture's own size care how big a pixel
  // is; a picture drawn at twice its size must not show at twice its size.
  if ((fit == ObjectFit::None || fit == ObjectFit::ScaleDown) && scale_factor > 0 && scale_factor != 1) {
    // A picture of 400 by 200 pixels at scale factor 2 is placed as 200 by 100. Halves round away
    // from zero, so a side of 301 becomes 151.
    auto logical = [&](DevicePixels side) {
      return DevicePixels(static_cast<std::int32_t>(std::lround(static_cast<float>(side.value()) / scale_factor)));
    };
    image_size = {logical(image_size.width), logical(image_size.height)};
  }
  return fit.get_bounds(bounds, image_size);
}

// The image's own cache wins over the window's current one. Both request layout and paint ask, and
// a load that finishes in between can make their answers differ.
std::optional<ImageResult> Img::use_data(Window& window, App& app) const {
  return m_source.use_data(m_image_cache ? m_image_cache : window.image_cache(), window, app);
}

std::pair<LayoutId, ImgLayoutState> Img::request_layout(const std::optional<GlobalElementId>& global_id,
                                                        Window& window, App& app) {
  // The image's state is taken before the interactivity's phase and stored
  // back after it.
  return window.with_optional_element_state<ImgState>(
      global_id, [&](std::optional<std::optional<ImgState>> stored, Window& window) {
        // An outer none means that no state can be kept, and `state` stays empty; an inner none
        // means that nothing was stored yet, and a fresh state begins. The code below relies on
        // this difference to tell whether it may animate or time the loading.
        std::optional<ImgState> state;
        if (stored)
          state = stored->has_value() ? std::move(**stored) : ImgState{};
        ImgLayoutState layout{state ? state->frame_index : 0, std::nullopt};
        const LayoutId layout_id =
            m_interactivity.request_layout(global_id, window, app, [&](const Style& style, Window& window, App& app) {
              return request_picture_layout(style, global_id, state, layout, window, app);
            });
        // `state` and `layout` are moved out only now, after the callback that writes to both
        // through references has run.
        return std::pair(std::pair(layout_id, std::move(layout)), std::move(state));
      });
}

LayoutId Img::request_picture_layout(Style style, const std::optional<GlobalElementId>& global_id,
                                     std::optional<ImgState>& state, ImgLayoutState& layout, Window& window,
                                     App& app) {
  // There are three outcomes: no value while the picture is loading, a value holding an error
  // after a failure, and a value holding the image.
  const std::optional<ImageResult> data = use_data(window, app);
  if (data && *data) {
    const std::shared_ptr<const RenderImage>& image = **data;
    const std::size_t count = image->frame_count();
    const bool animating = count >= 2 && !app.reduced_motion() && window.is_window_active();
    if (state) {
      // The source may now yield a picture with fewer frames than the one the index came from:
      // index 5 with three frames becomes 2. This must precede the lookup of the frame's delay.
      state->frame_index = std::min(state->frame_index, count == 0 ? 0 : count - 1);
      if (animating)
        advance_image_animation(*state, count, image->delay(state->frame_index), app.background_executor().now());
      else
        state->last_frame_time.reset();
      // Drops the timer task along with the start time, so a picture that arrived in time causes
      // no later redraw for its loading element.
      state->started_loading.reset();
      layout.frame_index = state->frame_index;
    }
    const Size<DevicePixels> size = image->size(layout.frame_index);
    const float scale = image->scale_factor() > 0 ? image->scale_factor() : 1.0f;
    fill_image_style(style, static_cast<float>(size.width.value()) / scale,
                     static_cast<float>(size.height.value()) / scale, window.rem_size());
    // Asks for another frame on each layout while the picture animates, which keeps it playing.
    // Without an id the frame index can't advance, so redrawing would be useless.
    if (animating && global_id)
      window.request_animation_frame();
  } else if (data) {
    if (m_image_style.fallback)
      layout.replacement.emplace(m_image_style.fallback());
    if (state)
      state->started_loading.reset();
  } else if (state) {
    const Instant now = app.background_executor().now();
    // Only the first frame that finds the picture loading starts a timer; later ones compare
    // against the stored time. An image without state never gets here and stays an empty box while
    // loading.
    if (!state->started_loading) {
      const EntityId view = window.expect_current_view();
      // The lambda is no coroutine itself: it passes the context and view id by value into one,
      // whose frame keeps them while the timer waits, even after the lambda is gone.
      Task<void> timer = app.spawn([view](AsyncApp& async) { return redraw_when_loading_is_due(async, view); });
      state->started_loading.emplace(now, std::move(timer));
    } else if (now - state->started_loading->first > k_image_loading_delay && m_image_style.loading) {
      layout.replacement.emplace(m_image_style.loading());
    }
  }

  if (layout.replacement) {
    const LayoutId child = layout.replacement->request_layout(window, app);
    return window.request_layout(std::move(style), std::span<const LayoutId>(&child, 1), app);
  }
  return window.request_layout(std::move(style), {}, app);
}

std::optional<Hitbox> Img::prepaint(const std::optional<GlobalElementId>& id, Bounds<Pixels> bounds,
                                    ImgLayoutState& state, Window& window, App& app) {
  // Nothing inside the box scrolls: its content is as big as the box.
  return m_interactivity.prepaint(id, bounds, bounds.size, window, app,
                                  [&](const Style&, Point<Pixels>, const std::optional<Hitbox>&, Window& window,
                                      App& app) {
                                    // The same element built in request layout goes through all
                                    // three phases; the builders aren't called again here.
                                    if (state.replacement)
                                      state.replacement->prepaint(window, app);
                                  });
}

void Img::paint(const std::optional<GlobalElementId>& id, Bounds<Pixels> bounds, ImgLayoutState& state,
                std::optional<Hitbox>& hitbox, Window& window, App& app) {
  m_interactivity.paint(id, bounds, hitbox, window, app, [&](const Style& style, Window& window, App& app) {
    paint_picture(style, bounds, state, window, app);
  });
}

void Img::paint_picture(const Style& style, Bounds<Pixels> bounds, ImgLayoutState& state, Window& window,
                        App& app) {
  const std::optional<ImageResult> data = use_data(window, app);
  if (data && *data) {
    const std::shared_ptr<const RenderImage>& image = **data;
    if (image->frame_count() == 0)
      return;
    // A picture that changed since layout may have fewer frames.
    const std::size_t frame = std::min(state.frame_index, image->frame_count() - 1);
    const Bounds<Pixels> fitted =
        fitted_image_bounds(m_image_style.object_fit, bounds, image->size(frame), image->scale_factor());
    const Pixels rem = window.rem_size();
    const Corners<AbsoluteLength>& radii = style.corner_radii;
    const Corners<Pixels> corners{radii.top_left.to_pixels(rem), radii.top_right.to_pixels(rem),
                                  radii.bottom_right.to_pixels(rem), radii.bottom_left.to_pixels(rem)};
    // Takes both the box and the fitted rectangle, since the picture may not match the box. A
    // failure is logged and the frame goes on, without falling back to the replacement.
    base::Result<void> painted = window.paint_image(bounds, fitted, corners, image, frame, m_image_style.grayscale);
    if (!painted)
      log_error("fendrel::elements::img", "failed to paint an image: {}", painted.error().message);
    return;
  }
  if (state.replacement)
    state.replacement->paint(window, app);
}

}  // namespace fendrel
