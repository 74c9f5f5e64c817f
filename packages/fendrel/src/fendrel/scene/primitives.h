// The drawing primitives of a frame. Six of them are GPU records that the
// renderer uploads byte for byte and reads as instance attributes at fixed
// offsets, so their layouts are pinned field by field below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <variant>

#include "fendrel/color/background.h"
#include "fendrel/color/hsla.h"
#include "fendrel/geometry/bounds.h"
#include "fendrel/geometry/corners.h"
#include "fendrel/geometry/edges.h"
#include "fendrel/geometry/pixels.h"
#include "fendrel/scene/atlas_tile.h"
#include "fendrel/scene/content_mask.h"
#include "fendrel/scene/path.h"
#include "fendrel/scene/transformation_matrix.h"

namespace fendrel {

// A draw order: lower orders are drawn first.
using DrawOrder = std::uint32_t;

// The nine kinds, numbered as the batch iterator breaks ties between kinds of
// equal order: the lower number is drawn first.
enum class PrimitiveKind : std::uint8_t {
  Shadow = 0,
  Quad = 1,
  Path = 2,
  Underline = 3,
  MonochromeSprite = 4,
  SubpixelSprite = 5,
  PolychromeSprite = 6,
  Surface = 7,
  Backdrop = 8,
};

inline constexpr std::size_t k_primitive_kind_count = 9;

// A rounded rectangle with a fill and per-side borders. GPU record, plain value.
struct Quad {
  DrawOrder order = 0;
  std::uint32_t border_style = 0;  // 0 solid, 1 dashed
  Bounds<ScaledPixels> bounds;
  ContentMask<ScaledPixels> content_mask;
  Background background;
  Hsla border_color;
  Corners<ScaledPixels> corner_radii;
  Edges<ScaledPixels> border_widths;
};

// A blurred rounded rectangle: a drop shadow, or an inset shadow kept inside
// its element's rounded bounds. GPU record, plain value.
struct Shadow {
  DrawOrder order = 0;
  ScaledPixels blur_radius;
  // The shadow's rectangle for a drop shadow, the hole for an inset shadow.
  Bounds<ScaledPixels> bounds;
  Corners<ScaledPixels> corner_radii;
  ContentMask<ScaledPixels> content_mask;
  Hsla color;
  // Read only for inset shadows, which never leave the element.
  Bounds<ScaledPixels> element_bounds;
  Corners<ScaledPixels> element_corner_radii;
  std::uint32_t inset = 0;  // 0 drop shadow, 1 inset shadow
  std::uint32_t pad = 0;
};

// A straight or wavy line under or through text. GPU record, plain value.
struct Underline {
  DrawOrder order = 0;
  std::uint32_t pad = 0;
  Bounds<ScaledPixels> bounds;
  ContentMask<ScaledPixels> content_mask;
  Hsla color;
  ScaledPixels thickness;
  std::uint32_t wavy = 0;  // 0 straight, otherwise wavy
};

// A coverage mask from the atlas, tinted with one colour. GPU record, plain value.
struct MonochromeSprite {
  DrawOrder order = 0;
  std::uint32_t pad = 0;
  Bounds<ScaledPixels> bounds;
  ContentMask<ScaledPixels> content_mask;
  Hsla color;
  AtlasTile tile;
  TransformationMatrix transformation;  // the identity for glyphs
};

// As a monochrome sprite, with one coverage value per colour channel.
// GPU record, plain value.
struct SubpixelSprite {
  DrawOrder order = 0;
  std::uint32_t pad = 0;
  Bounds<ScaledPixels> bounds;
  ContentMask<ScaledPixels> content_mask;
  Hsla color;
  AtlasTile tile;
  TransformationMatrix transformation;
};

// A colour picture from the atlas (emoji, image frames). GPU record, plain value.
struct PolychromeSprite {
  DrawOrder order = 0;
  std::uint32_t pad = 0;
  std::uint32_t grayscale = 0;  // non-zero: drawn in grey
  float opacity = 1;
  Bounds<ScaledPixels> bounds;
  ContentMask<ScaledPixels> content_mask;
  Corners<ScaledPixels> corner_radii;
  AtlasTile tile;
};

// A platform-filled surface; nothing paints one yet, but the list is kept,
// sorted and batched like the others. Plain value.
struct PaintSurface {
  DrawOrder order = 0;
  Bounds<ScaledPixels> bounds;
  ContentMask<ScaledPixels> content_mask;
};

// An effect on what is drawn behind its rounded bounds. The scene reads
// `blur_radius`, `spread` and `mode` only to choose the bounds with which it
// takes its order; batches skip backdrops. Plain value.
struct Backdrop {
  DrawOrder order = 0;
  Bounds<ScaledPixels> bounds;
  ContentMask<ScaledPixels> content_mask;
  Corners<ScaledPixels> corner_radii;
  ScaledPixels blur_radius;
  ScaledPixels spread;
  float amount = 0;   // unscaled, from the element's style
  float opacity = 1;  // the element opacity in force when painted
  std::uint8_t mode = 0;
};

// One primitive of any kind; the alternative index is the kind's number.
using Primitive = std::variant<Shadow, Quad, Path<ScaledPixels>, Underline, MonochromeSprite, SubpixelSprite,
                               PolychromeSprite, PaintSurface, Backdrop>;

// Value records inside the GPU records.
static_assert(sizeof(Point<ScaledPixels>) == 8 && offsetof(Point<ScaledPixels>, y) == 4);
static_assert(sizeof(Size<ScaledPixels>) == 8 && offsetof(Size<ScaledPixels>, height) == 4);
static_assert(sizeof(Bounds<ScaledPixels>) == 16 && offsetof(Bounds<ScaledPixels>, size) == 8);
static_assert(sizeof(Bounds<DevicePixels>) == 16 && offsetof(Bounds<DevicePixels>, size) == 8);
static_assert(sizeof(ContentMask<ScaledPixels>) == 16);
static_assert(sizeof(Corners<ScaledPixels>) == 16);
static_assert(offsetof(Corners<ScaledPixels>, top_left) == 0 && offsetof(Corners<ScaledPixels>, top_right) == 4 &&
              offsetof(Corners<ScaledPixels>, bottom_right) == 8 && offsetof(Corners<ScaledPixels>, bottom_left) == 12);
static_assert(sizeof(Edges<ScaledPixels>) == 16);
static_assert(offsetof(Edges<ScaledPixels>, top) == 0 && offsetof(Edges<ScaledPixels>, right) == 4 &&
              offsetof(Edges<ScaledPixels>, bottom) == 8 && offsetof(Edges<ScaledPixels>, left) == 12);
static_assert(sizeof(Hsla) == 16);
static_assert(offsetof(Hsla, h) == 0 && offsetof(Hsla, s) == 4 && offsetof(Hsla, l) == 8 && offsetof(Hsla, a) == 12);
static_assert(sizeof(LinearColorStop) == 20 && offsetof(LinearColorStop, percentage) == 16);
static_assert(sizeof(Background) == 72);
static_assert(offsetof(Background, tag) == 0 && offsetof(Background, color_space) == 4 &&
              offsetof(Background, solid) == 8 && offsetof(Background, gradient_angle_or_pattern_height) == 24 &&
              offsetof(Background, colors) == 28 && offsetof(Background, pad) == 68);

// Uploaded as they lie in memory.
static_assert(std::is_trivially_copyable_v<Quad> && std::is_trivially_copyable_v<Shadow> &&
              std::is_trivially_copyable_v<Underline> && std::is_trivially_copyable_v<MonochromeSprite> &&
              std::is_trivially_copyable_v<SubpixelSprite> && std::is_trivially_copyable_v<PolychromeSprite>);

static_assert(sizeof(Quad) == 160);
static_assert(offsetof(Quad, order) == 0);
static_assert(offsetof(Quad, border_style) == 4);
static_assert(offsetof(Quad, bounds) == 8);
static_assert(offsetof(Quad, content_mask) == 24);
static_assert(offsetof(Quad, background) == 40);
static_assert(offsetof(Quad, border_color) == 112);
static_assert(offsetof(Quad, corner_radii) == 128);
static_assert(offsetof(Quad, border_widths) == 144);

static_assert(sizeof(Shadow) == 112);
static_assert(offsetof(Shadow, order) == 0);
static_assert(offsetof(Shadow, blur_radius) == 4);
static_assert(offsetof(Shadow, bounds) == 8);
static_assert(offsetof(Shadow, corner_radii) == 24);
static_assert(offsetof(Shadow, content_mask) == 40);
static_assert(offsetof(Shadow, color) == 56);
static_assert(offsetof(Shadow, element_bounds) == 72);
static_assert(offsetof(Shadow, element_corner_radii) == 88);
static_assert(offsetof(Shadow, inset) == 104);
static_assert(offsetof(Shadow, pad) == 108);

static_assert(sizeof(Underline) == 64);
static_assert(offsetof(Underline, order) == 0);
static_assert(offsetof(Underline, pad) == 4);
static_assert(offsetof(Underline, bounds) == 8);
static_assert(offsetof(Underline, content_mask) == 24);
static_assert(offsetof(Underline, color) == 40);
static_assert(offsetof(Underline, thickness) == 56);
static_assert(offsetof(Underline, wavy) == 60);

static_assert(sizeof(MonochromeSprite) == 112);
static_assert(offsetof(MonochromeSprite, order) == 0);
static_assert(offsetof(MonochromeSprite, pad) == 4);
static_assert(offsetof(MonochromeSprite, bounds) == 8);
static_assert(offsetof(MonochromeSprite, content_mask) == 24);
static_assert(offsetof(MonochromeSprite, color) == 40);
static_assert(offsetof(MonochromeSprite, tile) == 56);
static_assert(offsetof(MonochromeSprite, transformation) == 88);

static_assert(sizeof(SubpixelSprite) == 112);
static_assert(offsetof(SubpixelSprite, order) == 0);
static_assert(offsetof(SubpixelSprite, pad) == 4);
static_assert(offsetof(SubpixelSprite, bounds) == 8);
static_assert(offsetof(SubpixelSprite, content_mask) == 24);
static_assert(offsetof(SubpixelSprite, color) == 40);
static_assert(offsetof(SubpixelSprite, tile) == 56);
static_assert(offsetof(SubpixelSprite, transformation) == 88);

static_assert(sizeof(PolychromeSprite) == 96);
static_assert(offsetof(PolychromeSprite, order) == 0);
static_assert(offsetof(PolychromeSprite, pad) == 4);
static_assert(offsetof(PolychromeSprite, grayscale) == 8);
static_assert(offsetof(PolychromeSprite, opacity) == 12);
static_assert(offsetof(PolychromeSprite, bounds) == 16);
static_assert(offsetof(PolychromeSprite, content_mask) == 32);
static_assert(offsetof(PolychromeSprite, corner_radii) == 48);
static_assert(offsetof(PolychromeSprite, tile) == 64);

// Calls `f` with a null pointer of the primitive type of `kind`, so that
// code over the per-kind lists can be written once for every kind.
template <class F>
decltype(auto) with_primitive_type(PrimitiveKind kind, F&& f) {
  switch (kind) {
    case PrimitiveKind::Shadow:
      return f(static_cast<const Shadow*>(nullptr));
    case PrimitiveKind::Quad:
      return f(static_cast<const Quad*>(nullptr));
    case PrimitiveKind::Path:
      return f(static_cast<const Path<ScaledPixels>*>(nullptr));
    case PrimitiveKind::Underline:
      return f(static_cast<const Underline*>(nullptr));
    case PrimitiveKind::MonochromeSprite:
      return f(static_cast<const MonochromeSprite*>(nullptr));
    case PrimitiveKind::SubpixelSprite:
      return f(static_cast<const SubpixelSprite*>(nullptr));
    case PrimitiveKind::PolychromeSprite:
      return f(static_cast<const PolychromeSprite*>(nullptr));
    case PrimitiveKind::Surface:
      return f(static_cast<const PaintSurface*>(nullptr));
    case PrimitiveKind::Backdrop:
      return f(static_cast<const Backdrop*>(nullptr));
  }
  std::unreachable();
}

}  // namespace fendrel
