// What the kit's control tests share: the application's light kit installed
// on first use, and the quads of a drawn scene found by their fill.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "fendrel/app/app.h"
#include "fendrel/scene/scene.h"
#include "tavrolith_components/theme/theme.h"

namespace tavrolith_components::testing {

// Installs the light application kit unless a kit is active; the kit.
inline const theme::Kit& kit_for_test(fendrel::App& app) {
  if (!app.has_global<theme::Active>())
    app.set_global(theme::Active{std::make_shared<const theme::Kit>(theme::build(theme::KitKind::Tavrolith, true))});
  return *app.global<theme::Active>().kit;
}

// Bounds in logical pixels of a scale-1 scene. Plain value.
struct Box {
  float x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(const Box&, const Box&) = default;
};

// The solid quads of `color`, in draw order.
inline std::vector<Box> quads_of(const fendrel::Scene& scene, fendrel::Hsla color) {
  std::vector<Box> out;
  for (const fendrel::Quad& q : scene.quads())
    if (q.background.tag == fendrel::BackgroundTag::Solid && q.background.solid == color)
      out.push_back({q.bounds.origin.x.value(), q.bounds.origin.y.value(), q.bounds.size.width.value(),
                     q.bounds.size.height.value()});
  return out;
}

}  // namespace tavrolith_components::testing
