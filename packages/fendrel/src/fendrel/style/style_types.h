// The enumerations and small records that a box's style fields hold: layout
// modes and alignments, fills, shadows, the backdrop and grid settings.
#pragma once

#include <cstdint>

#include "fendrel/color/background.h"
#include "fendrel/color/hsla.h"
#include "fendrel/geometry/pixels.h"
#include "fendrel/geometry/point.h"
#include "fendrel/style/optional_field.h"

namespace fendrel {

// Each one-byte enumeration here is followed by its niche (ByteEnumNiche),
// and each record that a refinement replaces whole by one where it has a
// spare state, so that a refinement holds them unset in their own bytes.

// The layout algorithm of a box's children; `None` removes the box from layout.
enum class Display : std::uint8_t { Block, Flex, Grid, None };
template <>
struct CompactNiche<Display> : ByteEnumNiche<Display> {};

// A `Hidden` box keeps its place in layout but is not painted.
enum class Visibility : std::uint8_t { Visible, Hidden };
template <>
struct CompactNiche<Visibility> : ByteEnumNiche<Visibility> {};

// Per-axis handling of content larger than the box; `Scroll` makes the axis
// scrollable.
enum class Overflow : std::uint8_t { Visible, Clip, Hidden, Scroll };
template <>
struct CompactNiche<Overflow> : ByteEnumNiche<Overflow> {};

// `Absolute` takes the box out of the flow and places it by its inset.
enum class Position : std::uint8_t { Relative, Absolute };
template <>
struct CompactNiche<Position> : ByteEnumNiche<Position> {};

// Cross-axis alignment (align-items, align-self), as in CSS flexbox.
enum class AlignItems : std::uint8_t { Start, End, FlexStart, FlexEnd, Center, Baseline, Stretch };
template <>
struct CompactNiche<AlignItems> : ByteEnumNiche<AlignItems> {};

// Distribution of space between lines or items (align-content,
// justify-content), as in CSS flexbox.
enum class AlignContent : std::uint8_t {
  Start,
  End,
  FlexStart,
  FlexEnd,
  Center,
  Stretch,
  SpaceBetween,
  SpaceEvenly,
  SpaceAround,
};
template <>
struct CompactNiche<AlignContent> : ByteEnumNiche<AlignContent> {};

enum class FlexDirection : std::uint8_t { Row, Column, RowReverse, ColumnReverse };
template <>
struct CompactNiche<FlexDirection> : ByteEnumNiche<FlexDirection> {};

enum class FlexWrap : std::uint8_t { NoWrap, Wrap, WrapReverse };
template <>
struct CompactNiche<FlexWrap> : ByteEnumNiche<FlexWrap> {};

// Whether a border band is drawn solid (0) or dashed (1); the numbers are the
// ones the quad primitive carries.
enum class BorderStyle : std::uint8_t { Solid = 0, Dashed = 1 };
template <>
struct CompactNiche<BorderStyle> : ByteEnumNiche<BorderStyle> {};

// A box's fill. Plain value, replaced whole by a refinement: a gradient is
// never merged with a solid colour.
struct Fill {
  Background background;

  constexpr Fill() = default;
  constexpr Fill(Background value) : background(value) {}            // NOLINT(google-explicit-constructor)
  constexpr Fill(Hsla color) : background(solid_background(color)) {}  // NOLINT(google-explicit-constructor)

  friend constexpr bool operator==(const Fill&, const Fill&) = default;
};

// An unset refinement fill: a tag that no background takes.
template <>
struct CompactNiche<Fill> {
  static constexpr Fill empty() {
    Fill fill;
    fill.background.tag = static_cast<BackgroundTag>(k_empty_tag);
    return fill;
  }
  static constexpr bool is_empty(const Fill& fill) {
    return static_cast<std::uint32_t>(fill.background.tag) == k_empty_tag;
  }

 private:
  static constexpr std::uint32_t k_empty_tag = 0xFFFFFFFF;
};

// One shadow of a box: a drop shadow painted behind it, or with `inset` an
// inner shadow painted inside it. Plain value.
struct BoxShadow {
  Hsla color;
  Point<Pixels> offset;
  Pixels blur_radius;
  Pixels spread_radius;
  bool inset = false;

  friend constexpr bool operator==(const BoxShadow&, const BoxShadow&) = default;
};

// A backdrop effect painted under a box; the window's backdrop painter gives
// the members their meaning. Plain value.
struct BackdropStyle {
  Pixels blur_radius;
  Pixels spread;
  // Taken unscaled.
  float amount = 0;
  std::uint8_t mode = 0;

  friend constexpr bool operator==(const BackdropStyle&, const BackdropStyle&) = default;
};

// How the tracks of a simple grid template are sized: equal shares of the
// free space (free to shrink to nothing), equal shares never narrower than the
// content's minimum, or as wide as the content wants.
enum class GridTrackKind : std::uint8_t { Share, ShareAtLeastMinContent, UpToMaxContent };
template <>
struct CompactNiche<GridTrackKind> : ByteEnumNiche<GridTrackKind> {};

// `repeat_count` tracks of one kind. Plain value.
struct GridTemplate {
  std::uint16_t repeat_count = 0;
  GridTrackKind track_kind = GridTrackKind::Share;

  friend constexpr bool operator==(const GridTemplate&, const GridTemplate&) = default;
};

// An unset refinement template: a track kind that no template takes.
template <>
struct CompactNiche<GridTemplate> {
  static constexpr GridTemplate empty() { return {0, CompactNiche<GridTrackKind>::empty()}; }
  static constexpr bool is_empty(const GridTemplate& grid) {
    return CompactNiche<GridTrackKind>::is_empty(grid.track_kind);
  }
};

// One end of a grid item's placement: a line number, a span count, or auto.
// Plain value.
struct GridPlacement {
  enum class Kind : std::uint16_t { Auto, Line, Span };

  Kind kind = Kind::Auto;
  std::uint16_t value = 0;

  static constexpr GridPlacement automatic() { return {}; }
  static constexpr GridPlacement line(std::uint16_t number) { return {Kind::Line, number}; }
  static constexpr GridPlacement span(std::uint16_t count) { return {Kind::Span, count}; }

  friend constexpr bool operator==(const GridPlacement&, const GridPlacement&) = default;
};

// A start and an end placement on one grid axis. Plain value.
struct GridRange {
  GridPlacement start;
  GridPlacement end;

  friend constexpr bool operator==(const GridRange&, const GridRange&) = default;
};

// A grid item's row and column placement. Plain value.
struct GridLocation {
  GridRange row;
  GridRange column;

  friend constexpr bool operator==(const GridLocation&, const GridLocation&) = default;
};

// An unset refinement location: a row start of a kind that no placement takes.
template <>
struct CompactNiche<GridLocation> {
  static constexpr GridLocation empty() {
    GridLocation location;
    location.row.start.kind = static_cast<GridPlacement::Kind>(k_empty_kind);
    return location;
  }
  static constexpr bool is_empty(const GridLocation& location) {
    return static_cast<std::uint16_t>(location.row.start.kind) == k_empty_kind;
  }

 private:
  static constexpr std::uint16_t k_empty_kind = 0xFFFF;
};

}  // namespace fendrel
