// The image element: a styled box that draws one picture (a file, an
// embedded asset, a URL, a decoded or encoded image, or a caller's own
// loader). The picture loads off the main thread through the asset cache;
// meanwhile the box shows a loading element (after 200 ms), and after a
// failure a fallback element. Animated pictures play with their frames' own
// delays while the window is active and reduced motion is off.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "fendrel/asset_cache/image_source.h"
#include "fendrel/element/element.h"
#include "fendrel/elements/interactive_element.h"
#include "fendrel/elements/interactivity.h"
#include "fendrel/executor/instant.h"
#include "fendrel/executor/task.h"
#include "fendrel/style/object_fit.h"
#include "fendrel/style/style.h"
#include "fendrel/style/styled.h"

namespace fendrel {

// How long a picture may load before its loading element shows.
inline constexpr Duration k_image_loading_delay = std::chrono::milliseconds(200);

// Makes the element shown in place of a picture; called afresh in every
// frame that shows it.
using ImageReplacementBuilder = std::function<AnyElement()>;

// How an image is drawn and what stands in for it. Plain value.
struct ImageStyle {
  bool grayscale = false;
  ObjectFit object_fit = ObjectFit::Contain;
  ImageReplacementBuilder loading;
  ImageReplacementBuilder fallback;
};

// What an image keeps from frame to frame under its element id. Move-only:
// dropping it cancels the loading timer.
struct ImgState {
  std::size_t frame_index = 0;
  // When the shown frame became current; none while not animating.
  std::optional<Instant> last_frame_time;
  // When the picture was first found loading, and the task that draws the
  // view again once the loading element is due.
  std::optional<std::pair<Instant, Task<void>>> started_loading;
};

// What request layout hands to prepaint and paint. Move-only.
struct ImgLayoutState {
  std::size_t frame_index = 0;
  std::optional<AnyElement> replacement;
};

// Moves a state's animation on by at most one frame at `now`, for a frame
// of `delay`. Returns whether the frame changed. Pure function.
bool advance_image_animation(ImgState& state, std::size_t frame_count, Duration delay, Instant now);

// The style completed from a picture's natural size (logical pixels): an
// aspect ratio unless one is set, and the auto sides from the picture and
// the other side. Pure function.
void fill_image_style(Style& style, float natural_width, float natural_height, Pixels rem_size);

// Where an image of `image_size` pixels and `scale_factor` pixels per
// logical pixel goes in `bounds` under `fit`: a picture drawn at twice its
// size stays at its logical size when it is not scaled to the box.
Bounds<Pixels> fitted_image_bounds(ObjectFit fit, Bounds<Pixels> bounds, Size<DevicePixels> image_size,
                                   float scale_factor);

// A box like a div (state styles, listeners, focus, tooltips) with the
// picture painted inside it.
//
// Threading: main-thread-only; built by a view's render and consumed by the
// frame's three phases.
class Img : public Styled<Img>, public InteractiveElement<Img> {
 public:
  using RequestLayoutState = ImgLayoutState;
  using PrepaintState = std::optional<Hitbox>;

  explicit Img(ImageSource source) : m_source(std::move(source)) {}
  Img(Img&&) noexcept = default;
  Img& operator=(Img&&) noexcept = default;

  StyleRefinement& style() { return m_interactivity.base_style(); }
  Interactivity& interactivity() { return m_interactivity; }

  // The element id under which the image keeps its frame and loading state
  // (and its hover, press and tooltip state); without one it shows frame 0
  // and neither animates nor shows a loading element.
  Img&& id(ElementId id) && {
    m_interactivity.element_id = std::move(id);
    return std::move(*this);
  }
  Img&& grayscale(bool grayscale) && {
    m_image_style.grayscale = grayscale;
    return std::move(*this);
  }
  Img&& object_fit(ObjectFit fit) && {
    m_image_style.object_fit = fit;
    return std::move(*this);
  }
  Img&& with_loading(ImageReplacementBuilder loading) && {
    m_image_style.loading = std::move(loading);
    return std::move(*this);
  }
  Img&& with_fallback(ImageReplacementBuilder fallback) && {
    m_image_style.fallback = std::move(fallback);
    return std::move(*this);
  }
  // A cache used in place of the window's innermost one.
  Img&& image_cache(AnyImageCache cache) && {
    m_image_cache = std::move(cache);
    return std::move(*this);
  }

  std::optional<ElementId> id() const { return m_interactivity.element_id; }
  std::pair<LayoutId, ImgLayoutState> request_layout(const std::optional<GlobalElementId>& id, Window& window,
                                                     App& app);
  std::optional<Hitbox> prepaint(const std::optional<GlobalElementId>& id, Bounds<Pixels> bounds,
                                 ImgLayoutState& state, Window& window, App& app);
  void paint(const std::optional<GlobalElementId>& id, Bounds<Pixels> bounds, ImgLayoutState& state,
             std::optional<Hitbox>& hitbox, Window& window, App& app);

 private:
  std::optional<ImageResult> use_data(Window& window, App& app) const;
  // The image's own part of request layout and paint, inside the
  // interactivity's, with the computed style.
  LayoutId request_picture_layout(Style style, const std::optional<GlobalElementId>& global_id,
                                  std::optional<ImgState>& state, ImgLayoutState& layout, Window& window, App& app);
  void paint_picture(const Style& style, Bounds<Pixels> bounds, ImgLayoutState& state, Window& window, App& app);

  Interactivity m_interactivity;
  ImageSource m_source;
  ImageStyle m_image_style;
  std::optional<AnyImageCache> m_image_cache;
};

// An image of `source`: a file path, an embedded asset path or URL text, a
// resource, or an image already held.
inline Img img(ImageSource source) { return Img(std::move(source)); }

}  // namespace fendrel
