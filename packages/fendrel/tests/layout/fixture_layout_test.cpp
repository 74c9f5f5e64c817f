// The engine against the box tables headless Chromium computed from the
// fixture pages: every box within 0.01 px before snapping, and exactly after
// the bridge snaps it to device pixels.
#include <cmath>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "fendrel/tamsel/tamsel_layout_engine.h"
#include "layout_dump/layout_fixture.h"
#include "support/layout_environment.h"

namespace fendrel {
namespace {

using layout_fixture::Fixture;
using layout_fixture::FixtureNode;

struct Computed {
  LayoutId id;
  Bounds<float> absolute;
  bool hidden = false;
};

// Walks the fixture tree in document order, as `build` numbered it, adding
// up the unrounded locations.
void collect(TamselLayoutEngine& engine, const FixtureNode& node, Point<float> parent_origin, bool hidden,
             const std::vector<std::pair<std::string, LayoutId>>& ids, std::size_t& next,
             std::unordered_map<std::string, Computed>& out) {
  LayoutId id = ids[next++].second;
  Bounds<float> layout = engine.unrounded_layout(id);
  Point<float> origin{parent_origin.x + layout.origin.x, parent_origin.y + layout.origin.y};
  bool node_hidden = hidden || node.style.display == Display::None;
  out[node.id] = Computed{id, {origin, layout.size}, node_hidden};
  for (const FixtureNode& child : node.children)
    collect(engine, child, origin, node_hidden, ids, next, out);
}

// Each fixture at its own scale, and at scale 2: the pages use lengths that
// are whole device pixels at both scales, so the logical boxes must not move.
class FixtureLayout : public ::testing::TestWithParam<std::tuple<const char*, float>> {};

TEST_P(FixtureLayout, MatchesChromium) {
  const auto [name, scale_override] = GetParam();
  std::string path = std::string(FENDREL_FIXTURES) + "/layout/" + name + ".json";
  base::Result<Fixture> fixture = layout_fixture::read_fixture_file(path);
  ASSERT_TRUE(fixture.has_value()) << fixture.error().message;
  ASSERT_FALSE(fixture->expected.empty()) << "no expected boxes in " << path;

  testing::LayoutEnvironment environment;
  TamselLayoutEngine engine;
  std::vector<std::pair<std::string, LayoutId>> ids;
  const float scale = scale_override > 0 ? scale_override : fixture->scale_factor;
  LayoutId root = layout_fixture::build(engine, fixture->root, Pixels(fixture->rem_size), scale, ids);
  engine.compute_layout(root,
                        {AvailableSpace::definite(Pixels(fixture->viewport.width)),
                         AvailableSpace::definite(Pixels(fixture->viewport.height))},
                        scale, environment.window(), environment.app());

  std::unordered_map<std::string, Computed> computed;
  std::size_t next = 0;
  collect(engine, fixture->root, {}, false, ids, next, computed);

  for (const layout_fixture::ExpectedBox& expected : fixture->expected) {
    SCOPED_TRACE(expected.id);
    auto found = computed.find(expected.id);
    ASSERT_NE(found, computed.end()) << "box missing from the tree";
    if (!expected.bounds) {
      EXPECT_TRUE(found->second.hidden) << "Chromium does not lay this box out";
      EXPECT_EQ(found->second.absolute.size.width, 0);
      EXPECT_EQ(found->second.absolute.size.height, 0);
      continue;
    }
    const Bounds<float>& want = *expected.bounds;
    const Bounds<float>& got = found->second.absolute;
    // Device pixels at the scale; 0.01 logical pixels of tolerance (the
    // fixtures keep Chromium's 1/64 px layout units exact).
    const double tolerance = 0.01 * scale;
    EXPECT_NEAR(got.origin.x, want.origin.x * scale, tolerance) << "x";
    EXPECT_NEAR(got.origin.y, want.origin.y * scale, tolerance) << "y";
    EXPECT_NEAR(got.size.width, want.size.width * scale, tolerance) << "width";
    EXPECT_NEAR(got.size.height, want.size.height * scale, tolerance) << "height";

    // After snapping: both corners on the device-pixel grid.
    Bounds<Pixels> snapped = engine.layout_bounds(found->second.id, scale);
    float ax = round_half_toward_zero(want.origin.x * scale);
    float ay = round_half_toward_zero(want.origin.y * scale);
    float bx = round_half_toward_zero((want.origin.x + want.size.width) * scale);
    float by = round_half_toward_zero((want.origin.y + want.size.height) * scale);
    EXPECT_EQ(snapped.origin.x.value(), ax / scale) << "snapped x";
    EXPECT_EQ(snapped.origin.y.value(), ay / scale) << "snapped y";
    EXPECT_EQ(snapped.size.width.value(), (bx - ax) / scale) << "snapped width";
    EXPECT_EQ(snapped.size.height.value(), (by - ay) / scale) << "snapped height";
  }
}

// Every fixture whose table the engine matches. A fixture left out here does
// not match yet.
const char* const matching_fixtures[] = {
    "absolute-auto-margins",
    "app-shell",
    "block-margins",
    "block-percentages-and-absolute",
    "box-ratio",
    "content-distribution-overflow",
    "display-none",
    "flex-absolute-insets",
    "flex-align-content",
    "flex-align-items",
    "flex-auto-margins",
    "flex-automatic-minimum-size",
    "flex-baseline",
    "flex-column-grow",
    "flex-column-percentages",
    "flex-edge-cases",
    "flex-indefinite-percentages",
    "flex-inside-block",
    "flex-justify-content",
    "flex-min-max",
    "flex-percentages",
    "flex-reverse",
    "flex-row-grow-shrink-basis",
    "flex-text-wrapping",
    "flex-wrap",
    "grid-content-alignment",
    "grid-edge-cases",
    "grid-intrinsic",
    "grid-share",
    "grid-share-at-least-min-content",
    "grid-spans",
    "grid-up-to-max-content",
    "intrinsic-sizes",
    "list-rows",
    "rem-units",
    "scroll-containers",
};

std::string fixture_test_name(const ::testing::TestParamInfo<std::tuple<const char*, float>>& info) {
  std::string name;
  bool upper = true;
  for (const char* c = std::get<0>(info.param); *c; ++c) {
    if (*c == '-') {
      upper = true;
      continue;
    }
    name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*c))) : *c;
    upper = false;
  }
  if (std::get<1>(info.param) > 0)
    name += fmt::format("AtScale{}", std::get<1>(info.param));
  return name;
}

// Scale 0 stands for the fixture's own scale.
INSTANTIATE_TEST_SUITE_P(Fixtures, FixtureLayout,
                         ::testing::Combine(::testing::ValuesIn(matching_fixtures), ::testing::Values(0.0f, 2.0f)),
                         fixture_test_name);

}  // namespace
}  // namespace fendrel
