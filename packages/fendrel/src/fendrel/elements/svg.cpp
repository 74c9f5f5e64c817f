// The SVG element's phases.
#include "fendrel/elements/svg.h"

#include <string>

#include <fmt/format.h>

#include "fendrel/asset_cache/svg_asset.h"
#include "fendrel/element/style_paint.h"
#include "fendrel/util/log.h"
#include "base/siphash.h"
#include "fendrel/window/window.h"
#include "fendrel/window/window_assets.h"

namespace fendrel {

TransformationMatrix SvgTransformation::into_matrix(Bounds<Pixels> bounds, float scale_factor) const {
  const float cx = (bounds.origin.x + bounds.size.width * 0.5f).value();
  const float cy = (bounds.origin.y + bounds.size.height * 0.5f).value();
  return TransformationMatrix::identity()
      .translate((cx + translate.x.value()) * scale_factor, (cy + translate.y.value()) * scale_factor)
      .rotate(rotate)
      .scale(scale.x, scale.y)
      .translate(-cx * scale_factor, -cy * scale_factor);
}

SharedString svg_data_key(std::span<const std::uint8_t> bytes) {
  base::SipHasher13 hasher;
  hasher.write_u64(bytes.size());
  hasher.write_bytes(bytes);
  return SharedString(fmt::format("__binary_svg__{}", hasher.finish()));
}

std::pair<LayoutId, NoState> Svg::request_layout(const std::optional<GlobalElementId>& id, Window& window,
                                                 App& app) {
  const LayoutId layout = m_interactivity.request_layout(
      id, window, app, [](const Style& style, Window& window, App& app) { return window.request_layout(style, {}, app); });
  return {layout, NoState{}};
}

std::optional<Hitbox> Svg::prepaint(const std::optional<GlobalElementId>& id, Bounds<Pixels> bounds, NoState&,
                                    Window& window, App& app) {
  // Nothing inside the box scrolls: its content is as big as the box.
  return m_interactivity.prepaint(id, bounds, bounds.size, window, app,
                                  [](const Style&, Point<Pixels>, const std::optional<Hitbox>&, Window&, App&) {});
}

void Svg::paint(const std::optional<GlobalElementId>& id, Bounds<Pixels> bounds, NoState&,
                std::optional<Hitbox>& hitbox, Window& window, App& app) {
  m_interactivity.paint(id, bounds, hitbox, window, app,
                        [&](const Style& style, Window& window, App& app) { paint_picture(style, bounds, window, app); });
}

void Svg::paint_picture(const Style& style, Bounds<Pixels> bounds, Window& window, App& app) {
  if (!style.text.color)
    return;
  // Nothing shows of a box clipped away whole (a zero-sized container that
  // clips), so no raster is asked for. A transformed picture may reach past
  // its box: only an empty clip stops it. An empty box goes to the renderer,
  // which refuses it, and the refusal is logged.
  const Bounds<Pixels> clip = window.content_mask();
  if (!bounds.is_empty() && (clip.is_empty() || (!m_transformation && !bounds.intersects(clip))))
    return;
  const Hsla color = *style.text.color;
  const TransformationMatrix matrix = m_transformation ? m_transformation->into_matrix(bounds, window.scale_factor())
                                                       : TransformationMatrix::identity();
  // The record names where the SVG was made, so that a broken icon can be
  // told from the others.
  auto report = [&](const base::Result<void>& painted) {
    if (!painted)
      log_at(LogLevel::Error, "fendrel::elements::svg",
             fmt::format("failed to paint an SVG: {}", painted.error().message), m_location);
  };
  if (m_data && m_data_key) {
    report(window.paint_svg(bounds, *m_data_key, std::span<const std::uint8_t>(*m_data), matrix, color, app));
  } else if (m_file_path) {
    const std::optional<SvgAsset::Output> read = window.use_asset<SvgAsset>(*m_file_path, app);
    if (!read)
      return;
    if (!*read) {
      log_at(LogLevel::Error, "fendrel::elements::svg",
             fmt::format("failed to read the SVG {}: {}", m_file_path->view(), read->error().message), m_location);
      return;
    }
    report(window.paint_svg(bounds, *m_file_path, std::span<const std::uint8_t>(***read), matrix, color, app));
  } else if (m_path) {
    report(window.paint_svg(bounds, *m_path, std::nullopt, matrix, color, app));
  }
}

}  // namespace fendrel
