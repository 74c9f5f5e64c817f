// Small builders of scene primitives for the scene, batch and benchmark code.
#pragma once

#include <cstdint>

#include "fendrel/scene/primitives.h"

namespace fendrel::testing {

// Takes an origin and a size, not two corners: rect(10, 20, 30, 40) spans x from 10 to 40 and y
// from 20 to 60.
inline Bounds<ScaledPixels> rect(float x, float y, float width, float height) {
  return {{ScaledPixels(x), ScaledPixels(y)}, {ScaledPixels(width), ScaledPixels(height)}};
}

// A mask large enough to clip nothing in the tests.
inline ContentMask<ScaledPixels> no_clip() { return {rect(-10000, -10000, 20000, 20000)}; }

// The local variable hides the function's own name inside the body. Only bounds and mask are set;
// whatever else a test depends on it must assign to the returned value.
inline Quad quad(Bounds<ScaledPixels> bounds, ContentMask<ScaledPixels> mask = no_clip()) {
  Quad quad;
  quad.bounds = bounds;
  quad.content_mask = mask;
  return quad;
}

inline Shadow shadow(Bounds<ScaledPixels> bounds, ContentMask<ScaledPixels> mask = no_clip()) {
  Shadow shadow;
  shadow.bounds = bounds;
  shadow.content_mask = mask;
  return shadow;
}

inline Underline underline(Bounds<ScaledPixels> bounds, ContentMask<ScaledPixels> mask = no_clip()) {
  Underline underline;
  underline.bounds = bounds;
  underline.content_mask = mask;
  return underline;
}

// The kind is part of the texture id, so the same texture number with another kind gives a
// different id.
inline AtlasTile tile(std::uint32_t texture, std::uint32_t tile_id,
                      AtlasTextureKind kind = AtlasTextureKind::Monochrome) {
  AtlasTile tile;
  tile.texture_id = {texture, kind};
  tile.tile_id = tile_id;
  return tile;
}

inline MonochromeSprite monochrome(Bounds<ScaledPixels> bounds, AtlasTile tile,
                                   ContentMask<ScaledPixels> mask = no_clip()) {
  MonochromeSprite sprite;
  sprite.bounds = bounds;
  sprite.content_mask = mask;
  sprite.tile = tile;
  return sprite;
}

// The tile is stored as given, and tile() defaults to the monochrome kind, so a test that depends
// on the texture kind has to pass it to tile() itself.
inline PolychromeSprite polychrome(Bounds<ScaledPixels> bounds, AtlasTile tile,
                                   ContentMask<ScaledPixels> mask = no_clip()) {
  PolychromeSprite sprite;
  sprite.bounds = bounds;
  sprite.content_mask = mask;
  sprite.tile = tile;
  return sprite;
}

// There is no default for the mode, so each caller has to choose one; it is stored unchanged.
inline Backdrop backdrop(Bounds<ScaledPixels> bounds, std::uint8_t mode, ContentMask<ScaledPixels> mask = no_clip()) {
  Backdrop backdrop;
  backdrop.bounds = bounds;
  backdrop.content_mask = mask;
  backdrop.mode = mode;
  return backdrop;
}

// A path with one triangle inside `bounds`.
inline Path<ScaledPixels> triangle(Bounds<ScaledPixels> bounds, ContentMask<ScaledPixels> mask = no_clip()) {
  Path<ScaledPixels> path(bounds.origin);
  // The corners are top left, top right and bottom right, so the triangle covers the upper right
  // half of the bounds: for rect(0, 0, 10, 10) they are (0, 0), (10, 0) and (10, 10).
  path.push_triangle({bounds.origin, bounds.top_right(), bounds.bottom_right()}, {{{0, 1}, {0, 1}, {0, 1}}});
  // The constructor takes only the starting point, so the mask is assigned separately.
  path.content_mask = mask;
  return path;
}

}  // namespace fendrel::testing
