// The SVG element: a vector picture drawn as one colour, the box's text
// colour, through a mask rasterised once per source and size into the
// window's sprite atlas. Every icon of the interface is one. The SVG comes
// from bytes in memory, a file on disk (read once through the asset cache)
// or an embedded asset; it may be scaled, rotated and moved about the centre
// of its box.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <source_location>
#include <span>
#include <utility>
#include <vector>

#include "fendrel/element/element.h"
#include "fendrel/elements/interactive_element.h"
#include "fendrel/elements/interactivity.h"
#include "fendrel/scene/transformation_matrix.h"
#include "fendrel/shared_string/shared_string.h"
#include "fendrel/style/style.h"
#include "fendrel/style/styled.h"

namespace fendrel {

// How a drawn SVG is scaled, rotated (radians) and then moved (logical
// pixels), about the centre of its bounds. Plain value.
struct SvgTransformation {
  Point<float> scale{1, 1};
  Point<Pixels> translate;
  float rotate = 0;

  // The device-pixel matrix for an element of `bounds` at `scale_factor`.
  TransformationMatrix into_matrix(Bounds<Pixels> bounds, float scale_factor) const;
};

// The cache key of SVG bytes held in memory: "__binary_svg__" and a hash of
// the bytes, so equal bytes share one raster.
SharedString svg_data_key(std::span<const std::uint8_t> bytes);

// A box like a div (state styles, listeners, focus, tooltips) with the
// picture painted inside it: a hover style that changes the text colour
// recolours the picture.
//
// Threading: main-thread-only; built by a view's render and consumed by the
// frame's three phases.
class Svg : public Styled<Svg>, public InteractiveElement<Svg> {
 public:
  using RequestLayoutState = NoState;
  using PrepaintState = std::optional<Hitbox>;

  // `location` is where the SVG was made: a painting error names it.
  // NOLINTNEXTLINE(google-explicit-constructor)
  Svg(std::source_location location = std::source_location::current()) : m_location(location) {}
  Svg(Svg&&) noexcept = default;
  Svg& operator=(Svg&&) noexcept = default;

  StyleRefinement& style() { return m_interactivity.base_style(); }
  Interactivity& interactivity() { return m_interactivity; }

  // With an id the SVG keeps its hover, press and tooltip state.
  Svg&& id(ElementId id) && {
    m_interactivity.element_id = std::move(id);
    return std::move(*this);
  }
  // The colour the SVG is drawn in; without one nothing is drawn.
  Svg&& text_color(Hsla color) && {
    m_interactivity.base_style().text.color = color;
    return std::move(*this);
  }
  // An SVG among the application's embedded assets.
  Svg&& with_path(SharedString path) && {
    m_path = std::move(path);
    return std::move(*this);
  }
  // An SVG file on disk.
  Svg&& with_file_path(SharedString path) && {
    m_file_path = std::move(path);
    return std::move(*this);
  }
  Svg&& with_transformation(SvgTransformation transformation) && {
    m_transformation = transformation;
    return std::move(*this);
  }
  // SVG bytes held in memory; they win over the paths.
  Svg&& data(std::span<const std::uint8_t> bytes) && {
    return std::move(*this).data(std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end()));
  }
  // The same, sharing bytes that the caller keeps (no copy per frame).
  Svg&& data(std::shared_ptr<const std::vector<std::uint8_t>> bytes) && {
    if (!bytes)
      return std::move(*this);
    m_data_key = svg_data_key(*bytes);
    m_data = std::move(bytes);
    return std::move(*this);
  }

  const std::optional<SharedString>& data_key() const { return m_data_key; }
  const std::source_location& location() const { return m_location; }

  std::optional<ElementId> id() const { return m_interactivity.element_id; }
  std::pair<LayoutId, NoState> request_layout(const std::optional<GlobalElementId>& id, Window& window, App& app);
  std::optional<Hitbox> prepaint(const std::optional<GlobalElementId>& id, Bounds<Pixels> bounds, NoState& state,
                                 Window& window, App& app);
  void paint(const std::optional<GlobalElementId>& id, Bounds<Pixels> bounds, NoState& state,
             std::optional<Hitbox>& hitbox, Window& window, App& app);

 private:
  // The SVG's own part of paint, inside the interactivity's.
  void paint_picture(const Style& style, Bounds<Pixels> bounds, Window& window, App& app);

  Interactivity m_interactivity;
  std::optional<SvgTransformation> m_transformation;
  std::optional<SharedString> m_path;
  std::optional<SharedString> m_file_path;
  std::optional<SharedString> m_data_key;
  std::shared_ptr<const std::vector<std::uint8_t>> m_data;
  std::source_location m_location;
};

inline Svg svg(std::source_location location = std::source_location::current()) { return Svg(location); }

}  // namespace fendrel
