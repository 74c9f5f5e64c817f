// One frame's scene of 100,000 primitives (shadows, quads and sprites; half of
// them over something painted before): inserting with clipping and draw
// orders, `finish` and one walk of the batches, next to a baseline that only
// copies the same records into nine lists and stable-sorts them by order.
// Then the bounds tree alone on shapes that have hurt it or could: many
// full-window rectangles, large ones that must search beside a deep stack, a
// giant one under everything, identical ones.
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "fendrel/scene/batch_iterator.h"
#include "fendrel/scene/scene.h"

namespace {

using namespace fendrel;

constexpr int k_columns = 250;
constexpr int k_rows = 100;
constexpr std::int64_t k_primitives = std::int64_t{k_columns} * k_rows * 4;

Bounds<ScaledPixels> rect(float x, float y, float width, float height) {
  return {{ScaledPixels(x), ScaledPixels(y)}, {ScaledPixels(width), ScaledPixels(height)}};
}

// The frame's input in paint order. Each cell paints a shadow (over nothing),
// a quad over it, a glyph sprite over the quad, and a separator quad beside
// the cell that only touches it: two primitives of four overlap earlier ones.
struct Frame {
  enum class Kind : std::uint8_t { Shadow, Quad, Sprite };
  struct Item {
    Kind kind;
    std::uint32_t index;
  };
  std::vector<Shadow> shadows;
  std::vector<Quad> quads;
  std::vector<MonochromeSprite> sprites;
  std::vector<Item> sequence;
};

Frame make_frame() {
  Frame frame;
  ContentMask<ScaledPixels> mask{rect(0, 0, k_columns * 24, k_rows * 24)};
  auto add = [&](auto& list, Frame::Kind kind, const auto& primitive) {
    frame.sequence.push_back({kind, static_cast<std::uint32_t>(list.size())});
    list.push_back(primitive);
  };
  for (int row = 0; row < k_rows; ++row) {
    for (int column = 0; column < k_columns; ++column) {
      float x = float(column) * 24;
      float y = float(row) * 24;
      Shadow shadow;
      shadow.bounds = rect(x, y, 20, 20);
      shadow.content_mask = mask;
      shadow.blur_radius = ScaledPixels(2);
      add(frame.shadows, Frame::Kind::Shadow, shadow);

      Quad quad;
      quad.bounds = rect(x + 1, y + 1, 18, 18);
      quad.content_mask = mask;
      quad.background.solid = Hsla{0.5f, 0.5f, 0.5f, 1};
      add(frame.quads, Frame::Kind::Quad, quad);

      MonochromeSprite sprite;
      sprite.bounds = rect(x + 4, y + 4, 10, 12);
      sprite.content_mask = mask;
      sprite.tile.texture_id = {1, AtlasTextureKind::Monochrome};
      sprite.tile.tile_id = 2 + static_cast<TileId>((row * 31 + column * 7) % 96);
      add(frame.sprites, Frame::Kind::Sprite, sprite);

      Quad separator = quad;
      separator.bounds = rect(x + 20, y, 4, 24);
      add(frame.quads, Frame::Kind::Quad, separator);
    }
  }
  return frame;
}

const Frame& frame() {
  static const Frame* built = new Frame(make_frame());
  return *built;
}

void paint(Scene& scene, const Frame& input) {
  for (const Frame::Item& item : input.sequence) {
    switch (item.kind) {
      case Frame::Kind::Shadow:
        scene.insert_primitive(input.shadows[item.index]);
        continue;
      case Frame::Kind::Quad:
        scene.insert_primitive(input.quads[item.index]);
        continue;
      case Frame::Kind::Sprite:
        scene.insert_primitive(input.sprites[item.index]);
        continue;
    }
    std::unreachable();
  }
}

std::size_t walk(const Scene& scene) {
  std::size_t covered = 0;
  BatchIterator batches = scene.batches();
  while (auto batch = batches.next())
    covered += batch->end - batch->start;
  return covered;
}

void scene_frame(benchmark::State& state) {
  const Frame& input = frame();
  Scene scene;
  std::size_t batches = 0;
  for (auto _ : state) {
    scene.clear();
    paint(scene, input);
    scene.finish();
    std::size_t covered = walk(scene);
    benchmark::DoNotOptimize(covered);
  }
  BatchIterator iterator = scene.batches();
  while (iterator.next())
    ++batches;
  state.counters["batches"] = double(batches);
  state.SetItemsProcessed(state.iterations() * k_primitives);
}

// The same records, with the orders the scene gave them, copied into nine
// lists in paint order and stable-sorted by order.
void baseline_frame(benchmark::State& state) {
  Frame input = frame();
  {
    Scene scene;
    paint(scene, input);
    std::size_t shadow = 0, quad = 0, sprite = 0;
    for (const PaintOperation& operation : scene.paint_operations()) {
      const Primitive primitive = scene.recorded_primitive(operation).value();
      if (const auto* s = std::get_if<Shadow>(&primitive))
        input.shadows[shadow++].order = s->order;
      else if (const auto* q = std::get_if<Quad>(&primitive))
        input.quads[quad++].order = q->order;
      else
        input.sprites[sprite++].order = std::get<MonochromeSprite>(primitive).order;
    }
  }
  std::vector<Shadow> shadows;
  std::vector<Quad> quads;
  std::vector<Path<ScaledPixels>> paths;
  std::vector<Underline> underlines;
  std::vector<MonochromeSprite> monochrome;
  std::vector<SubpixelSprite> subpixel;
  std::vector<PolychromeSprite> polychrome;
  std::vector<PaintSurface> surfaces;
  std::vector<Backdrop> backdrops;
  auto by_order = [](const auto& a, const auto& b) { return a.order < b.order; };
  for (auto _ : state) {
    shadows.clear();
    quads.clear();
    paths.clear();
    underlines.clear();
    monochrome.clear();
    subpixel.clear();
    polychrome.clear();
    surfaces.clear();
    backdrops.clear();
    for (const Frame::Item& item : input.sequence) {
      switch (item.kind) {
        case Frame::Kind::Shadow:
          shadows.push_back(input.shadows[item.index]);
          continue;
        case Frame::Kind::Quad:
          quads.push_back(input.quads[item.index]);
          continue;
        case Frame::Kind::Sprite:
          monochrome.push_back(input.sprites[item.index]);
          continue;
      }
      std::unreachable();
    }
    std::stable_sort(shadows.begin(), shadows.end(), by_order);
    std::stable_sort(quads.begin(), quads.end(), by_order);
    std::stable_sort(paths.begin(), paths.end(), by_order);
    std::stable_sort(underlines.begin(), underlines.end(), by_order);
    std::stable_sort(monochrome.begin(), monochrome.end(), by_order);
    std::stable_sort(subpixel.begin(), subpixel.end(), by_order);
    std::stable_sort(polychrome.begin(), polychrome.end(), by_order);
    std::stable_sort(surfaces.begin(), surfaces.end(), by_order);
    std::stable_sort(backdrops.begin(), backdrops.end(), by_order);
    benchmark::DoNotOptimize(shadows.data());
    benchmark::DoNotOptimize(quads.data());
    benchmark::DoNotOptimize(monochrome.data());
  }
  state.SetItemsProcessed(state.iterations() * k_primitives);
}

// The parts of a scene frame on their own, to see where the time goes.
void scene_insert_only(benchmark::State& state) {
  const Frame& input = frame();
  Scene scene;
  for (auto _ : state) {
    scene.clear();
    paint(scene, input);
    benchmark::DoNotOptimize(scene.primitive_count());
  }
  state.SetItemsProcessed(state.iterations() * k_primitives);
}

void bounds_tree_only(benchmark::State& state) {
  const Frame& input = frame();
  BoundsTree tree;
  for (auto _ : state) {
    tree.clear();
    std::uint32_t sum = 0;
    for (const Frame::Item& item : input.sequence) {
      switch (item.kind) {
        case Frame::Kind::Shadow:
          sum += tree.insert(input.shadows[item.index].bounds);
          continue;
        case Frame::Kind::Quad:
          sum += tree.insert(input.quads[item.index].bounds);
          continue;
        case Frame::Kind::Sprite:
          sum += tree.insert(input.sprites[item.index].bounds);
          continue;
      }
      std::unreachable();
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * k_primitives);
}

// Rectangles for the bounds tree alone, in insertion order.
using Rects = std::vector<Bounds<ScaledPixels>>;

// Small rectangles like the cells of a grid of text, `count` of them, each
// pair a background and a glyph over it.
void add_small(Rects& rects, int count, std::uint32_t seed) {
  for (int i = 0; i < count; ++i) {
    std::uint32_t cell = (seed + std::uint32_t(i / 2) * 2654435761u) % 40000u;
    float x = float(cell % 250) * 24;
    float y = float(cell / 250) * 24;
    rects.push_back(i % 2 ? rect(x + 4, y + 4, 10, 12) : rect(x, y, 20, 20));
  }
}

// 10,000 full-window rectangles, each a little off the last, with ten small
// ones after each.
Rects full_windows_between_small() {
  Rects rects;
  for (int i = 0; i < 10'000; ++i) {
    rects.push_back(rect(float(i % 7), float(i % 5), 6000, 3840));
    add_small(rects, 10, std::uint32_t(i));
  }
  return rects;
}

// A stack of 12,000 beside the content holds the largest order; then 10,000
// large rectangles that miss it (each over the last, so none is the largest
// yet and each searches), with ten small ones after each.
Rects large_beside_a_stack() {
  Rects rects;
  for (int i = 0; i < 12'000; ++i)
    rects.push_back(rect(6100, 3900, 10, 10));
  add_small(rects, 20'000, 1);
  for (int i = 0; i < 10'000; ++i) {
    rects.push_back(rect(float(i % 7), float(i % 5), 5900, 3700));
    add_small(rects, 10, std::uint32_t(i));
  }
  return rects;
}

// One rectangle far larger than the window, then 100,000 small ones.
Rects giant_then_small() {
  Rects rects{rect(-1e6f, -1e6f, 2e6f, 2e6f)};
  add_small(rects, 100'000, 3);
  return rects;
}

// 50,000 identical rectangles, then 50,000 identical empty ones elsewhere
// (which overlap nothing and all get order 1).
Rects identical() {
  Rects rects;
  for (int i = 0; i < 50'000; ++i)
    rects.push_back(rect(100, 100, 30, 20));
  for (int i = 0; i < 50'000; ++i)
    rects.push_back(rect(300, 300, 0, 0));
  return rects;
}

void bounds_tree_shape(benchmark::State& state, Rects (*make)()) {
  const Rects rects = make();
  BoundsTree tree;
  for (auto _ : state) {
    tree.clear();
    std::uint32_t sum = 0;
    for (const Bounds<ScaledPixels>& bounds : rects)
      sum += tree.insert(bounds);
    benchmark::DoNotOptimize(sum);
  }
  state.counters["primitives"] = double(rects.size());
  state.SetItemsProcessed(state.iterations() * std::int64_t(rects.size()));
}

BENCHMARK(scene_frame)->Name("scene_frame/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(baseline_frame)->Name("scene_frame/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(scene_insert_only)->Name("parts/insert")->Unit(benchmark::kMillisecond);
BENCHMARK(bounds_tree_only)->Name("parts/bounds_tree")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bounds_tree_shape, full_windows, full_windows_between_small)
    ->Name("bounds_tree/full_windows_between_small")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bounds_tree_shape, large_beside_a_stack, large_beside_a_stack)
    ->Name("bounds_tree/large_beside_a_stack")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bounds_tree_shape, giant, giant_then_small)
    ->Name("bounds_tree/giant_then_small")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bounds_tree_shape, identical, identical)->Name("bounds_tree/identical")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Every case counts the primitives it handles as its items.
  bench::RatioReporter reporter;
  reporter.times(benchmark::kNanosecond, bench::Per::Item, "ns per primitive")
      .ratio("scene frame ÷ baseline", "scene_frame/ours", "scene_frame/baseline");
  return bench::run(reporter);
}
