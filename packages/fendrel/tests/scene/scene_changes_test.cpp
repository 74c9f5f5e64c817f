// Comparing frames' scenes: which areas of the target must be drawn again
// when one scene follows another.
#include "fendrel/scene/scene_changes.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/scene/scene.h"
#include "support/scene_builders.h"

namespace fendrel {
namespace {

using testing::monochrome;
using testing::no_clip;
using testing::quad;
using testing::rect;
using testing::shadow;
using testing::tile;
using testing::triangle;

constexpr Size<DevicePixels> k_target{DevicePixels(400), DevicePixels(300)};

using Painting = std::function<void(Scene&)>;

Scene scene_of(const Painting& paint) {
  Scene scene;
  paint(scene);
  scene.finish();
  return scene;
}

Quad coloured(Bounds<ScaledPixels> bounds, float hue, ContentMask<ScaledPixels> mask = no_clip()) {
  Quad q = quad(bounds, mask);
  q.background.solid = Hsla{hue, 0.5f, 0.5f, 1};
  return q;
}

// The page everything below is drawn on: a background and a few blocks.
void page(Scene& scene) {
  scene.insert_primitive(coloured(rect(0, 0, 400, 300), 0.1f));
  scene.insert_primitive(coloured(rect(20, 20, 100, 40), 0.2f));
  scene.insert_primitive(coloured(rect(250, 200, 120, 60), 0.3f));
}

std::int64_t area_of(std::span<const Bounds<DevicePixels>> areas) {
  std::int64_t total = 0;
  for (const Bounds<DevicePixels>& a : areas)
    total += static_cast<std::int64_t>(a.size.width.value()) * a.size.height.value();
  return total;
}

// Every pixel of `region` (whole pixels, within the target) lies in some area.
bool covers(std::span<const Bounds<DevicePixels>> areas, Bounds<ScaledPixels> region) {
  const auto x0 = static_cast<std::int32_t>(std::floor(region.origin.x.value()));
  const auto y0 = static_cast<std::int32_t>(std::floor(region.origin.y.value()));
  const auto x1 = static_cast<std::int32_t>(std::ceil(region.right().value()));
  const auto y1 = static_cast<std::int32_t>(std::ceil(region.bottom().value()));
  for (std::int32_t y = std::max(y0, 0); y < std::min(y1, k_target.height.value()); ++y)
    for (std::int32_t x = std::max(x0, 0); x < std::min(x1, k_target.width.value()); ++x) {
      bool inside = false;
      for (const Bounds<DevicePixels>& a : areas)
        inside = inside || (x >= a.origin.x.value() && x < a.right().value() && y >= a.origin.y.value() &&
                            y < a.bottom().value());
      if (!inside)
        return false;
    }
  return true;
}

TEST(SceneChangesTest, TheFirstSceneAndANewSizeAreWholeAndTheSameSceneIsNothing) {
  SceneChanges changes;
  const Scene scene = scene_of(page);
  std::span<const Bounds<DevicePixels>> first = changes.compare(scene, k_target);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0], (Bounds<DevicePixels>{{}, k_target}));
  EXPECT_TRUE(changes.compare(scene, k_target).empty());
  // The same picture painted afresh, in a scene of its own.
  EXPECT_TRUE(changes.compare(scene_of(page), k_target).empty());

  const Size<DevicePixels> wider{DevicePixels(500), DevicePixels(300)};
  std::span<const Bounds<DevicePixels>> resized = changes.compare(scene, wider);
  ASSERT_EQ(resized.size(), 1u);
  EXPECT_EQ(resized[0], (Bounds<DevicePixels>{{}, wider}));

  changes.forget();
  EXPECT_EQ(area_of(changes.compare(scene, wider)), 500 * 300);
}

// One change after the page: where it must be redrawn, and how much at most
// may be (a few cells around it, not the page).
struct ChangeCase {
  std::string name;
  Painting before;
  Painting after;
  std::vector<Bounds<ScaledPixels>> must_cover;
  std::int64_t at_most;
};

std::vector<ChangeCase> change_cases() {
  auto with = [](Painting extra) {
    return [extra](Scene& scene) {
      page(scene);
      extra(scene);
    };
  };
  return {
      // A caret blinks on: its rectangle with the pixel around it.
      {"caret appears", page, with([](Scene& s) { s.insert_primitive(coloured(rect(200, 100, 2, 18), 0.9f)); }),
       {rect(199, 99, 4, 20)}, 48 * 48},
      // A block moves: where it was and where it is.
      {"block moves", with([](Scene& s) { s.insert_primitive(coloured(rect(40, 150, 30, 30), 0.6f)); }),
       with([](Scene& s) { s.insert_primitive(coloured(rect(80, 150, 30, 30), 0.6f)); }),
       {rect(40, 150, 30, 30), rect(80, 150, 30, 30)}, 112 * 64},
      // Two overlapping blocks trade places in the drawing order: only their
      // overlap shows it, yet no record changed.
      {"overlap reorders",
       with([](Scene& s) {
         s.insert_primitive(coloured(rect(150, 120, 40, 40), 0.6f));
         s.insert_primitive(coloured(rect(170, 140, 40, 40), 0.7f));
       }),
       with([](Scene& s) {
         s.insert_primitive(coloured(rect(170, 140, 40, 40), 0.7f));
         s.insert_primitive(coloured(rect(150, 120, 40, 40), 0.6f));
       }),
       {rect(170, 140, 20, 20)}, 96 * 96},
      // A shadow reaches past its box by its blur.
      {"shadow darkens",
       with([](Scene& s) {
         Shadow sh = shadow(rect(150, 100, 60, 40));
         sh.blur_radius = ScaledPixels(10);
         sh.color = Hsla{0, 0, 0, 0.3f};
         s.insert_primitive(sh);
       }),
       with([](Scene& s) {
         Shadow sh = shadow(rect(150, 100, 60, 40));
         sh.blur_radius = ScaledPixels(10);
         sh.color = Hsla{0, 0, 0, 0.5f};
         s.insert_primitive(sh);
       }),
       {rect(135, 85, 90, 70)}, 128 * 112},
      // A turning icon covers its turned box, not its upright one.
      {"icon turns",
       with([](Scene& s) { s.insert_primitive(monochrome(rect(300, 40, 20, 4), tile(0, 7))); }),
       with([](Scene& s) {
         MonochromeSprite sprite = monochrome(rect(300, 40, 20, 4), tile(0, 7));
         // A quarter turn about the icon's centre (310, 42).
         sprite.transformation.rotation_scale = {{{0, -1}, {1, 0}}};
         sprite.transformation.translation = {352, -268};
         s.insert_primitive(sprite);
       }),
       {rect(300, 40, 20, 4), rect(308, 32, 4, 20)}, 64 * 64},
      // A change outside its mask shows nothing; inside it, only the mask's part.
      {"clipped away",
       with([](Scene& s) { s.insert_primitive(coloured(rect(0, 200, 100, 50), 0.5f, {rect(0, 200, 10, 50)})); }),
       with([](Scene& s) { s.insert_primitive(coloured(rect(0, 200, 100, 50), 0.8f, {rect(0, 200, 10, 50)})); }),
       {rect(0, 200, 10, 50)}, 32 * 80},
      // A path's triangle is compared by its vertices.
      {"path bends",
       with([](Scene& s) { s.insert_primitive(triangle(rect(300, 120, 40, 40))); }),
       with([](Scene& s) { s.insert_primitive(triangle(rect(300, 120, 40, 30))); }),
       {rect(300, 120, 40, 40)}, 80 * 80},
  };
}

TEST(SceneChangesTest, AChangeCostsTheCellsAroundIt) {
  for (const ChangeCase& c : change_cases()) {
    SCOPED_TRACE(c.name);
    SceneChanges changes;
    (void)changes.compare(scene_of(c.before), k_target);
    std::span<const Bounds<DevicePixels>> areas = changes.compare(scene_of(c.after), k_target);
    ASSERT_FALSE(areas.empty());
    EXPECT_LE(areas.size(), SceneChanges::k_max_areas);
    for (const Bounds<ScaledPixels>& region : c.must_cover)
      EXPECT_TRUE(covers(areas, region)) << region.origin.x.value() << "," << region.origin.y.value();
    EXPECT_LE(area_of(areas), c.at_most);
    for (const Bounds<DevicePixels>& a : areas) {
      EXPECT_GE(a.origin.x.value(), 0);
      EXPECT_GE(a.origin.y.value(), 0);
      EXPECT_LE(a.right().value(), k_target.width.value());
      EXPECT_LE(a.bottom().value(), k_target.height.value());
    }
  }
}

// Something new painted before an unchanged block moves that block's draw
// order, which is no change of its picture.
TEST(SceneChangesTest, ANewDrawOrderAloneIsNoChange) {
  SceneChanges changes;
  (void)changes.compare(scene_of([](Scene& s) {
                          page(s);
                          s.insert_primitive(coloured(rect(30, 30, 20, 20), 0.5f));
                        }),
                        k_target);
  std::span<const Bounds<DevicePixels>> areas = changes.compare(scene_of([](Scene& s) {
                                                                  page(s);
                                                                  s.insert_primitive(coloured(rect(300, 30, 20, 20), 0.4f));
                                                                  s.insert_primitive(coloured(rect(30, 30, 20, 20), 0.5f));
                                                                }),
                                                                k_target);
  EXPECT_TRUE(covers(areas, rect(300, 30, 20, 20)));
  EXPECT_FALSE(covers(areas, rect(30, 30, 20, 20)));
}

// Changes all over the target come back as a few rectangles that still
// cover every one of them.
TEST(SceneChangesTest, ScatteredChangesAreJoinedIntoAFew) {
  std::vector<Bounds<ScaledPixels>> spots;
  for (int i = 0; i < 20; ++i)
    spots.push_back(rect(static_cast<float>(10 + (i * 67) % 370), static_cast<float>(10 + (i * 41) % 270), 6, 6));
  SceneChanges changes;
  (void)changes.compare(scene_of(page), k_target);
  std::span<const Bounds<DevicePixels>> areas = changes.compare(scene_of([&](Scene& s) {
                                                                  page(s);
                                                                  for (const Bounds<ScaledPixels>& spot : spots)
                                                                    s.insert_primitive(coloured(spot, 0.8f));
                                                                }),
                                                                k_target);
  EXPECT_LE(areas.size(), SceneChanges::k_max_areas);
  for (const Bounds<ScaledPixels>& spot : spots)
    EXPECT_TRUE(covers(areas, spot));
}

}  // namespace
}  // namespace fendrel
