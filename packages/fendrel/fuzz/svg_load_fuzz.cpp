// Any bytes loaded as an SVG document (plain or gzip-compressed), then drawn
// small as a picture and as a coverage mask.
#include <cstdint>
#include <memory>

#include "fendrel/app/asset_source.h"
#include "fendrel/svg_renderer/svg_renderer.h"
#include "fuzz/fuzz_target.h"

namespace {

// Parses the input once and renders the result at an exact size and at a fitted width, then passes
// the raw bytes again for an alpha mask, all through one renderer with no assets behind it. An
// error from any step is an accepted outcome; the checks apply only to the sizes of what succeeds.
fendrel::Size<fendrel::DevicePixels> device(int width, int height) {
  return {fendrel::DevicePixels(width), fendrel::DevicePixels(height)};
}

}  // namespace

FUZZ_TARGET(svg_load) {
  const fendrel::SvgRenderer renderer(std::make_shared<fendrel::EmptyAssetSource>());
  base::Result<fendrel::ParsedSvg> svg = renderer.parse(input);
  if (!svg)
    return;
  base::Result<fendrel::DecodedImage> exact = renderer.render_parsed(*svg, fendrel::SvgSize::exact(device(24, 24)));
  if (exact) {
    FUZZ_CHECK(exact->frames.size() == 1);
    const fendrel::ImageFrame& frame = exact->frames.front();
    FUZZ_CHECK(frame.width == 24 && frame.height == 24);
    // Four bytes per pixel with no row padding: 24 × 24 × 4 = 2,304.
    FUZZ_CHECK(frame.pixels.size() == std::size_t{24} * 24 * 4);
  }
  (void)renderer.render_parsed(*svg, fendrel::SvgSize::fit_width(device(16, 16)));
  base::Result<std::optional<fendrel::AlphaMask>> mask =
      renderer.render_alpha_mask(fendrel::SvgMaskParams{fendrel::SharedString("fuzz.svg"), device(16, 16)}, input);
  // Two tests, since the call can fail or succeed without a mask.
  if (mask && *mask) {
    const fendrel::AlphaMask& alpha = **mask;
    FUZZ_CHECK(alpha.bytes.size() == static_cast<std::size_t>(alpha.size.width.value()) *
                                         static_cast<std::size_t>(alpha.size.height.value()));
  }
}
