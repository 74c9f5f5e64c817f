// One engine kept from frame to frame lays out as a fresh engine does: node
// records, flex items, scratch buffers and caches left by earlier trees (or
// by another root of the same frame) never leak into a later layout.
#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/tamsel/tamsel_layout_engine.h"
#include "layout_dump/layout_fixture.h"
#include "support/layout_environment.h"

namespace fendrel {
namespace {

using layout_fixture::Fixture;

// Every fixture page, in name order.
std::vector<Fixture> reuse_all_fixtures() {
  std::vector<std::string> paths;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(FENDREL_FIXTURES) + "/layout"))
    if (entry.path().extension() == ".json")
      paths.push_back(entry.path().string());
  std::sort(paths.begin(), paths.end());
  std::vector<Fixture> fixtures;
  for (const std::string& path : paths) {
    base::Result<Fixture> fixture = layout_fixture::read_fixture_file(path);
    EXPECT_TRUE(fixture.has_value()) << path << ": " << fixture.error().message;
    if (fixture)
      fixtures.push_back(std::move(*fixture));
  }
  return fixtures;
}

// One fixture's boxes: the unrounded layout and the snapped bounds of every
// node, in document order.
struct ReuseBoxes {
  std::vector<std::string> ids;
  std::vector<Bounds<float>> unrounded;
  std::vector<Bounds<Pixels>> snapped;
};

// Requests the fixture's tree in `engine` (without clearing it), lays its
// root out and reads every box back.
ReuseBoxes reuse_lay_out(TamselLayoutEngine& engine, const Fixture& fixture, testing::LayoutEnvironment& environment) {
  std::vector<std::pair<std::string, LayoutId>> ids;
  const float scale = fixture.scale_factor;
  LayoutId root = layout_fixture::build(engine, fixture.root, Pixels(fixture.rem_size), scale, ids);
  engine.compute_layout(root,
                        {AvailableSpace::definite(Pixels(fixture.viewport.width)),
                         AvailableSpace::definite(Pixels(fixture.viewport.height))},
                        scale, environment.window(), environment.app());
  ReuseBoxes boxes;
  for (const auto& [name, id] : ids) {
    boxes.ids.push_back(name);
    boxes.unrounded.push_back(engine.unrounded_layout(id));
    boxes.snapped.push_back(engine.layout_bounds(id, scale));
  }
  return boxes;
}

void expect_same_boxes(const ReuseBoxes& got, const ReuseBoxes& want) {
  ASSERT_EQ(got.ids, want.ids);
  for (std::size_t i = 0; i < want.ids.size(); ++i) {
    SCOPED_TRACE(want.ids[i]);
    EXPECT_EQ(got.unrounded[i].origin, want.unrounded[i].origin);
    EXPECT_EQ(got.unrounded[i].size, want.unrounded[i].size);
    EXPECT_EQ(got.snapped[i].origin, want.snapped[i].origin);
    EXPECT_EQ(got.snapped[i].size, want.snapped[i].size);
  }
}

TEST(LayoutEngineReuse, EveryFixtureLaysOutAsInAFreshEngineAfterAnyOther) {
  testing::LayoutEnvironment environment;
  const std::vector<Fixture> fixtures = reuse_all_fixtures();
  ASSERT_GE(fixtures.size(), 2u);
  std::vector<ReuseBoxes> fresh;
  for (const Fixture& fixture : fixtures) {
    TamselLayoutEngine engine;
    fresh.push_back(reuse_lay_out(engine, fixture, environment));
  }

  // Forward, backward and forward again: every fixture follows a different
  // one each time, so its records were last written by other trees.
  TamselLayoutEngine reused;
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < fixtures.size(); ++i)
    order.push_back(i);
  for (std::size_t i = fixtures.size(); i-- > 0;)
    order.push_back(i);
  for (std::size_t i = 0; i < fixtures.size(); ++i)
    order.push_back(i);
  for (std::size_t index : order) {
    SCOPED_TRACE(fixtures[index].description);
    reused.clear();
    expect_same_boxes(reuse_lay_out(reused, fixtures[index], environment), fresh[index]);
  }
}

// Two roots in one frame: the second tree's nodes come after the first's,
// and both computations share the scratch buffers and the cache epoch.
TEST(LayoutEngineReuse, SecondRootOfAFrameLaysOutAsAlone) {
  testing::LayoutEnvironment environment;
  const std::vector<Fixture> fixtures = reuse_all_fixtures();
  ASSERT_GE(fixtures.size(), 2u);
  TamselLayoutEngine engine;
  for (std::size_t i = 0; i + 1 < fixtures.size(); ++i) {
    SCOPED_TRACE(fixtures[i + 1].description);
    TamselLayoutEngine alone;
    const ReuseBoxes want = reuse_lay_out(alone, fixtures[i + 1], environment);
    engine.clear();
    reuse_lay_out(engine, fixtures[i], environment);
    expect_same_boxes(reuse_lay_out(engine, fixtures[i + 1], environment), want);
  }
}

}  // namespace
}  // namespace fendrel
