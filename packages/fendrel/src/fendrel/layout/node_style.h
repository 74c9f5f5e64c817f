// The style of one layout node as the engine reads it: CSS box, flex and grid
// properties in device pixels, with percentages kept as fractions.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "fendrel/geometry/edges.h"
#include "fendrel/geometry/point.h"
#include "fendrel/geometry/size.h"
#include "fendrel/style/style_types.h"

namespace fendrel::layout {

// The keyword properties are the style's own enumerations: they carry no
// units, so the engine reads them as they are.
using fendrel::AlignContent;
using fendrel::AlignItems;
using fendrel::Display;
using fendrel::FlexDirection;
using fendrel::FlexWrap;
using fendrel::Overflow;
using fendrel::Position;

enum class BoxSizing : std::uint8_t { BorderBox, ContentBox };

// A length in device pixels or a percentage (kept as a fraction: 0.5 is
// 50 %). Plain value.
class LengthPercentage {
 public:
  enum class Kind : std::uint8_t { Length, Percent };

  constexpr LengthPercentage() = default;
  static constexpr LengthPercentage length(float pixels) { return LengthPercentage(Kind::Length, pixels); }
  static constexpr LengthPercentage percent(float fraction) { return LengthPercentage(Kind::Percent, fraction); }

  constexpr Kind kind() const { return m_kind; }
  constexpr float value() const { return m_value; }

  // The length; a percentage of `reference`, or nothing when the reference is
  // unknown.
  constexpr std::optional<float> resolve(std::optional<float> reference) const {
    if (m_kind == Kind::Length)
      return m_value;
    if (!reference)
      return std::nullopt;
    return m_value * *reference;
  }
  // As resolve, with an unknown reference counting as zero (percentage
  // padding and margins during intrinsic sizing, CSS Box 3 §5).
  constexpr float resolve_or_zero(std::optional<float> reference) const { return resolve(reference).value_or(0.0f); }

  friend constexpr bool operator==(LengthPercentage, LengthPercentage) = default;

 private:
  constexpr LengthPercentage(Kind kind, float value) : m_kind(kind), m_value(value) {}

  Kind m_kind = Kind::Length;
  float m_value = 0;
};

// A length, a percentage or auto. Plain value; the default is auto.
class LengthPercentageAuto {
 public:
  enum class Kind : std::uint8_t { Auto, Length, Percent };

  constexpr LengthPercentageAuto() = default;
  constexpr LengthPercentageAuto(LengthPercentage value)  // NOLINT(google-explicit-constructor)
      : m_kind(value.kind() == LengthPercentage::Kind::Length ? Kind::Length : Kind::Percent), m_value(value.value()) {}
  static constexpr LengthPercentageAuto automatic() { return {}; }
  static constexpr LengthPercentageAuto length(float pixels) { return LengthPercentageAuto(Kind::Length, pixels); }
  static constexpr LengthPercentageAuto percent(float fraction) {
    return LengthPercentageAuto(Kind::Percent, fraction);
  }

  constexpr Kind kind() const { return m_kind; }
  constexpr bool is_auto() const { return m_kind == Kind::Auto; }
  constexpr float value() const { return m_value; }

  // Nothing for auto and for a percentage of an unknown reference.
  constexpr std::optional<float> resolve(std::optional<float> reference) const {
    switch (m_kind) {
      case Kind::Auto:
        return std::nullopt;
      case Kind::Length:
        return m_value;
      case Kind::Percent:
        if (!reference)
          return std::nullopt;
        return m_value * *reference;
    }
    std::unreachable();
  }

  friend constexpr bool operator==(LengthPercentageAuto, LengthPercentageAuto) = default;

 private:
  constexpr LengthPercentageAuto(Kind kind, float value) : m_kind(kind), m_value(value) {}

  Kind m_kind = Kind::Auto;
  float m_value = 0;
};

// Sizes and the flex basis.
using Dimension = LengthPercentageAuto;

// The lower bound of a grid track's sizing function (CSS Grid 1 §7.2.3).
// Plain value.
struct MinTrackSizing {
  enum class Kind : std::uint8_t { Fixed, MinContent, MaxContent, Auto };
  Kind kind = Kind::Auto;
  LengthPercentage fixed;

  friend constexpr bool operator==(const MinTrackSizing&, const MinTrackSizing&) = default;
};

// The upper bound of a grid track's sizing function, which may also be a
// flexible fraction of the free space. Plain value.
struct MaxTrackSizing {
  enum class Kind : std::uint8_t { Fixed, MinContent, MaxContent, Auto, Fraction };
  Kind kind = Kind::Auto;
  LengthPercentage fixed;
  float fraction = 0;

  friend constexpr bool operator==(const MaxTrackSizing&, const MaxTrackSizing&) = default;
};

// minmax(min, max). Plain value.
struct TrackSizing {
  MinTrackSizing min;
  MaxTrackSizing max;

  static constexpr TrackSizing automatic() { return {}; }
  friend constexpr bool operator==(const TrackSizing&, const TrackSizing&) = default;
};

// One end of a grid item's placement on an axis (CSS Grid 1 §8.3): auto, a
// line number (negative numbers count from the end) or a span. Plain value.
struct GridPlacement {
  enum class Kind : std::uint8_t { Auto, Line, Span };
  Kind kind = Kind::Auto;
  std::int32_t value = 0;

  static constexpr GridPlacement automatic() { return {}; }
  static constexpr GridPlacement line(std::int32_t number) { return {Kind::Line, number}; }
  static constexpr GridPlacement span(std::int32_t count) { return {Kind::Span, count}; }
  friend constexpr bool operator==(const GridPlacement&, const GridPlacement&) = default;
};

// Start and end placement on one axis. Plain value.
struct GridLine {
  GridPlacement start;
  GridPlacement end;
  friend constexpr bool operator==(const GridLine&, const GridLine&) = default;
};

// Which sizes of its containing block a box's own style resolves
// percentages against. Plain value.
struct ParentUse {
  bool width = false;
  bool height = false;
};

// Everything the engine reads of one node. Plain value; copying it copies the
// two grid track lists (empty unless the node is a grid with a template).
struct NodeStyle {
  // What a parent reads of each child on every run comes first, so that it
  // shares a cache line: a run visits every child, and the lengths further
  // down reach it through the resolved box model instead.
  Display display = Display::Block;
  Position position = Position::Relative;
  BoxSizing box_sizing = BoxSizing::BorderBox;
  Point<Overflow> overflow{Overflow::Visible, Overflow::Visible};
  std::optional<AlignItems> align_self;
  FlexDirection flex_direction = FlexDirection::Row;
  FlexWrap flex_wrap = FlexWrap::NoWrap;
  float flex_grow = 0;
  float flex_shrink = 1;
  Dimension flex_basis{};
  // Room kept for a scroll bar along each axis that scrolls.
  float scrollbar_width = 0;

  Edges<LengthPercentageAuto> inset{};
  Size<Dimension> size{};
  Size<Dimension> min_size{};
  Size<Dimension> max_size{};
  // Width divided by height.
  std::optional<float> aspect_ratio;

  Edges<LengthPercentageAuto> margin = Edges<LengthPercentageAuto>::all(LengthPercentageAuto::length(0));
  Edges<LengthPercentage> padding{};
  Edges<LengthPercentage> border{};

  std::optional<AlignItems> align_items;
  std::optional<AlignContent> align_content;
  std::optional<AlignContent> justify_content;
  // Width: between columns; height: between rows.
  Size<LengthPercentage> gap{};

  std::vector<TrackSizing> grid_template_rows;
  std::vector<TrackSizing> grid_template_columns;
  GridLine grid_row;
  GridLine grid_column;

  constexpr bool is_hidden() const { return display == Display::None; }
  constexpr bool is_absolute() const { return position == Position::Absolute; }
  // Laid out by its parent's formatting context, as an item or a block.
  constexpr bool is_in_flow() const { return !is_hidden() && !is_absolute(); }
  // Overflow other than visible on either axis (CSS Overflow 3 §3): such a
  // box's content never widens its automatic minimum size.
  constexpr bool clips_overflow() const { return overflow.x != Overflow::Visible || overflow.y != Overflow::Visible; }

  // Percentages of the box's own padding, border and margins (all of the
  // containing block's width), sizes, insets and flex basis. Children
  // resolve theirs against this box, so only these make a box depend on its
  // containing block's size.
  ParentUse parent_use() const;

  friend bool operator==(const NodeStyle&, const NodeStyle&) = default;
};

}  // namespace fendrel::layout
