// fendrel-fontprobe: shapes a text with the desktop's font back end and
// prints what it did: the face every font id stands for, and each glyph's
// font, id, x position and byte index. With --png it also draws the glyphs
// as a strip, black on white, so a face or fallback can be checked by eye.
//
//   fendrel-fontprobe [--family <name>] [--size <pixels>] [--png <file>] <text>
//
// Fonts come from fontconfig; FONTCONFIG_FILE picks another configuration.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "base/text.h"
#include "fendrel/fonts/font_system.h"
#include "fendrel/headless/pixmap.h"
#include "fendrel/text_system/text_system.h"

namespace {

using namespace fendrel;

// Returns the exit status for a bad command line. run() hands it straight back, so 2 stays
// distinct from the 1 it returns when drawing or writing the strip fails.
int usage() {
  std::fputs("usage: fendrel-fontprobe [--family <name>] [--size <pixels>] [--png <file>] <text>\n", stderr);
  return 2;
}

// Lays one glyph's raster over the strip at its pen position: masks as black
// coverage, colour glyphs (blue, green, red, alpha) as they are.
void draw_glyph(headless::Pixmap& strip, int left, int top, Size<DevicePixels> size,
                const std::vector<std::uint8_t>& bytes, bool colour) {
  const int width = size.width.value();
  for (int y = 0; y < size.height.value(); ++y) {
    for (int x = 0; x < width; ++x) {
      int px_x = left + x;
      int px_y = top + y;
      // Pixels outside the strip are dropped one by one. A glyph can reach past its advance and
      // the margin, and without this test the index below would land in another row or outside the
      // buffer.
      if (px_x < 0 || px_y < 0 || px_x >= strip.width() || px_y >= strip.height())
        continue;
      // Rows are packed without padding: one byte per pixel in a mask, four in a colour raster. In
      // a raster 10 wide, pixel (2, 1) is number 12, so its colour bytes start at 48.
      std::size_t source = static_cast<std::size_t>(y * width + x) * (colour ? 4 : 1);
      std::uint8_t* target = &strip.rgba[(static_cast<std::size_t>(px_y) * static_cast<std::size_t>(strip.width()) +
                                          static_cast<std::size_t>(px_x)) * 4];
      float alpha = (colour ? bytes[source + 3] : bytes[source]) / 255.0f;
      for (int channel = 0; channel < 3; ++channel) {
        // The raster stores blue first and the strip red first, so channel 0 reads byte 2, channel
        // 1 byte 1 and channel 2 byte 0. A mask has no colour of its own and its ink is 0, black.
        float ink = colour ? static_cast<float>(bytes[source + 2 - static_cast<std::size_t>(channel)]) : 0.0f;
        // Blends over what is already there, so overlapping glyphs add up. A mask byte of 128 on
        // white gives 255 * (1 - 128/255) = 127. The strip's fourth byte is left at its opaque
        // 255.
        target[channel] = static_cast<std::uint8_t>(std::lround(ink * alpha + target[channel] * (1 - alpha)));
      }
    }
  }
}

int run(int argc, char** argv) {
  std::string family = ".SystemUIFont";
  float size = 16;
  std::string png;
  std::optional<std::string> text;
  for (int i = 1; i < argc; ++i) {
    std::string_view argument = argv[i];
    // An option matches only if a value follows it. A trailing "--family" drops through to the
    // "--" test below and ends in the usage message.
    if (argument == "--family" && i + 1 < argc) {
      family = argv[++i];
    } else if (argument == "--size" && i + 1 < argc) {
      char* end = nullptr;
      size = std::strtof(argv[++i], &end);
      // The whole argument must be a number, so "12px" stops at the 'p' and is refused. The range
      // test is negated as a whole so that a NaN, which fails both comparisons, is refused too.
      if (*end != '\0' || !(size > 0 && size <= 1000))
        return usage();
    } else if (argument == "--png" && i + 1 < argc) {
      // The second positional argument also lands in the usage branch below, so a text with spaces
      // has to be quoted in the shell.
      png = argv[++i];
    } else if (argument.starts_with("--") || text) {
      return usage();
    } else {
      text = std::string(argument);
    }
  }
  if (!text)
    return usage();

  // The text system is built on this same object. The font ids it resolves are passed directly to
  // layout_line, family_name and rasterize_glyph here, so both have to share one font system.
  auto fonts = std::make_shared<fonts::FontSystem>();
  std::shared_ptr<TextSystem> text_system = TextSystem::create(fonts);
  Font font{SharedString(family), FontFeatures{}, FontFallbacks{}, FontWeight::normal(), FontStyle::Normal};
  FontId requested = text_system->resolve_font(font);
  // The run's length is in bytes, and this single run covers the whole text with the requested
  // font.
  FontRun run{text->size(), requested};
  LineLayout layout = fonts->layout_line(*text, px(size), {&run, 1});

  fmt::print("text: \"{}\" ({} bytes) at {} px\n", base::unicode::escape_controls(*text), text->size(), size);
  fmt::print("family \"{}\": font {} ({})\n", family, requested.value, fonts->family_name(requested));
  // Starts with the requested font, so only other fonts are reported as fallbacks, each once
  // however many runs use it.
  std::set<std::size_t> listed{requested.value};
  for (const ShapedRun& shaped : layout.runs)
    if (listed.insert(shaped.font_id.value).second)
      fmt::print("fallback: font {} ({})\n", shaped.font_id.value, fonts->family_name(shaped.font_id));
  fmt::print("width {:.2f}, ascent {:.2f}, descent {:.2f}\n", layout.width.value(), layout.ascent.value(),
             layout.descent.value());
  // The column widths repeat those of the row format below; change them together.
  fmt::print("{:>5} {:>7} {:>9} {:>6}\n", "font", "glyph", "x", "byte");
  for (const ShapedRun& shaped : layout.runs)
    for (const ShapedGlyph& glyph : shaped.glyphs)
      fmt::print("{:>5} {:>7} {:>9.2f} {:>6}{}\n", shaped.font_id.value, glyph.id.value, glyph.position.x.value(),
                 glyph.index, glyph.is_emoji ? " emoji" : "");

  if (png.empty())
    return 0;
  const int margin = 4;
  headless::Pixmap strip;
  int width = static_cast<int>(std::ceil(layout.width.value())) + 2 * margin;
  int height = static_cast<int>(std::ceil(layout.ascent.value() + layout.descent.value())) + 2 * margin;
  strip.size = {DevicePixels(width), DevicePixels(height)};
  // Every byte 255 makes the strip opaque white, which the blending in draw_glyph relies on.
  strip.rgba.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 255);
  const float baseline = margin + layout.ascent.value();
  for (const ShapedRun& shaped : layout.runs) {
    for (const ShapedGlyph& glyph : shaped.glyphs) {
      float x = margin + glyph.position.x.value();
      // The quarter pixel nearest to the glyph's position, as windows draw it.
      auto variant = static_cast<std::uint8_t>(static_cast<int>(std::lround((x - std::floor(x)) * 4)) % 4);
      RenderGlyphParams params{shaped.font_id, glyph.id, px(size), {variant, 0}, 1, glyph.is_emoji, false, 0};
      auto bounds = text_system->raster_bounds(params);
      // A failing glyph ends the run before the PNG is written, but the listing above has already
      // been printed.
      if (!bounds) {
        fmt::print(stderr, "fendrel-fontprobe: glyph {}: {}\n", glyph.id.value, bounds.error().message);
        return 1;
      }
      auto raster = fonts->rasterize_glyph(params, *bounds);
      if (!raster) {
        fmt::print(stderr, "fendrel-fontprobe: glyph {}: {}\n", glyph.id.value, raster.error().message);
        return 1;
      }
      int left = static_cast<int>(std::floor(x)) + bounds->origin.x.value();
      // Only the horizontal position has a subpixel variant, so the vertical one is rounded to a
      // whole pixel. The raster's origin is relative to the pen and is added afterwards.
      int top = static_cast<int>(std::lround(baseline + glyph.position.y.value())) + bounds->origin.y.value();
      draw_glyph(strip, left, top, raster->first, raster->second, glyph.is_emoji);
    }
  }
  if (auto written = headless::write_png(strip, png); !written) {
    fmt::print(stderr, "fendrel-fontprobe: {}\n", written.error().message);
    return 1;
  }
  fmt::print("wrote {} ({}x{})\n", png, width, height);
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return run(argc, argv); }
