// The named demo scenes of `fendrel-demo`, which the pixel tests draw too:
// one per kind of primitive and drawing feature.
#pragma once

#include <filesystem>
#include <span>
#include <string_view>

#include "base/result.h"
#include "fendrel/geometry/pixels.h"
#include "fendrel/geometry/size.h"
#include "fendrel/platform/platform.h"
#include "fendrel/scene/scene.h"

namespace fendrel::demo {

class DemoPainter;

// One demo scene: its name on the command line, what it shows, the logical
// size it is laid out for, and how it is painted. Plain value.
struct DemoScene {
  std::string_view name;
  std::string_view description;
  Size<Pixels> size;
  base::Result<void> (*paint)(DemoPainter& painter, const std::filesystem::path& assets);
};

// Every demo scene, in a fixed order.
std::span<const DemoScene> demo_scenes();
// The scene of that name, or null.
const DemoScene* find_demo_scene(std::string_view name);
// The folder of the demo's own pictures (sprite.png) in the source tree.
std::filesystem::path default_assets_folder();

// Clears `scene`, paints `demo` into it at `scale_factor` over a viewport of
// `viewport` logical pixels (sprites go into `atlas`), and finishes it.
// Fails when a picture cannot be read or the atlas refuses a tile.
base::Result<void> paint_demo_scene(const DemoScene& demo, Scene& scene, PlatformAtlas& atlas, float scale_factor,
                                    Size<Pixels> viewport, const std::filesystem::path& assets);

}  // namespace fendrel::demo
