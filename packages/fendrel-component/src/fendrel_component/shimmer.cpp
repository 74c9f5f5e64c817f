// Shimmering text: the band geometry, the layer colour and the masked
// repaint of the laid-out glyphs.
#include "fendrel_component/shimmer.h"

#include <algorithm>
#include <cmath>

#include "fendrel/app/app.h"
#include "fendrel/elements/animation.h"
#include "fendrel/elements/div.h"
#include "fendrel/text_system/line_layout.h"
#include "fendrel/window/window.h"
#include "fendrel_component/theme/oklab.h"
#include "fendrel_component/theme/theme.h"

namespace fendrel_component::shimmer {

using namespace fendrel;

// A relative value of 0.25 on a 200 px element gives 50, while other kinds use the value as
// pixels. A result that is not finite becomes 0, so that it cannot spread into the band positions.
float ShimmerWidth::half_width(float width) const {
  const float h = kind == Kind::Relative ? value * width : value;
  return std::isfinite(h) ? h : 0.0f;
}

bool ShimmerGeometry::any_counts() const {
  return std::ranges::any_of(bands, [](const ShimmerBand& band) { return band.counts(); });
}

// The sweep starts and ends off the element. With a width of 200 and a half-width of 40 the margin
// is 0.25, so the centre goes from -50 at progress 0 through 100 at 0.5 to 250 at 1.
ShimmerGeometry shimmer_geometry(ShimmerWidth sweep_width, float width, float height, float progress) {
  ShimmerGeometry geometry;
  // Before any division by the width: an empty or collapsed element shows
  // no band (and a NaN size counts as collapsed).
  if (!(width > 0) || !(height > 0) || !std::isfinite(width) || !std::isfinite(height))
    return geometry;
  geometry.shown = true;
  geometry.half_width = sweep_width.half_width(width);
  // The extra 0.05 leaves a gap of a twentieth of the width between the widest band and the
  // element at both ends of the sweep.
  geometry.margin = geometry.half_width / width + 0.05f;
  const float p = std::isfinite(progress) ? progress : 0.0f;
  geometry.centre = width * (p * (1 + 2 * geometry.margin) - geometry.margin);
  // The bands are nested around one centre, from the full half-width down to its smallest share,
  // so the layers overlap most in the middle.
  for (std::size_t i = 0; i < k_shimmer_bands; ++i) {
    const float k = static_cast<float>(k_shimmer_bands - i);
    const float half = geometry.half_width * k / static_cast<float>(k_shimmer_bands);
    // Clamping can put the end before the start: a centre of -50 with a half-width of 40 gives 0
    // and -10. Painting skips bands by asking counts().
    geometry.bands[i] = {std::max(geometry.centre - half, 0.0f), std::min(geometry.centre + half, width)};
  }
  return geometry;
}

// Solves for the alpha that reaches the peak once the bands are stacked: with two bands and a peak
// of 0.75, a layer gets 0.5, as 1 - 0.5 × 0.5 is 0.75. The colour's own alpha scales the result
// afterwards.
float shimmer_layer_alpha(float peak, float color_alpha) {
  const float layer = std::clamp(1.0f - std::pow(1.0f - peak, 1.0f / static_cast<float>(k_shimmer_bands)), 0.0f, 1.0f);
  return layer * color_alpha;
}

// A given colour is used unmixed, but the peak still follows the mode.
ShimmerHighlight shimmer_highlight(std::optional<Hsla> given, Hsla text_color, Hsla light_target, Hsla dark_target,
                                   bool dark) {
  const float peak = dark ? 0.6f : 0.75f;
  if (given)
    return {*given, peak};
  return {theme::mix_oklab(text_color, dark ? dark_target : light_target, 0.2f), peak};
}

// Layout and prepaint are left to the wrapped text, so the shimmer takes the same space as the
// plain text.
std::pair<LayoutId, NoState> ShimmerGlyphs::request_layout(const std::optional<GlobalElementId>& id, Window& window,
                                                           App& app) {
  return m_text.request_layout(id, window, app);
}

NoState ShimmerGlyphs::prepaint(const std::optional<GlobalElementId>& id, Bounds<Pixels> bounds, NoState& layout,
                                Window& window, App& app) {
  return m_text.prepaint(id, bounds, layout, window, app);
}

// The text is painted normally first and the highlight goes over it, so returning early still
// leaves readable text.
void ShimmerGlyphs::paint(const std::optional<GlobalElementId>& id, Bounds<Pixels> bounds, NoState& layout,
                          NoState& prepaint, Window& window, App& app) {
  m_text.paint(id, bounds, layout, prepaint, window, app);

  const float x0 = bounds.origin.x.value();
  const float y0 = bounds.origin.y.value();
  const float w = bounds.size.width.value();
  const ShimmerGeometry geometry = shimmer_geometry(m_sweep_width, w, bounds.size.height.value(), m_progress);
  if (!geometry.shown || !geometry.any_counts())
    return;

  const TextStyle text_style = window.text_style();
  const ShimmerHighlight highlight =
      shimmer_highlight(m_highlight_color, text_style.color, m_light_target, m_dark_target, m_dark);
  Hsla color = highlight.color;
  color.a = shimmer_layer_alpha(highlight.peak, highlight.color.a);
  const float line_height = m_text.text_layout().line_height().value();
  const TextAlign align = text_style.text_align;
  const float h = bounds.size.height.value();

  window.paint_layer(bounds, [&] {
    float line_top = y0;
    for (const std::shared_ptr<const WrappedLineLayout>& line : m_text.text_layout().line_layouts()) {
      const LineLayout& layout = *line->unwrapped_layout;
      const float ascent = layout.ascent.value();
      // Centres the glyphs in the line height: a height of 20 with ascent 12 and descent 4 puts
      // the baseline 14 below the row's top.
      const float baseline_offset = (line_height - ascent - layout.descent.value()) / 2 + ascent;
      const std::span<const WrapBoundary> boundaries = line->wrap_boundaries;
      // Row r holds the glyphs from boundary r − 1 up to boundary r.
      std::size_t row = 0;
      // Glyph positions run along the unwrapped line, so a later row starts at the x of its
      // boundary glyph and not at 0.
      const auto row_start_x = [&](std::size_t r) {
        return r == 0 ? 0.0f : glyph_at(layout, boundaries[r - 1]).position.x.value();
      };
      const auto row_end_x = [&](std::size_t r) {
        return r < boundaries.size() ? glyph_at(layout, boundaries[r]).position.x.value() : layout.width.value();
      };
      const auto row_offset = [&](std::size_t r) {
        const float segment = row_end_x(r) - row_start_x(r);
        switch (align) {
          case TextAlign::Center:
            return (w - segment) / 2;
          case TextAlign::Right:
            return w - segment;
          default:
            return 0.0f;
        }
      };
      // Moves a glyph from the unwrapped line into its row. Right-aligned in 200 px, a row
      // spanning 150 to 270 has an alignment offset of 80, so the shift is -70 and its first glyph
      // lands at 80.
      float offset = row_offset(0) - row_start_x(0);
      for (std::size_t run_index = 0; run_index < layout.runs.size(); ++run_index) {
        const ShapedRun& run = layout.runs[run_index];
        const Bounds<Pixels> box = app.text_system()->bounding_box(run.font_id, layout.font_size);
        for (std::size_t glyph_index = 0; glyph_index < run.glyphs.size(); ++glyph_index) {
          // The glyph at a boundary already belongs to the new row. This comes before the emoji
          // check, so that a skipped emoji still advances the row.
          while (row < boundaries.size() && WrapBoundary{run_index, glyph_index} >= boundaries[row]) {
            ++row;
            offset = row_offset(row) - row_start_x(row);
          }
          const ShapedGlyph& glyph = run.glyphs[glyph_index];
          if (glyph.is_emoji)
            continue;
          const float top = line_top + static_cast<float>(row) * line_height;
          const float gx = glyph.position.x.value() + offset;  // from the element's left edge
          const float test_left = gx;
          const float test_right = gx + box.size.width.value();
          const float test_top = top;
          const float test_bottom = top + box.size.height.value();
          for (const ShimmerBand& band : geometry.bands) {
            if (!band.counts())
              continue;
            // Horizontal values are relative to the element and vertical ones are in window
            // coordinates. The strict comparisons leave out boxes that merely touch.
            if (!(band.start < test_right && test_left < band.end && y0 < test_bottom && test_top < y0 + h))
              continue;
            const Bounds<Pixels> mask{{Pixels(x0 + band.start), Pixels(y0)},
                                      {Pixels(band.end - band.start), Pixels(h)}};
            // A glyph under several bands is painted once for each, clipped to that band, and
            // these repeats build up the brightness.
            window.with_content_mask(mask, [&] {
              const Point<Pixels> origin{Pixels(x0 + gx),
                                         Pixels(top + baseline_offset + glyph.position.y.value())};
              (void)window.paint_glyph(origin, run.font_id, glyph.id, layout.font_size, color);
            });
          }
        }
      }
      // A line with two wrap boundaries fills three rows.
      line_top += line_height * static_cast<float>(boundaries.size() + 1);
    }
  });
}

AnyElement ShimmerText::render(Window&, App& app) && {
  // Without an id the text names the animation, so a changed text also changes the id.
  ElementId id = m_id ? std::move(*m_id) : ElementId::name(m_text);
  Div container = div();
  container.style().refine(m_style);
  // Reduced motion gets the plain text, with neither animation nor highlight.
  if (app.reduced_motion()) {
    container.push_child(into_any_element(StyledText(m_text)));
    return into_any_element(std::move(container));
  }
  const theme::Theme& theme = theme::Theme::global(app);
  const fendrel_base::theme::SemanticThemeTokens tokens = theme.semantic_tokens();
  ShimmerGlyphs glyphs(StyledText(m_text), m_sweep_width, tokens.colors.background, tokens.colors.foreground, m_highlight_color,
                       theme.mode == theme::ThemeMode::Dark);
  Animation animation(m_duration);
  if (!m_once)
    animation = auto(std::move(animation)).repeat().sync();
  const bool reverse = m_reverse;
  container.push_child(into_any_element(
      with_animation(std::move(glyphs), std::move(id), std::move(animation), [reverse](ShimmerGlyphs g, float d) {
        // Reversing mirrors the progress: 0.25 becomes 0.75, and the bands travel from right to
        // left.
        g.set_progress(reverse ? 1 - d : d);
        return g;
      })));
  return into_any_element(std::move(container));
}

}  // namespace fendrel_component::shimmer
