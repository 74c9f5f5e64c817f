// Shimmering text: a run of text with a band of light that sweeps across it
// to say that work is under way. The text is painted as usual, then its
// glyphs again in a highlight colour, clipped to twelve nested bands around
// the moving centre, so the stacked translucent layers form a soft peak that
// falls off in steps. Repeating shimmers are phase-locked to the
// application's epoch, so every shimmer of the app sweeps in step; under
// reduced motion the text is plain and nothing asks for frames.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <optional>
#include <utility>

#include "fendrel/color/hsla.h"
#include "fendrel/element/any_element.h"
#include "fendrel/elements/text.h"
#include "fendrel/executor/instant.h"
#include "fendrel/shared_string/shared_string.h"
#include "fendrel/style/style.h"
#include "fendrel/style/styled.h"
#include "fendrel/window/element_id.h"

namespace fendrel {
class App;
class Window;
}  // namespace fendrel

namespace fendrel_component::shimmer {

// The half-width of the widest band: a fraction of the text element's width
// or logical pixels. Plain value.
struct ShimmerWidth {
  enum class Kind : std::uint8_t { Relative, Pixels };
  Kind kind = Kind::Relative;
  float value = 0.3f;

  static constexpr ShimmerWidth relative(float fraction) { return {Kind::Relative, fraction}; }
  static constexpr ShimmerWidth pixels(float width) { return {Kind::Pixels, width}; }
  // H for a text element `width` wide; a value that is not finite counts 0.
  float half_width(float width) const;

  friend constexpr bool operator==(const ShimmerWidth&, const ShimmerWidth&) = default;
};

// The number of nested bands.
inline constexpr std::size_t k_shimmer_bands = 12;

// One band from the text element's left edge; it counts only when
// `end > start`. Plain value.
struct ShimmerBand {
  float start = 0;
  float end = 0;
  bool counts() const { return end > start; }
  friend constexpr bool operator==(const ShimmerBand&, const ShimmerBand&) = default;
};

// Where the bands lie at one progress. Plain value.
struct ShimmerGeometry {
  float half_width = 0;
  float margin = 0;
  float centre = 0;
  // For k = 12 down to 1: half-width H × k / 12, clipped to 0..w.
  std::array<ShimmerBand, k_shimmer_bands> bands{};
  // False for an empty or collapsed element: nothing is repainted.
  bool shown = false;
  bool any_counts() const;
};

// The bands over an element `width` × `height` at `progress` (0..1). The
// zero-size check comes first, so a collapsed element never divides by its
// width.
ShimmerGeometry shimmer_geometry(ShimmerWidth sweep_width, float width, float height, float progress);

// The alpha of one layer, so that twelve stacked reach `peak`, times the
// colour's own alpha.
float shimmer_layer_alpha(float peak, float color_alpha);

// The highlight colour and its peak: a given colour unchanged, else the
// text colour mixed 0.2 towards the mode's target; the peak is 0.6 in dark
// mode and 0.75 in light.
struct ShimmerHighlight {
  fendrel::Hsla color;
  float peak = 0;
};
ShimmerHighlight shimmer_highlight(std::optional<fendrel::Hsla> given, fendrel::Hsla text_color,
                                   fendrel::Hsla light_target, fendrel::Hsla dark_target, bool dark);

// The text element with the moving band. Plain value, consumed by drawing.
class ShimmerGlyphs {
 public:
  using RequestLayoutState = fendrel::NoState;
  using PrepaintState = fendrel::NoState;

  ShimmerGlyphs(fendrel::StyledText text, ShimmerWidth sweep_width, fendrel::Hsla light_target,
                fendrel::Hsla dark_target, std::optional<fendrel::Hsla> highlight_color, bool dark)
      : m_text(std::move(text)),
        m_sweep_width(sweep_width),
        m_light_target(light_target),
        m_dark_target(dark_target),
        m_highlight_color(highlight_color),
        m_dark(dark) {}

  float progress() const { return m_progress; }
  void set_progress(float progress) { m_progress = progress; }

  std::optional<fendrel::ElementId> id() const { return std::nullopt; }
  std::pair<fendrel::LayoutId, fendrel::NoState> request_layout(const std::optional<fendrel::GlobalElementId>& id,
                                                                fendrel::Window& window, fendrel::App& app);
  fendrel::NoState prepaint(const std::optional<fendrel::GlobalElementId>& id, fendrel::Bounds<fendrel::Pixels> bounds,
                            fendrel::NoState& layout, fendrel::Window& window, fendrel::App& app);
  void paint(const std::optional<fendrel::GlobalElementId>& id, fendrel::Bounds<fendrel::Pixels> bounds,
             fendrel::NoState& layout, fendrel::NoState& prepaint, fendrel::Window& window, fendrel::App& app);

 private:
  fendrel::StyledText m_text;
  ShimmerWidth m_sweep_width;
  fendrel::Hsla m_light_target;
  fendrel::Hsla m_dark_target;
  std::optional<fendrel::Hsla> m_highlight_color;
  float m_progress = 0;
  bool m_dark = false;
};

// The shimmering text component. Plain value, consumed by `render`.
class ShimmerText : public fendrel::Styled<ShimmerText> {
 public:
  explicit ShimmerText(fendrel::SharedString text) : m_text(std::move(text)) {}

  ShimmerText&& id(fendrel::ElementId id) && {
    m_id = std::move(id);
    return std::move(*this);
  }
  ShimmerText&& duration(fendrel::Duration duration) && {
    m_duration = duration;
    return std::move(*this);
  }
  ShimmerText&& sweep_width(ShimmerWidth width) && {
    m_sweep_width = width;
    return std::move(*this);
  }
  ShimmerText&& highlight_color(fendrel::Hsla color) && {
    m_highlight_color = color;
    return std::move(*this);
  }
  ShimmerText&& reverse(bool reverse) && {
    m_reverse = reverse;
    return std::move(*this);
  }
  ShimmerText&& once(bool once) && {
    m_once = once;
    return std::move(*this);
  }

  fendrel::StyleRefinement& style() { return m_style; }

  fendrel::AnyElement render(fendrel::Window& window, fendrel::App& app) &&;

 private:
  fendrel::SharedString m_text;
  fendrel::StyleRefinement m_style;
  std::optional<fendrel::ElementId> m_id;
  fendrel::Duration m_duration = std::chrono::seconds(2);
  ShimmerWidth m_sweep_width = ShimmerWidth::relative(0.3f);
  std::optional<fendrel::Hsla> m_highlight_color;
  bool m_reverse = false;
  bool m_once = false;
};

}  // namespace fendrel_component::shimmer
