// Pictures: a 4000 × 3000 PNG and JPEG (made at start-up) through
// decode_static_image next to plain libpng and libjpeg-turbo decoding the same
// files to RGBA; 1,000 SVG icons rasterised into masks at 16 and 32 pixels
// next to librsvg drawing the same icons into cairo surfaces; 1,000 dashed
// strokes and 1,000 even-odd fills tessellated, next to turning the same
// triangles into scene paths without tessellating.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <jpeglib.h>
#include <librsvg/rsvg.h>
#include <png.h>

#include "bench_ratio.h"
#include "support/picture_encoder.h"
#include "fendrel/app/asset_source.h"
#include "fendrel/image/image.h"
#include "fendrel/path_builder/path_builder.h"
#include "fendrel/svg_renderer/svg_renderer.h"

namespace {

using namespace fendrel;
using Bytes = std::vector<std::uint8_t>;

// The case names at the bottom spell out 4000x3000 by hand, so a change of size here has to be
// made there too.
constexpr std::uint32_t k_width = 4000;
constexpr std::uint32_t k_height = 3000;
constexpr int k_icons = 1000;
constexpr int k_paths = 1000;

// A photograph-like picture: smooth gradients with a little noise.
const Bytes& source_pixels() {
  // Built on the first call and kept for the run, so the PNG and the JPEG are encoded from the
  // same pixels. The fixed seed makes the picture identical from run to run.
  static const Bytes pixels = [] {
    Bytes rgba(std::size_t{k_width} * k_height * 4);
    std::uint32_t seed = 12345;
    for (std::uint32_t y = 0; y < k_height; ++y) {
      for (std::uint32_t x = 0; x < k_width; ++x) {
        seed = seed * 1664525u + 1013904223u;
        // The top four bits of the seed give 0 to 15, so the noise runs from -8 to 7. One value is
        // added to red, green and blue alike, which varies the brightness and not the hue.
        const int noise = static_cast<int>(seed >> 28) - 8;
        std::uint8_t* p = rgba.data() + (std::size_t{y} * k_width + x) * 4;
        // Red rises from left to right: at x = 2000 the gradient is 127 and the noise makes it 119
        // to 134. Near the left edge the sum can fall below zero, and without the clamp the cast
        // to a byte would wrap it to a bright value.
        p[0] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(x * 255 / k_width) + noise, 0, 255));
        p[1] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(y * 255 / k_height) + noise, 0, 255));
        p[2] = static_cast<std::uint8_t>(std::clamp(128 + static_cast<int>(64 * std::sin(x * 0.01)) + noise, 0, 255));
        p[3] = 255;
      }
    }
    return rgba;
  }();
  return pixels;
}

const Bytes& png_file() {
  static const Bytes file = base::test::encode_png({.width = k_width,
                                                    .height = k_height,
                                                    .layout = base::test::PngLayout::Rgba,
                                                    .pixels = source_pixels().data(),
                                                    .row_bytes = std::size_t{k_width} * 4});
  return file;
}

const Bytes& jpeg_file() {
  static const Bytes file = base::test::encode_jpeg({.width = k_width,
                                                     .height = k_height,
                                                     .layout = base::test::JpegLayout::Rgba,
                                                     .pixels = source_pixels().data(),
                                                     .quality = 90});
  return file;
}

// Each iteration's frames are freed before the next one starts, so allocating and releasing them
// is part of the measured time.
void decode_ours(benchmark::State& state, const Bytes& file, ImageDecoderFormat format) {
  for (auto _ : state) {
    auto frames = decode_static_image(file, format);
    if (!frames) {
      state.SkipWithError(frames.error().message.c_str());
      return;
    }
    benchmark::DoNotOptimize(frames->front().pixels.data());
  }
  // Counts the decoded RGBA, 48,000,000 bytes per iteration, and not the size of the file. The
  // baselines count the same, which keeps the rates comparable.
  state.SetBytesProcessed(state.iterations() * std::int64_t{k_width} * k_height * 4);
}

// The file is an argument, so it is encoded, if this is the first use, before decode_ours enters
// its timed loop.
void png_ours(benchmark::State& state) { decode_ours(state, png_file(), ImageDecoderFormat::Png); }
void jpeg_ours(benchmark::State& state) { decode_ours(state, jpeg_file(), ImageDecoderFormat::Jpeg); }

// libpng's own simplified interface, straight to RGBA.
void png_baseline(benchmark::State& state) {
  const Bytes& file = png_file();
  Bytes pixels;
  for (auto _ : state) {
    // libpng wants the structure zeroed and its version set before the read begins.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) {
      state.SkipWithError(image.message);
      return;
    }
    // Has to be set before PNG_IMAGE_SIZE, which works out the buffer from the format and the
    // dimensions: 4000 × 4 × 3000 = 48,000,000 bytes.
    image.format = PNG_FORMAT_RGBA;
    // A new buffer for every iteration, so the baseline also pays for allocating and zeroing its
    // output.
    pixels = Bytes(PNG_IMAGE_SIZE(image));
    png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t{k_width} * k_height * 4);
}

// libjpeg-turbo straight to RGBA with its standard error manager.
void jpeg_baseline(benchmark::State& state) {
  const Bytes& file = jpeg_file();
  Bytes pixels;
  for (auto _ : state) {
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    // The error manager goes in before jpeg_create_decompress, which already reports through it.
    // The standard one ends the process on a fatal error, so the calls below have no failure path.
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data(), file.size());
    jpeg_read_header(&info, TRUE);
    // Set between reading the header, which fills in a default colour space, and starting the
    // decompression, which fixes the output format.
    info.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    // The output dimensions are valid only once decompression has started.
    pixels = Bytes(std::size_t{info.output_width} * info.output_height * 4);
    while (info.output_scanline < info.output_height) {
      // jpeg_read_scanlines advances output_scanline by the rows it delivered, so the row pointer
      // is worked out afresh from it each time round.
      JSAMPROW row = pixels.data() + std::size_t{info.output_scanline} * info.output_width * 4;
      jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t{k_width} * k_height * 4);
}

// An icon like the application's own: a 24-unit view box, strokes, a
// rounded rectangle and a circle.
const std::string& icon() {
  static const std::string text =
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" )"
      R"(stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round">)"
      R"(<rect x="3" y="3" width="18" height="18" rx="2"/><circle cx="9" cy="9" r="2"/>)"
      R"(<path d="M21 15l-3.1-3.1a2 2 0 0 0-2.8 0L6 21"/></svg>)";
  return text;
}

void svg_ours(benchmark::State& state, int side) {
  const SvgRenderer renderer(std::make_shared<EmptyAssetSource>());
  // The text is copied into bytes once, outside the loop. Every one of the 1,000 renders of an
  // iteration draws this same icon.
  const Bytes bytes(icon().begin(), icon().end());
  const SvgMaskParams params{SharedString("icon.svg"), {DevicePixels(side), DevicePixels(side)}};
  for (auto _ : state) {
    for (int i = 0; i < k_icons; ++i) {
      auto mask = renderer.render_alpha_mask(params, bytes);
      benchmark::DoNotOptimize(mask);
    }
  }
  state.SetItemsProcessed(state.iterations() * k_icons);
}

// librsvg alone: parse, draw into a cairo surface of the same size.
void svg_baseline(benchmark::State& state, int side) {
  for (auto _ : state) {
    for (int i = 0; i < k_icons; ++i) {
      // Parsing is inside the inner loop, so each icon of the baseline pays for it again.
      RsvgHandle* handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(icon().data()), icon().size(), nullptr);
      cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side);
      cairo_t* cairo = cairo_create(surface);
      // The document is scaled to fill the viewport: the 24-unit view box shrinks by 2/3 at 16
      // pixels and grows by 4/3 at 32.
      const RsvgRectangle viewport{0, 0, static_cast<double>(side), static_cast<double>(side)};
      rsvg_handle_render_document(handle, cairo, &viewport, nullptr);
      cairo_destroy(cairo);
      // The pixels belong to the surface, so they are read before it is destroyed.
      benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
      cairo_surface_destroy(surface);
      g_object_unref(handle);
    }
  }
  state.SetItemsProcessed(state.iterations() * k_icons);
}

Point<Pixels> pt(double x, double y) { return {px(static_cast<float>(x)), px(static_cast<float>(y))}; }

// A ring gauge: a circle of radius 20 from two arcs, dashed [4, 2].
PathBuilder dashed_ring(int i) {
  // The radius cycles through 20 to 26, so neighbouring paths differ in length and in their number
  // of dashes.
  const double r = 20 + i % 7;
  PathBuilder builder = PathBuilder::stroke(px(2));
  builder.move_to(pt(50 + r, 50));
  // Two half circles, because an arc that ends where it starts draws nothing. At r = 20 the pen
  // goes from (70, 50) to (30, 50) and back.
  builder.arc_to(pt(r, r), 0, false, true, pt(50 - r, 50));
  builder.arc_to(pt(r, r), 0, false, true, pt(50 + r, 50));
  static const std::vector<Pixels> pattern = {px(4), px(2)};
  builder.dash_array(pattern);
  return builder;
}

// A star of 5 to 9 points drawn in one stroke, so its middle is a hole.
PathBuilder even_odd_star(int i) {
  const int points = 5 + i % 5;
  const int step = points / 2;
  PathBuilder builder = PathBuilder::fill();
  for (int k = 0; k < points; ++k) {
    // Starts at the top, as y grows downwards, and skips `step` corners at a time. With 5 points
    // and a step of 2 the corners come in the order 0, 2, 4, 1, 3: the first is (50, 10), the
    // second about (73.5, 82.4).
    const double angle = -std::numbers::pi / 2 + 2 * std::numbers::pi * (k * step % points) / points;
    const auto point = pt(50 + 40 * std::cos(angle), 50 + 40 * std::sin(angle));
    if (k == 0)
      builder.move_to(point);
    else
      builder.line_to(point);
  }
  builder.close();
  return builder;
}

// The generator is a template argument, so this case and its baseline are fed the same 1,000
// shapes.
template <PathBuilder (*Make)(int)>
void paths_ours(benchmark::State& state) {
  std::vector<PathBuilder> builders;
  for (int i = 0; i < k_paths; ++i)
    builders.push_back(Make(i));
  for (auto _ : state) {
    for (const PathBuilder& builder : builders) {
      // Builds from a copy, which leaves the prepared builder as it was for the next iteration.
      // The copy is timed along with the tessellation.
      auto path = PathBuilder(builder).build();
      benchmark::DoNotOptimize(path);
    }
  }
  state.SetItemsProcessed(state.iterations() * k_paths);
}

// The same triangles, already tessellated, turned into scene paths.
template <PathBuilder (*Make)(int)>
void paths_baseline(benchmark::State& state) {
  std::vector<VertexBuffers> buffers;
  for (int i = 0; i < k_paths; ++i) {
    // The tessellation happens here, before the timed loop, which is left with only the conversion
    // into paths.
    const Path<Pixels> path = MUST(Make(i).build());
    VertexBuffers triangles;
    for (const auto& vertex : path.vertices) {
      // The index is taken before the vertex is added, so it is that vertex's own position: 0, 1,
      // 2 and so on, with no vertex shared between triangles. It is 16 bits wide, which limits a
      // path to 65,536 vertices.
      triangles.indices.push_back(static_cast<std::uint16_t>(triangles.vertices.size()));
      triangles.vertices.push_back({vertex.xy_position.x.value(), vertex.xy_position.y.value()});
    }
    buffers.push_back(std::move(triangles));
  }
  for (auto _ : state) {
    for (const VertexBuffers& triangles : buffers) {
      auto path = PathBuilder::build_path(triangles);
      benchmark::DoNotOptimize(path);
    }
  }
  state.SetItemsProcessed(state.iterations() * k_paths);
}

BENCHMARK(png_ours)->Name("decode_png_4000x3000/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(png_baseline)->Name("decode_png_4000x3000/baseline")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(jpeg_ours)->Name("decode_jpeg_4000x3000/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(jpeg_baseline)->Name("decode_jpeg_4000x3000/baseline")->Unit(benchmark::kMillisecond)->UseRealTime();
// The first 16 only labels the capture; the second is the `side` passed to the function.
BENCHMARK_CAPTURE(svg_ours, 16, 16)->Name("svg_icons_16px/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(svg_baseline, 16, 16)->Name("svg_icons_16px/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(svg_ours, 32, 32)->Name("svg_icons_32px/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(svg_baseline, 32, 32)->Name("svg_icons_32px/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(paths_ours<dashed_ring>)->Name("dashed_strokes/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(paths_baseline<dashed_ring>)->Name("dashed_strokes/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(paths_ours<even_odd_star>)->Name("even_odd_fills/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(paths_baseline<even_odd_star>)->Name("even_odd_fills/baseline")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Decoding counts the decoded bytes; icons and paths count themselves.
  bench::RatioReporter reporter;
  // Per item means that an iteration's time is divided by the count its case has set: 5 ms for
  // 1,000 icons reads as 5 µs.
  reporter.pairs(bench::Ratio::Cost).times(benchmark::kMicrosecond, bench::Per::Item, "µs per picture, icon or path");
  return bench::run(reporter);
}
