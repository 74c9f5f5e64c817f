// The component library's icon: one single-colour SVG drawn, unless told
// otherwise, as a square the size of the surrounding text and in the
// surrounding text colour, and the fixed set of built-in icons it is usually
// made from. Every control that shows a glyph draws one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <source_location>
#include <span>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "fendrel/color/hsla.h"
#include "fendrel/elements/svg.h"
#include "fendrel/geometry/length.h"
#include "fendrel/shared_string/shared_string.h"
#include "fendrel/style/styled.h"
#include "fendrel_component/styled/size.h"

namespace fendrel {
class App;
class Window;
}  // namespace fendrel

namespace fendrel_component::icon {

using styled::ComponentSize;

// The built-in icons, each naming the SVG file "icons/<stem>.svg" of the
// application's asset source.
enum class IconName : std::uint8_t {
#define FENDREL_ICON(member, stem) member,
#include "fendrel_component/icon/icon_names.def"
#undef FENDREL_ICON
};

inline constexpr std::size_t k_icon_count = 0
#define FENDREL_ICON(member, stem) +1
#include "fendrel_component/icon/icon_names.def"
#undef FENDREL_ICON
    ;

// Every name, in the order of the members.
std::span<const IconName> all_icon_names();
// The stem of the name ("a-large-small" for `ALargeSmall`).
std::string_view icon_stem(IconName name);
// "icons/" + the stem + ".svg", a constant text.
std::string_view icon_asset_path(IconName name);
// The same as a shared string over the constant text (no copy).
fendrel::SharedString icon_path(IconName name);

// What an icon draws: the asset path of an SVG file, or SVG text held in
// memory. Plain value; copies share the path string and the byte buffer.
class IconSource {
 public:
  using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;

  // The empty path.
  IconSource() = default;
  static IconSource path(fendrel::SharedString path) { return IconSource(std::move(path)); }
  // Null bytes count as an empty document.
  static IconSource data(Bytes bytes) {
    return IconSource(bytes ? std::move(bytes) : std::make_shared<const std::vector<std::uint8_t>>());
  }

  bool is_path() const { return std::holds_alternative<fendrel::SharedString>(m_source); }
  bool is_data() const { return std::holds_alternative<Bytes>(m_source); }
  // Null when the source is data.
  const fendrel::SharedString* as_path() const { return std::get_if<fendrel::SharedString>(&m_source); }
  // Null when the source is a path.
  const Bytes* as_data() const { return std::get_if<Bytes>(&m_source); }

 private:
  explicit IconSource(fendrel::SharedString path) : m_source(std::move(path)) {}
  explicit IconSource(Bytes bytes) : m_source(std::move(bytes)) {}

  std::variant<fendrel::SharedString, Bytes> m_source;
};

// The edge of an icon of `size`: `Custom` its own pixels (a bad length counts
// as 0), `XSmall` 0.75 rem, `Small` 0.875, `Medium` 1 and `Large` 1.5 rem.
fendrel::AbsoluteLength icon_edge(ComponentSize size);

// A component: a plain value built with chained settings, consumed when
// rendered into the framework's SVG element. The styling interface writes
// the SVG element's style, the text colour excepted: `text_color` holds that.
// Copies copy every field and share the path string and the byte buffer.
//
// Threading: main-thread-only, like the elements it becomes.
class Icon : public fendrel::Styled<Icon> {
 public:
  // The empty path: draws nothing. Each constructor keeps where the icon
  // was made, which its SVG's painting errors name.
  // NOLINTNEXTLINE(google-explicit-constructor)
  Icon(std::source_location location = std::source_location::current()) : m_location(location) {}
  // The built-in icon `name`; an `IconName` converts into an `Icon`.
  // NOLINTNEXTLINE(google-explicit-constructor)
  Icon(IconName name, std::source_location location = std::source_location::current())
      : m_source(IconSource::path(icon_path(name))), m_location(location) {}

  static Icon build(IconName name, std::source_location location = std::source_location::current()) {
    return Icon(name, location);
  }
  // The icon of an asset path.
  static Icon build(fendrel::SharedString path, std::source_location location = std::source_location::current()) {
    return Icon(location).path(std::move(path));
  }

  // Draws the asset at `path`, releasing the earlier source.
  Icon&& path(fendrel::SharedString path) && {
    m_source = IconSource::path(std::move(path));
    return std::move(*this);
  }
  Icon&& path(std::string_view path) && { return std::move(*this).path(fendrel::SharedString(path)); }
  // Draws SVG text held in memory, shared with the caller; equal bytes share
  // one raster whoever holds them.
  Icon&& data(IconSource::Bytes bytes) && {
    m_source = IconSource::data(std::move(bytes));
    return std::move(*this);
  }
  // The same over a copy of `bytes`.
  Icon&& data(std::span<const std::uint8_t> bytes) && {
    return std::move(*this).data(std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end()));
  }
  // The named or pixel size; it wins over any size in the style.
  Icon&& with_size(ComponentSize size) && {
    m_size = size;
    return std::move(*this);
  }
  // The drawing's colour; without one the inherited text colour.
  Icon&& text_color(fendrel::Hsla color) && {
    m_text_color = color;
    return std::move(*this);
  }
  Icon&& transform(fendrel::SvgTransformation transformation) && {
    m_transformation = transformation;
    return std::move(*this);
  }

  fendrel::StyleRefinement& style() { return m_style; }
  const fendrel::StyleRefinement& style() const { return m_style; }
  const IconSource& source() const { return m_source; }
  const std::optional<ComponentSize>& component_size() const { return m_size; }
  const std::optional<fendrel::Hsla>& color() const { return m_text_color; }
  const std::optional<fendrel::SvgTransformation>& transformation() const { return m_transformation; }

  // The SVG element, with the current text style's size and colour as the
  // fallbacks. A source that the application's asset source does not hold,
  // or bytes that the SVG renderer refuses, log once each and draw nothing.
  fendrel::Svg render(fendrel::Window& window, fendrel::App& app) &&;

  // The SVG element for a fallback colour and edge (pixels; a negative,
  // infinite or NaN edge counts as 0): the colour is `text_color` or the
  // fallback; without a size and with no width or height in the style the
  // element is a square of the fallback edge; a size sets both sides.
  fendrel::Svg into_svg(fendrel::Hsla fallback_color, fendrel::Pixels fallback_edge) &&;

 private:
  fendrel::Svg build_svg(fendrel::Hsla fallback_color, fendrel::Pixels fallback_edge, bool with_source) &&;

  fendrel::StyleRefinement m_style;
  std::optional<fendrel::SvgTransformation> m_transformation;
  std::optional<ComponentSize> m_size;
  IconSource m_source;
  std::optional<fendrel::Hsla> m_text_color;
  std::source_location m_location;
};

}  // namespace fendrel_component::icon
