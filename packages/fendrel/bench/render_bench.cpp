// The GLES renderer on headless EGL at 1920×1080: one frame of 10,000 quads
// with radii and borders, 1,000 shadows and 20,000 glyph-sized sprites from
// one atlas page. Measures upload and submit (no wait for the GPU) and the
// full frame with glFinish, each next to a baseline that clears the same
// framebuffer and calls glFinish; prints both ratios and the batch count.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "fendrel/headless/gpu_canvas.h"
#include "fendrel/scene/atlas_key.h"
#include "fendrel/scene/batch_iterator.h"
#include "fendrel/scene/scene.h"

namespace {

using namespace fendrel;

constexpr std::int32_t k_width = 1920;
constexpr std::int32_t k_height = 1080;
constexpr int k_quads = 10000;
constexpr int k_shadows = 1000;
constexpr int k_sprites = 20000;
constexpr int k_glyphs = 64;

Bounds<ScaledPixels> rect(float x, float y, float width, float height) {
  return {{ScaledPixels(x), ScaledPixels(y)}, {ScaledPixels(width), ScaledPixels(height)}};
}

// The canvas and the frame, made once for every case.
struct Bench {
  std::unique_ptr<headless::GpuCanvas> canvas;
  Scene scene;
  std::size_t batches = 0;
};

std::unique_ptr<Bench> make_bench() {
  auto made = std::make_unique<Bench>();
  base::Result<std::unique_ptr<headless::GpuCanvas>> canvas =
      headless::GpuCanvas::create({DevicePixels(k_width), DevicePixels(k_height)});
  if (!canvas) {
    std::fprintf(stderr, "render_bench: %s\n", canvas.error().message.c_str());
    std::exit(1);
  }
  made->canvas = std::move(*canvas);

  // Glyph-sized coverage masks, all on the first monochrome page.
  std::vector<AtlasTile> glyphs;
  Size<DevicePixels> glyph_size{DevicePixels(8), DevicePixels(14)};
  for (int i = 0; i < k_glyphs; ++i) {
    RenderGlyphParams params;
    params.glyph_id = GlyphId{static_cast<std::uint32_t>(i)};
    AtlasTileResult tile = made->canvas->atlas()->get_or_insert_with(AtlasKey(params), [&]() -> AtlasBuildResult {
      std::vector<std::uint8_t> mask(8 * 14, static_cast<std::uint8_t>(64 + i * 2));
      return std::optional<AtlasPixels>(AtlasPixels::owned(glyph_size, std::move(mask)));
    });
    glyphs.push_back(**tile);
  }

  ContentMask<ScaledPixels> mask{rect(0, 0, k_width, k_height)};
  Scene& scene = made->scene;
  // Shadows under cards, quads in a grid, glyphs in rows over the quads.
  for (int i = 0; i < k_shadows; ++i) {
    Shadow shadow;
    shadow.bounds = rect(float(i % 40) * 48 + 4, float(i / 40) * 43 + 6, 40, 32);
    shadow.corner_radii = Corners<ScaledPixels>::all(ScaledPixels(6));
    shadow.blur_radius = ScaledPixels(8);
    shadow.content_mask = mask;
    shadow.color = hsla(0, 0, 0, 0.3f);
    scene.insert_primitive(shadow);
  }
  for (int i = 0; i < k_quads; ++i) {
    Quad quad;
    quad.bounds = rect(float(i % 125) * 15.36f, float(i / 125) * 13.5f, 14, 12);
    quad.content_mask = mask;
    quad.background = solid_background(hsla(float(i % 360) / 360, 0.5f, 0.6f, 1));
    quad.border_color = hsla(0.6f, 0.3f, 0.2f, 1);
    quad.corner_radii = Corners<ScaledPixels>::all(ScaledPixels(3));
    quad.border_widths = Edges<ScaledPixels>::all(ScaledPixels(1));
    scene.insert_primitive(quad);
  }
  for (int i = 0; i < k_sprites; ++i) {
    MonochromeSprite sprite;
    sprite.bounds = rect(float(i % 200) * 9.6f, float(i / 200) * 10.8f, 8, 14);
    sprite.content_mask = mask;
    sprite.color = hsla(0, 0, 0.1f, 1);
    sprite.tile = glyphs[static_cast<std::size_t>(i % k_glyphs)];
    scene.insert_primitive(sprite);
  }
  scene.finish();
  BatchIterator iterator = scene.batches();
  while (iterator.next())
    ++made->batches;
  // Uploads the atlas page and sizes every buffer.
  (void)made->canvas->draw(scene, Rgba{1, 1, 1, 1});
  (void)made->canvas->finish();
  return made;
}

Bench& bench() {
  static std::unique_ptr<Bench> instance = make_bench();
  return *instance;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Upload and submit only; the GPU's work is waited for outside the timing.
void render_submit(benchmark::State& state) {
  Bench& b = bench();
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    base::Result<void> drawn = b.canvas->draw(b.scene, Rgba{1, 1, 1, 1});
    state.SetIterationTime(seconds_since(start));
    if (!drawn)
      state.SkipWithError(drawn.error().message.c_str());
    (void)b.canvas->finish();
  }
  state.counters["batches"] = double(b.batches);
  state.counters["draw_calls"] = double(b.canvas->renderer().last_frame().draw_calls);
}

// The record upload alone, as the renderer does it (a fresh store per list,
// then the bytes): the part of a submit that does not depend on how the
// driver runs vertex work. llvmpipe shades vertices on the submitting
// thread, so on it `render/submit` also holds the vertex stage.
void render_upload_only(benchmark::State& state) {
  Bench& b = bench();
  const gles::GlFunctions& gl = b.canvas->renderer().gl();
  (void)b.canvas->make_current();
  gles::GlBuffer buffer = gles::make_buffer(gl);
  const Scene& scene = b.scene;
  const std::pair<const void*, std::size_t> lists[] = {
      {scene.quads().data(), scene.quads().size_bytes()},
      {scene.shadows().data(), scene.shadows().size_bytes()},
      {scene.underlines().data(), scene.underlines().size_bytes()},
      {scene.monochrome_sprites().data(), scene.monochrome_sprites().size_bytes()},
      {scene.subpixel_sprites().data(), scene.subpixel_sprites().size_bytes()},
      {scene.polychrome_sprites().data(), scene.polychrome_sprites().size_bytes()},
  };
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    gl.BindBuffer(GL_ARRAY_BUFFER, buffer.name());
    bytes = 0;
    for (const auto& [data, size] : lists) {
      if (size == 0)
        continue;
      gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(size), nullptr, GL_STREAM_DRAW);
      gl.BufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(size), data);
      bytes += size;
    }
    gl.Flush();
    state.SetIterationTime(seconds_since(start));
  }
  state.counters["bytes"] = double(bytes);
}

// The whole frame, GPU included.
void render_frame(benchmark::State& state) {
  Bench& b = bench();
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    base::Result<void> drawn = b.canvas->draw(b.scene, Rgba{1, 1, 1, 1});
    (void)b.canvas->finish();
    state.SetIterationTime(seconds_since(start));
    if (!drawn)
      state.SkipWithError(drawn.error().message.c_str());
  }
  state.counters["batches"] = double(b.batches);
}

// Clearing the same framebuffer and waiting for it.
void baseline_clear_finish(benchmark::State& state) {
  Bench& b = bench();
  const gles::GlFunctions& gl = b.canvas->renderer().gl();
  (void)b.canvas->make_current();
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    gl.BindFramebuffer(GL_FRAMEBUFFER, b.canvas->framebuffer());
    gl.Viewport(0, 0, k_width, k_height);
    gl.Disable(GL_SCISSOR_TEST);
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.ClearColor(1, 1, 1, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.Finish();
    state.SetIterationTime(seconds_since(start));
  }
}

BENCHMARK(render_submit)->Name("render/submit")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(render_upload_only)->Name("render/upload_only")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(render_frame)->Name("render/frame")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(baseline_clear_finish)->Name("baseline/clear_finish")->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  reporter.times(benchmark::kMillisecond, bench::Per::Iteration, "ms per frame", "baseline/clear_finish")
      .counter("batches per frame", "render/frame", "batches");
  return bench::run(reporter);
}
