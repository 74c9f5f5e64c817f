// The complete style of an element box (`Style`) and its refinement
// (`StyleRefinement`), both generated from style_fields.def.
#pragma once

#include <optional>
#include <type_traits>
#include <vector>

#include "fendrel/color/hsla.h"
#include "fendrel/geometry/corners.h"
#include "fendrel/geometry/edges.h"
#include "fendrel/geometry/length.h"
#include "fendrel/geometry/point.h"
#include "fendrel/geometry/size.h"
#include "fendrel/platform/cursor_style.h"
#include "fendrel/style/style_merge.h"
#include "fendrel/style/style_types.h"
#include "fendrel/style/text_style.h"

namespace fendrel {

// Defaults of the composite style fields, named for style_fields.def.
namespace style_defaults {
constexpr Edges<Length> auto_edges() { return Edges<Length>::all(Length::automatic()); }
constexpr Size<Length> auto_size() { return Size<Length>::square(Length::automatic()); }
template <class T>
constexpr Edges<T> zero_edges() {
  return Edges<T>::all(T(Pixels(0)));
}
template <class T>
constexpr Size<T> zero_size() {
  return Size<T>::square(T(Pixels(0)));
}
constexpr Corners<AbsoluteLength> zero_corners() { return Corners<AbsoluteLength>::all(Pixels(0)); }
}  // namespace style_defaults

struct StyleRefinement;

// How one element box takes part in layout, how it is decorated when painted,
// which cursor it asks for and which text style its content inherits. The
// defaults are a visible block box with overflow visible, no size
// constraints, flex grow 0 and shrink 1, no background, border, shadows or
// opacity.
//
// Plain value: a copy copies the shadow list and takes another reference to
// the shared strings and font lists of the text refinement. Equality compares
// every field (colours bitwise, numbers by ordinary float equality).
struct Style {
#define FENDREL_STYLE_FIELD(name, Type, default_value, Merge) Type name = default_value;
#include "fendrel/style/style_fields.def"
#undef FENDREL_STYLE_FIELD

  // Applies `refinement` in place, field by field (in the refinement's
  // memory order), without reading this style to decide: a set field replaces ours (an
  // optional field becomes present); composite fields are refined component
  // by component; a set shadow list replaces ours whole; the text refinement
  // is merged field by field. Unset fields keep their value, so a refinement
  // never clears anything.
  void refine(const StyleRefinement& refinement);
  Style refined(const StyleRefinement& refinement) const;

  // The text refinement this style hands down to its children, null when it
  // sets no text field.
  const TextStyleRefinement* text_refinement() const { return text.is_empty() ? nullptr : &text; }

  friend bool operator==(const Style&, const Style&) = default;
};

// The two halves of a refinement's fields (style_fields.def): the ones that own
// memory, and the plain values. Nearly every refinement sets none of the owned
// ones; apart, the plain half is copied, moved and dropped as one block, and
// the owned half's presence flags share a few cache lines at its start.
struct StyleRefinementOwnedFields {
#define FENDREL_STYLE_FIELD(name, Type, default_value, Merge)
#define FENDREL_STYLE_OWNED_FIELD(name, Type, default_value, Merge) \
  FieldMerge<style_merge::Merge, Type>::Refinement name{};
#include "fendrel/style/style_fields.def"
#undef FENDREL_STYLE_OWNED_FIELD
#undef FENDREL_STYLE_FIELD

  friend bool operator==(const StyleRefinementOwnedFields&, const StyleRefinementOwnedFields&) = default;
};

struct StyleRefinementValueFields {
#define FENDREL_STYLE_FIELD(name, Type, default_value, Merge) \
  FieldMerge<style_merge::Merge, Type>::Refinement name{};
#define FENDREL_STYLE_OWNED_FIELD(name, Type, default_value, Merge)
#include "fendrel/style/style_fields.def"
#undef FENDREL_STYLE_OWNED_FIELD
#undef FENDREL_STYLE_FIELD

  friend bool operator==(const StyleRefinementValueFields&, const StyleRefinementValueFields&) = default;
};
static_assert(std::is_trivially_copyable_v<StyleRefinementValueFields>,
              "a field whose refinement owns memory is listed as an owned style field");

// A `Style` with every field optional; composite fields are optional per
// component, the shadow list is an optional list and the text refinement stays
// a text refinement. The default sets nothing.
//
// Plain value, copied like `Style`.
struct StyleRefinement : StyleRefinementOwnedFields, StyleRefinementValueFields {

  // Merges `other` into this refinement by the same rules as Style::refine,
  // so that refining a style by the result equals refining it by this
  // refinement and then by `other`: where both set a field, `other` wins.
  void refine(const StyleRefinement& other);
  StyleRefinement refined(const StyleRefinement& other) const;

  friend bool operator==(const StyleRefinement&, const StyleRefinement&) = default;
};

}  // namespace fendrel
