// fendrel-layout-dump: reads a style tree in the layout fixture form and
// prints the box of every node as the engine lays it out, next to the
// browser's box when the fixture has one.
//
//   fendrel-layout-dump <fixture.json> [--scale <factor>]
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "fendrel/tamsel/tamsel_layout_engine.h"
#include "layout_dump/layout_fixture.h"

namespace {

using namespace fendrel;

// Lays out a fixture's tree with the engine and prints one line per named node. The flow is
// straight: parse the arguments, read the fixture, build its nodes into the engine while
// collecting id pairs, compute the layout once from the root, then query each collected node. A
// scale given on the command line wins over the fixture's own, and the same value feeds the build,
// the layout and the queries. The exit code is 2 for bad arguments, 1 for a fixture that can't be
// read and 0 otherwise, even when boxes differ.
int usage() {
  std::fputs("usage: fendrel-layout-dump <fixture.json> [--scale <factor>]\n", stderr);
  return 2;
}

// The engine hands the window and app on to measure functions only, and the
// fixture's word leaves never touch them, so they name unused storage.
struct Environment {
  alignas(std::max_align_t) std::byte window[16]{};
  alignas(std::max_align_t) std::byte app[16]{};
};

int run(int argc, char** argv) {
  std::string path;
  std::optional<float> scale_override;
  for (int i = 1; i < argc; ++i) {
    std::string_view argument = argv[i];
    // A trailing --scale with no value fails the second test and falls through to the dash check
    // below, which ends in the usage text.
    if (argument == "--scale" && i + 1 < argc) {
      char* end = nullptr;
      float scale = std::strtof(argv[++i], &end);
      // The end pointer rejects trailing text such as "2x". The negated comparison turns away NaN
      // as well as zero and negative values, which a plain "scale <= 0" would not.
      if (*end != '\0' || !(scale > 0))
        return usage();
      scale_override = scale;
    } else if (argument.starts_with("-") || !path.empty()) {
      return usage();
    } else {
      path = argument;
    }
  }
  if (path.empty())
    return usage();

  base::Result<layout_fixture::Fixture> fixture = layout_fixture::read_fixture_file(path);
  if (!fixture) {
    fmt::print(stderr, "fendrel-layout-dump: {}\n", fixture.error().message);
    return 1;
  }
  const float scale = scale_override.value_or(fixture->scale_factor);

  Environment environment;
  TamselLayoutEngine engine;
  std::vector<std::pair<std::string, LayoutId>> ids;
  LayoutId root = layout_fixture::build(engine, fixture->root, Pixels(fixture->rem_size), scale, ids);
  // Must come before any layout_bounds call, since the queries below read what this pass computes.
  engine.compute_layout(root,
                        {AvailableSpace::definite(Pixels(fixture->viewport.width)),
                         AvailableSpace::definite(Pixels(fixture->viewport.height))},
                        scale, *reinterpret_cast<Window*>(environment.window),
                        *reinterpret_cast<App*>(environment.app));

  if (!fixture->description.empty())
    fmt::print("# {}\n", fixture->description);
  fmt::print("# viewport {} x {} at scale {}; boxes in logical pixels, snapped to device pixels\n",
             fixture->viewport.width, fixture->viewport.height, scale);
  int mismatches = 0;
  for (const auto& [id, layout_id] : ids) {
    Bounds<Pixels> bounds = engine.layout_bounds(layout_id, scale);
    std::string line = fmt::format("{:<24} x {:>8} y {:>8} w {:>8} h {:>8}", id, bounds.origin.x.value(),
                                   bounds.origin.y.value(), bounds.size.width.value(), bounds.size.height.value());
    for (const layout_fixture::ExpectedBox& expected : fixture->expected) {
      // Expected boxes are compared only at scale 1. At any other scale the lines are printed
      // without a verdict, and the mismatch count stays 0.
      if (expected.id != id || !expected.bounds || scale != 1)
        continue;
      const Bounds<float>& want = *expected.bounds;
      // Rounds the edges and takes the size from their difference, as snapping does. With x 10.4
      // and width 20.4 the edges round to 10 and 31, so the wanted width is 21, where rounding the
      // width alone would give 20.
      float ax = round_half_toward_zero(want.origin.x);
      float ay = round_half_toward_zero(want.origin.y);
      float bx = round_half_toward_zero(want.origin.x + want.size.width);
      float by = round_half_toward_zero(want.origin.y + want.size.height);
      bool same = bounds.origin.x.value() == ax && bounds.origin.y.value() == ay &&
                  bounds.size.width.value() == bx - ax && bounds.size.height.value() == by - ay;
      if (!same) {
        ++mismatches;
        line += fmt::format("   browser: x {} y {} w {} h {}", ax, ay, bx - ax, by - ay);
      }
    }
    fmt::print("{}\n", line);
  }
  if (mismatches > 0)
    fmt::print("# {} boxes differ from the browser's table\n", mismatches);
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return run(argc, argv); }
